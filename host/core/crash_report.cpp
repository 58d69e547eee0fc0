/*
 * Names the module that crashed the host. set_running records which gauge and which call are
 * running. The handlers installed by report_crashes read those two pointers, write one line to
 * standard error using only write or WriteFile, and end the process with crash_status without
 * running exit handlers.
 */
#include "host/core/crash_report.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace host {
namespace {

// Atomic, so a handler that fires at any moment reads a whole pointer value. Only the pointer is
// stored, so the texts must outlive the call they describe.
std::atomic<const char*> running_gauge{nullptr};
std::atomic<const char*> running_call{nullptr};

// Only what is safe in a signal handler: fixed texts and write().
void say(const char* s) {
#if defined(_WIN32)
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), s, static_cast<DWORD>(std::strlen(s)), &written,
            nullptr);
#else
  const ssize_t ignored = write(2, s, std::strlen(s));
  (void)ignored;
#endif
}

// With no gauge running, the line reads "the host crashed (what)". With a gauge but no call, the
// call is given as "code".
void report(const char* what) {
  const char* gauge = running_gauge.load();
  const char* call = running_call.load();
  if (gauge != nullptr) {
    say("gaugehost: the module ");
    say(gauge);
    say(" crashed in its ");
    say(call != nullptr ? call : "code");
  } else {
    say("gaugehost: the host crashed");
  }
  say(" (");
  say(what);
  say(")\n");
}

#if defined(_WIN32)
LONG WINAPI on_exception(EXCEPTION_POINTERS* e) {
  const DWORD code = e->ExceptionRecord->ExceptionCode;
  report(code == EXCEPTION_ACCESS_VIOLATION      ? "access violation"
         : code == EXCEPTION_INT_DIVIDE_BY_ZERO  ? "division by zero"
         : code == EXCEPTION_ILLEGAL_INSTRUCTION ? "illegal instruction"
         : code == EXCEPTION_STACK_OVERFLOW      ? "stack overflow"
                                                 : "unhandled exception");
  ExitProcess(crash_status);
  return EXCEPTION_EXECUTE_HANDLER;
}
#else
void on_signal(int sig) {
  report(sig == SIGSEGV ? "SIGSEGV, a bad memory access"
         : sig == SIGBUS ? "SIGBUS, a bad memory access"
         : sig == SIGFPE ? "SIGFPE, an arithmetic fault"
         : sig == SIGILL ? "SIGILL, an illegal instruction"
                         : "SIGABRT, aborted");
  // Uses _exit rather than exit, so no atexit handlers or destructors run from inside the signal
  // handler.
  _exit(crash_status);
}
#endif

}  // namespace

void set_running(const char* gauge, const char* call) {
  running_gauge.store(gauge);
  running_call.store(call);
}

void report_crashes() {
#if defined(_WIN32)
  SetUnhandledExceptionFilter(on_exception);
#else
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  // The same handler serves all five signals. sa_flags stays zero and the mask is empty.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
#endif
}

}  // namespace host
