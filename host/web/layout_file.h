// The layout file the edit session reads and saves: read as bytes (so that a save changes
// only what was edited), written whole or not at all.
#pragma once

#include <optional>
#include <string>

#include "host/core/layout.h"

namespace web {

struct LayoutFile {
  std::optional<std::string> text;  // the file's bytes; nothing if there is no file
  host::Layout layout;              // what `text` holds (a new, empty panel if nothing)
};

// A new, empty panel's size: a designer sets the real one first.
inline constexpr int new_panel_width = 1024, new_panel_height = 768;

// The file at `path`, or a new panel if there is none and its folder is there (a new
// layout is saved there). Throws LayoutError, or std::runtime_error when it cannot be read
// or its folder is missing.
LayoutFile read_layout_file(const std::string& path);
// The file's bytes, or nothing if there is no file.
std::optional<std::string> file_bytes(const std::string& path);

// Writes `text` to `path` whole or not at all: a new file in the same folder, flushed to
// the disk, then renamed over the old one. On Linux the new file takes the old one's
// permissions (whatever the umask), and its owner and group where this process may give
// them (it is the owner, or root); a new layout is made 0644 less the umask. On Windows
// ReplaceFileW puts it in the old one's place keeping its attributes and permissions; a
// file another program holds open is reported and left whole. Throws std::runtime_error
// with the system's reason.
void write_atomically(const std::string& path, const std::string& text);
// The start of the names of the new files write_atomically makes beside `path`
// (".<name>.<process id>-<random>.tmp").
std::string temp_prefix(const std::string& path);

}  // namespace web
