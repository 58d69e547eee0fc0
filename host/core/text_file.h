// Reading the text files a user hands the host: scenario scripts, layouts, variable files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// The largest text file the host reads: far above any script or layout a panel needs.
inline constexpr size_t text_file_limit = 4 * 1024 * 1024;

// The whole file, a leading UTF-8 byte-order mark dropped. Throws std::runtime_error
// naming the file and saying what it is (`what`: "the layout", ...): a folder, a file
// that cannot be opened or read (with the system's reason), one larger than
// text_file_limit.
std::string read_text_file(const std::string& path, const char* what);
// The same for any file, as it is, up to `limit` bytes (a multiple of 1 MiB).
std::string read_file(const std::string& path, const char* what, size_t limit);

// `digits` random hexadecimal digits (at most 32) from the system's random source: a name
// or token no other run or page guesses.
std::string random_hex(size_t digits);

// A text as a message may quote it: printable ASCII as it is, anything else (control
// characters, bytes of other encodings) as \xNN, and at most `max` characters of it.
std::string printable(std::string_view text, size_t max = 80);

}  // namespace host
