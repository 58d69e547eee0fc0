/*
 * Handles file names as UTF-8 strings and converts them to std::filesystem paths through u8string.
 * On Windows, opening, renaming, the program's own path, the command line and the environment all
 * go through the wide-character API, with results converted back to UTF-8. Elsewhere the narrow
 * calls take the UTF-8 bytes unchanged.
 */
#include "host/core/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// (after windows.h)
#include <shellapi.h>
#endif

namespace fs = std::filesystem;

namespace host {

fs::path file_path(std::string_view utf8_name) {
  // Built from a u8string so the bytes are read as UTF-8, not in the locale's code page.
  return fs::path(std::u8string(utf8_name.begin(), utf8_name.end()));
}

std::string utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

std::FILE* open_file(const std::string& utf8_name, const char* mode) {
#if defined(_WIN32)
  // Widened byte by byte, which holds for the ASCII letters of an fopen mode.
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(file_path(utf8_name).c_str(), wide_mode.c_str());
#else
  return std::fopen(utf8_name.c_str(), mode);
#endif
}

std::string replace_file(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  // WRITE_THROUGH makes the call return only once the move has been flushed to disk.
  if (MoveFileExW(file_path(from).c_str(), file_path(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
    return "";
  return windows_error_text(GetLastError());
#else
  if (std::rename(from.c_str(), to.c_str()) == 0) return "";
  return std::strerror(errno);
#endif
}

fs::path program_file() {
#if defined(_WIN32)
  // GetModuleFileNameW truncates and returns the buffer size when the name does not fit, so n ==
  // size means double the buffer and try again.
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    // A failed call falls back to a name in the current folder.
    if (n == 0) return fs::current_path() / "gaugehost.exe";
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(buf.size() * 2);
  }
  return fs::path(buf);
#else
  std::error_code ec;
  // Read from /proc; where that link cannot be read, the fallback name in the current folder is
  // used.
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() / "gaugehost" : p;
#endif
}

fs::path program_dir() { return program_file().parent_path(); }

#if defined(_WIN32)
namespace {
std::string from_wide(const wchar_t* w) { return utf8(fs::path(w)); }
}  // namespace

std::wstring wide(std::string_view utf8_text) { return file_path(utf8_text).native(); }

std::string windows_error_text(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n > 0 ? from_wide(text) : "";
  // The buffer FormatMessageW allocated is freed once it has been converted.
  if (text != nullptr) LocalFree(text);
  // Trailing line ends, spaces and the full stop go, so "Access is denied.\r\n" becomes "Access is
  // denied".
  while (!out.empty() &&
         (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  // With no text from the system the code itself is reported, as "error 5".
  return out.empty() ? "error " + std::to_string(code) : out;
}
#endif

std::vector<std::string> program_arguments(int argc, char** argv) {
#if defined(_WIN32)
  int n = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n); wide != nullptr) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(from_wide(wide[i]));
    LocalFree(wide);
    // The wide list is used only when its count matches argc; otherwise the narrow argv is
    // returned.
    if (static_cast<int>(out.size()) == argc) return out;
  }
#endif
  return std::vector<std::string>(argv, argv + argc);
}

std::optional<std::string> environment(const char* name) {
#if defined(_WIN32)
  const fs::path wide_name = file_path(name);
  // The name is converted too, so a variable whose name is not ASCII is found.
  if (const wchar_t* v = _wgetenv(wide_name.c_str())) return from_wide(v);
#else
  if (const char* v = std::getenv(name)) return std::string(v);
#endif
  return std::nullopt;
}

}  // namespace host
