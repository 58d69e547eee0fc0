/*
 * Starts this same program again as a child process with the given arguments, and reports how it
 * ended: an exit status, a crash in words, or a timeout. Windows and POSIX each have their own
 * run_self. Both read the child's output and error pipes while it runs, so a child that writes
 * more than a pipe holds keeps running instead of waiting on a full pipe. Both trim standard error
 * with keep_tail after reading. An optional folder is put first on the child's library search
 * path, and never on the parent's once the child is started.
 */
#include "host/cli/child.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "host/core/paths.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace cli {

namespace {
// keep_tail drops bytes from the front, so 6000 bytes collected leave only the last 4096.
constexpr size_t keep_err = 4096;
void keep_tail(std::string& s) {
  if (s.size() > keep_err) s.erase(0, s.size() - keep_err);
}
}  // namespace

#if defined(_WIN32)

namespace {
// A non-empty argument with no space, tab or double quote goes as it is. Any other argument is
// wrapped in double quotes, with a backslash before each inner quote: a"b becomes "a\"b". An empty
// argument becomes "" so it still counts as one argument.
std::string quote(const std::string& a) {
  if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
  std::string q = "\"";
  for (char c : a) {
    if (c == '"') q += '\\';
    q += c;
  }
  return q + "\"";
}

// Names for the crash codes that run_self reports. Any other code in the crash range reads just
// "exception".
std::string exception_name(DWORD code) {
  switch (code) {
    case 0xC0000005:
      return "access violation";
    case 0xC00000FD:
      return "stack overflow";
    case 0xC0000094:
      return "integer division by zero";
    case 0xC000001D:
      return "illegal instruction";
    case 0xC0000409:
      return "stack buffer overrun";
    case 0x80000003:
      return "breakpoint";
    default:
      return "exception";
  }
}

// Reads only what the pipe already holds, so the wait loop never blocks on a child that is still
// running. Stops when the pipe is empty, or when a peek or read fails.
void drain(HANDLE h, std::string& into) {
  DWORD avail = 0;
  while (PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr) && avail > 0) {
    char buf[4096];
    DWORD got = 0;
    if (!ReadFile(h, buf, std::min<DWORD>(avail, sizeof buf), &got, nullptr) || got == 0) break;
    into.append(buf, got);
  }
}
}  // namespace

ChildResult run_self(const std::vector<std::string>& args, const std::string& extra_library_dir,
                     double timeout_s) {
  ChildResult r;
  // The command line starts with the program's own path, quoted like every argument after it.
  std::string cmd = quote(host::utf8(host::program_file()));
  for (const auto& a : args) cmd += " " + quote(a);
  // The handles are inheritable, so the child can take the write ends as its standard output and
  // error. The read ends are then made non-inheritable, so the child does not hold them. The sizes
  // passed are the pipes' suggested buffers: 1 MiB for output, 64 KiB for error.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE out_r, out_w, err_r, err_w;
  CreatePipe(&out_r, &out_w, &sa, 1 << 20);
  CreatePipe(&err_r, &err_w, &sa, 1 << 16);
  SetHandleInformation(out_r, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_r, HANDLE_FLAG_INHERIT, 0);
  // The library search path is PATH: the child gets the extra folder first.
  std::wstring old_path;
  // The parent's PATH is changed only around CreateProcessW: the child is created with a copy of
  // the parent's environment, and the old value is put back right after.
  if (!extra_library_dir.empty()) {
    std::wstring buf(32768, L'\0');
    buf.resize(GetEnvironmentVariableW(L"PATH", buf.data(), static_cast<DWORD>(buf.size())));
    old_path = buf;
    SetEnvironmentVariableW(L"PATH", (host::wide(extra_library_dir) + L";" + old_path).c_str());
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out_w;
  si.hStdError = err_w;
  PROCESS_INFORMATION pi{};
  std::wstring line = host::wide(cmd);
  const BOOL ok =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  if (!extra_library_dir.empty()) SetEnvironmentVariableW(L"PATH", old_path.c_str());
  // From here only the child holds the write ends.
  CloseHandle(out_w);
  CloseHandle(err_w);
  if (!ok) {
    r.how = "could not be started";
    CloseHandle(out_r);
    CloseHandle(err_r);
    return r;
  }
  // Each pass drains both pipes, then waits up to 20 ms for the child to end. At the deadline the
  // child is terminated and waited for. The message truncates the seconds, so a timeout of 2.5
  // reads "2 s".
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  for (;;) {
    drain(out_r, r.out);
    drain(err_r, r.err);
    keep_tail(r.err);
    if (WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0) break;
    if (std::chrono::steady_clock::now() > deadline) {
      TerminateProcess(pi.hProcess, 1);
      WaitForSingleObject(pi.hProcess, INFINITE);
      r.how = "timed out after " + std::to_string(static_cast<int>(timeout_s)) + " s";
      break;
    }
  }
  // This last drain picks up what the child wrote between the final read and its exit.
  drain(out_r, r.out);
  drain(err_r, r.err);
  keep_tail(r.err);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  if (r.how.empty()) {
    // An exit code at or above 0xC0000000, or the breakpoint code, is taken as an unhandled
    // exception. It is reported with its name and the code in eight hex digits. Any other code is
    // a normal exit with that status.
    if (code >= 0xC0000000u || code == 0x80000003u) {
      char b[32];
      std::snprintf(b, sizeof b, "0x%08lX", static_cast<unsigned long>(code));
      r.how = "crashed: " + exception_name(code) + " (exception " + b + ")";
    } else {
      r.exited = true;
      r.status = static_cast<int>(code);
    }
  }
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  CloseHandle(out_r);
  CloseHandle(err_r);
  return r;
}

#else

// Runs the program's own file as the child, through the /proc/self/exe link on Linux, with the
// same result contract as the Windows version.
ChildResult run_self(const std::vector<std::string>& args, const std::string& extra_library_dir,
                     double timeout_s) {
  ChildResult r;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) {
    r.how = "could not be started (no pipe)";
    return r;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    r.how = "could not be started (fork failed)";
    return r;
  }
  // In the child, the write ends become descriptors 1 and 2. All four original pipe descriptors
  // are then closed, so only descriptors 1 and 2 keep the pipes open.
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    // The child sets LD_LIBRARY_PATH before exec, with the extra folder first and any existing
    // value after a colon. An unset or empty value adds no trailing colon.
    if (!extra_library_dir.empty()) {
      const char* old = std::getenv("LD_LIBRARY_PATH");
      const std::string path =
          extra_library_dir + (old != nullptr && *old ? std::string(":") + old : "");
      setenv("LD_LIBRARY_PATH", path.c_str(), 1);
    }
    // argv[0] is the /proc/self/exe path. The arguments are copied because execv takes non-const
    // char pointers and args is const.
    std::vector<char*> argv;
    std::string self = "/proc/self/exe";
    argv.push_back(self.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    // Reached only if execv fails; the parent then sees exit status 127.
    _exit(127);
  }
  // With the parent's write ends closed, a read returns 0 once the child's copies are closed.
  close(out[1]);
  close(err[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  bool open_out = true, open_err = true, timed_out = false;
  // poll returns at least every 100 ms, so the deadline is checked even while the child is silent.
  // A read of 0 or less marks that pipe finished, and the loop ends when both are.
  while (open_out || open_err) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    const int n = poll(fds, 2, 100);
    if (n > 0) {
      char buf[4096];
      if (fds[0].revents != 0) {
        const ssize_t got = read(out[0], buf, sizeof buf);
        if (got <= 0)
          open_out = false, fds[0].fd = -1;
        else
          r.out.append(buf, static_cast<size_t>(got));
      }
      if (fds[1].revents != 0) {
        const ssize_t got = read(err[0], buf, sizeof buf);
        if (got <= 0)
          open_err = false;
        else
          r.err.append(buf, static_cast<size_t>(got)), keep_tail(r.err);
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      timed_out = true;
      break;
    }
  }
  close(out[0]);
  close(err[0]);
  int status = 0;
  // The timeout is checked first, because the SIGKILL sent at the deadline would otherwise read as
  // a signal crash. Otherwise a signal becomes a crash with its number and strsignal's name, and
  // anything else is an exit status.
  waitpid(pid, &status, 0);
  if (timed_out) {
    r.how = "timed out after " + std::to_string(static_cast<int>(timeout_s)) + " s";
  } else if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    r.how = std::string("crashed: signal ") + std::to_string(sig) + " (" + strsignal(sig) + ")";
  } else {
    r.exited = true;
    r.status = WEXITSTATUS(status);
  }
  return r;
}

#endif

}  // namespace cli
