#include "host/core/leftovers.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>

#include "host/core/paths.h"
#include "host/core/text_file.h"

namespace fs = std::filesystem;

namespace host {
namespace {

#if defined(_WIN32)
unsigned long own_id() { return GetCurrentProcessId(); }
// Whether a process with this id runs (one that may not be opened counts: it may be one).
bool running(long pid) {
  if (pid <= 0) return false;
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return alive;
}
#else
unsigned long own_id() { return static_cast<unsigned long>(::getpid()); }
// Whether a process with this id runs (one of another user counts: it may be a server).
bool running(long pid) {
  return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}
#endif

}  // namespace

std::string own_name(const std::string& prefix, const std::string& suffix) {
  return prefix + std::to_string(own_id()) + "-" + random_hex(12) + suffix;
}

void remove_leftovers(const std::string& folder, const std::string& prefix,
                      const std::string& suffix) {
  std::error_code ec;
  for (fs::directory_iterator it(file_path(folder.empty() ? "." : folder), ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = utf8(it->path().filename());
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    // The id: digits up to the dash.
    size_t at = prefix.size();
    long pid = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < 100000000)
      pid = pid * 10 + (name[at++] - '0');
    if (at == prefix.size() || at >= name.size() || name[at] != '-' || running(pid)) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

}  // namespace host
