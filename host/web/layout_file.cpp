#include "host/web/layout_file.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/core/leftovers.h"
#include "host/core/paths.h"
#include "host/core/text_file.h"

namespace fs = std::filesystem;

namespace web {

std::optional<std::string> file_bytes(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(host::file_path(path), ec)) return std::nullopt;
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
  const fs::path dir = host::file_path(path).parent_path();
  std::error_code ec;
  if (!dir.empty() && !fs::is_directory(dir, ec))
    throw std::runtime_error("serve: " + host::utf8(dir) + " is not a folder, so " + path +
                             " cannot be made there");
  f.layout.path = path;
  f.layout.width = new_panel_width;
  f.layout.height = new_panel_height;
  return f;
}

std::string temp_prefix(const std::string& path) {
  return "." + host::utf8(host::file_path(path).filename()) + ".";
}

#if defined(_WIN32)

void write_atomically(const std::string& path, const std::string& text) {
  // Whole, in Windows' own form (a drive, backslashes): ReplaceFileW takes no other.
  std::error_code ec;
  fs::path target = fs::absolute(host::file_path(path), ec);
  if (ec) target = host::file_path(path);
  target.make_preferred();
  const fs::path dir = target.parent_path();
  const fs::path temp = dir / host::file_path(host::own_name(temp_prefix(path), ".tmp"));
  const auto failed = [&](const std::string& what, DWORD e) {
    DeleteFileW(temp.c_str());
    return std::runtime_error(what + ": " + host::windows_error_text(e));
  };
  const auto held_open = [&] {
    DeleteFileW(temp.c_str());
    return std::runtime_error("cannot write " + path +
                              ": another program has it open; close it there and save again");
  };
  // A file another program holds open without letting others replace it (an editor that
  // locks its file) is reported before anything is written: the old file stays whole.
  const DWORD old_attributes = GetFileAttributesW(target.c_str());
  const bool replacing = old_attributes != INVALID_FILE_ATTRIBUTES;
  if (replacing) {
    HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
      const DWORD e = GetLastError();
      if (e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION) throw held_open();
      throw failed("cannot write " + path, e);
    }
    CloseHandle(probe);
  }
  HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    throw std::runtime_error("cannot write in " + host::utf8(dir) + ": " +
                             host::windows_error_text(e));
  }
  size_t done = 0;
  bool ok = true;
  while (ok && done < text.size()) {
    DWORD n = 0;
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1 << 20));
    ok = WriteFile(h, text.data() + done, piece, &n, nullptr) != 0 && n > 0;
    done += n;
  }
  ok = ok && FlushFileBuffers(h) != 0;
  DWORD e = ok ? 0 : GetLastError();
  CloseHandle(h);
  if (!ok) throw failed("cannot write " + path, e);
  // An old file is replaced keeping its permissions (its security descriptor), its
  // creation time and its attributes (set again: not every implementation keeps them).
  if (replacing) {
    if (ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr) != 0) {
      constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                             FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
      if ((GetFileAttributesW(target.c_str()) & kept) != (old_attributes & kept))
        SetFileAttributesW(target.c_str(), old_attributes & kept);
      return;
    }
    e = GetLastError();
    if (e == ERROR_SHARING_VIOLATION || e == ERROR_UNABLE_TO_REMOVE_REPLACED ||
        e == ERROR_LOCK_VIOLATION)
      throw held_open();
    throw failed("cannot write " + path, e);
  }
  if (MoveFileExW(temp.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
    throw failed("cannot write " + path, GetLastError());
}

#else

void write_atomically(const std::string& path, const std::string& text) {
  const fs::path target = host::file_path(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string temp = host::utf8(dir / host::own_name(temp_prefix(path), ".tmp"));
  struct stat old {};
  const bool replacing = ::stat(path.c_str(), &old) == 0;
  const int fd =
      ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0644);
  if (fd < 0)
    throw std::runtime_error("cannot write in " + host::utf8(dir) + ": " + std::strerror(errno));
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

#endif

}  // namespace web
