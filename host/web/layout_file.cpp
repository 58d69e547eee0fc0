#include "host/web/layout_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/core/leftovers.h"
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

std::string temp_prefix(const std::string& path) {
  return "." + fs::path(path).filename().string() + ".";
}

void write_atomically(const std::string& path, const std::string& text) {
  const fs::path target(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string temp = (dir / host::own_name(temp_prefix(path), ".tmp")).string();
  struct stat old {};
  const bool replacing = ::stat(path.c_str(), &old) == 0;
  const int fd =
      ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0644);
  if (fd < 0)
    throw std::runtime_error("cannot write in " + dir.string() + ": " + std::strerror(errno));
  bool ok = true;
  if (replacing) {
    // The old file's owner and group; where the owner is not this process's to give (it is
    // not root), the group alone, which a member of it may give. Then the old mode, which
    // the umask does not touch here.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Neither: the new file is this process's and its group's, as any new file is.
    }
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  }
  size_t done = 0;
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
