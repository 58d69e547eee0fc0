/*
 * Reads whole files through open_file in 64 KiB chunks, stopping at a byte limit, and turns each
 * failure into a runtime_error that names the file. read_text_file applies text_file_limit and
 * strips a UTF-8 byte-order mark. printable and random_hex build quoted text for messages and
 * random tokens.
 */
#include "host/core/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "host/core/paths.h"

namespace host {

std::string read_file(const std::string& path, const char* what, size_t limit) {
  std::error_code ec;
  // The error_code form makes a missing file fall through to the open error below instead of
  // throwing here.
  if (std::filesystem::is_directory(file_path(path), ec))
    throw std::runtime_error(path + " is a directory");
  std::FILE* f = open_file(path, "rb");
  if (f == nullptr)
    throw std::runtime_error(path + ": cannot open " + what + ": " + std::strerror(errno));
  // Read in pieces, so that a device or a pipe without end stops at the limit.
  std::string text;
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    // Checked before appending, so the text never exceeds the limit; a file of exactly limit bytes
    // is read.
    if (text.size() + n > limit) {
      std::fclose(f);
      // The limit in whole MiB: 4 * 1024 * 1024 >> 20 is 4.
      throw std::runtime_error(path + ": larger than " + std::to_string(limit >> 20) +
                               " MiB, the most " + what + " may be");
    }
    text.append(buffer, n);
  }
  const bool failed = std::ferror(f) != 0;
  // errno is saved before fclose can change it.
  const int error = errno;
  std::fclose(f);
  if (failed)
    throw std::runtime_error(path + ": cannot read " + what + ": " + std::strerror(error));
  return text;
}

std::string read_text_file(const std::string& path, const char* what) {
  std::string text = read_file(path, what, text_file_limit);
  // rfind at position 0 tests for the mark as a prefix only.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return text;
}

std::string printable(std::string_view text, size_t max) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The check is on output length, and an escaped byte adds four characters, so the result can
    // run up to three past max before "...".
    if (out.size() >= max) return out + "...";
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string random_hex(size_t digits) {
  std::random_device rd;
  char b[33];
  // Each rd() gives 32 bits, eight hex digits, so four calls fill the 32 digits plus the
  // terminating NUL.
  std::snprintf(b, sizeof b, "%08x%08x%08x%08x", rd(), rd(), rd(), rd());
  return std::string(b, std::min<size_t>(digits, 32));
}

}  // namespace host
