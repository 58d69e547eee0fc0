// File names as the host handles them: UTF-8 strings throughout, turned into the system's
// own form only where a file is opened. On Windows that form is UTF-16 and every call
// goes to the wide-character API, so that a folder such as "C:\Users\Zoë\Panels" works;
// the narrow API would read the same bytes in the user's code page.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A path from UTF-8, and back.
std::filesystem::path file_path(std::string_view utf8_name);
std::string utf8(const std::filesystem::path& p);

// fopen for a UTF-8 name.
std::FILE* open_file(const std::string& utf8_name, const char* mode);

// Renames `from` to `to`, replacing a file that is there (which std::rename does not do
// on Windows). Returns "" when done, else the system's reason.
std::string replace_file(const std::string& from, const std::string& to);

// This program's file, and the folder it is in.
std::filesystem::path program_file();
std::filesystem::path program_dir();

// The command line as UTF-8 (on Windows from the wide command line, not argv's code page).
std::vector<std::string> program_arguments(int argc, char** argv);

// An environment variable as UTF-8; nothing if it is not set.
std::optional<std::string> environment(const char* name);

#if defined(_WIN32)
// UTF-8 as the wide-character API takes it.
std::wstring wide(std::string_view utf8_text);
// What Windows says of an error code (GetLastError's), as UTF-8 on one line.
std::string windows_error_text(unsigned long code);
#endif

}  // namespace host
