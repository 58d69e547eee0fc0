#include "host/web/layout_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/core/text_file.h"

namespace fs = std::filesystem;

namespace web {

std::optional<std::string> file_bytes(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  return host::read_text_file(path, "the layout");
}

LayoutFile read_layout_file(const std::string& path) {
  LayoutFile f;
  f.text = file_bytes(path);
  if (f.text) {
    f.layout = host::parse_layout(*f.text, path);
    return f;
  }
  // A new layout: its folder must be there, and writable when it is saved.
  const fs::path dir = fs::path(path).parent_path();
  std::error_code ec;
  if (!dir.empty() && !fs::is_directory(dir, ec))
    throw std::runtime_error("serve: " + dir.string() + " is not a folder, so " + path +
                             " cannot be made there");
  f.layout.path = path;
  f.layout.width = new_panel_width;
  f.layout.height = new_panel_height;
  return f;
}

void write_atomically(const std::string& path, const std::string& text) {
  const fs::path target(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string temp =
      (dir / ("." + target.filename().string() + "." + host::random_hex(12) + ".tmp")).string();
  std::error_code ec;
  const auto old = fs::status(target, ec);
  const mode_t mode = ec || !fs::exists(old) ? 0644 : static_cast<mode_t>(old.permissions()) & 0777;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0)
    throw std::runtime_error("cannot write in " + dir.string() + ": " + std::strerror(errno));
  size_t done = 0;
  bool ok = true;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  const int why = errno;
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    const int e = ok ? errno : why;
    ::unlink(temp.c_str());
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(e));
  }
  // The rename itself, on the disk.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace web
