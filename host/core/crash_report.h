// Which module code the process is running, so that a module that crashes the host is
// named: the gauge, the call, the signal. gaugehost turns the report on for the commands
// that run modules in its own process (the validator runs each in a child instead).
#pragma once

namespace host {

// Set by Host::call around every call into a module; read by the crash handler.
void set_running(const char* gauge, const char* call);

// From now on, a crash (a signal such as SIGSEGV, or an unhandled exception on Windows)
// prints one line, "gaugehost: the module GAUGE crashed in its CALL (SIGNAL)" (or "the
// host crashed" outside module code), and ends the process with crash_status.
void report_crashes();
inline constexpr int crash_status = 3;

}  // namespace host
