/*
 * Builds the list of folders where gauge modules are looked up, and turns a command-line argument
 * into a module file. module_path gathers the folders in order; find_module and resolve_module
 * search them first to last, so an earlier folder wins over a later one that holds the same name.
 * modules_on_path and closest_modules list the module files found there for messages. Folders that
 * cannot be read are skipped through error codes.
 */
#include "host/core/module_path.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "host/core/module.h"
#include "host/core/paths.h"

namespace fs = std::filesystem;

namespace host {
namespace {

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::vector<std::string> module_path(const std::vector<std::string>& extra) {
  std::vector<std::string> dirs = extra;
#if defined(_WIN32)
  const char sep = ';';
  // The download has the modules in "gauges" beside the program; the build, in
  // dist/gauges beside dist/win32.
  const fs::path in_download = program_dir() / "gauges";
  std::error_code ec;
  // If the download's "gauges" folder is missing, the build's folder one level up is used.
  const fs::path beside =
      fs::is_directory(in_download, ec) ? in_download : program_dir() / ".." / "gauges";
#else
  const char sep = ':';
  const fs::path beside = program_dir() / ".." / "lib";
#endif
  if (const auto env = environment("GAUGEHOST_MODULE_PATH")) {
    const std::string& s = *env;
    size_t start = 0;
    // Empty pieces are dropped: "a::b:" gives "a" and "b".
    while (start <= s.size()) {
      size_t end = s.find(sep, start);
      if (end == std::string::npos) end = s.size();
      if (end > start) dirs.push_back(s.substr(start, end - start));
      start = end + 1;
    }
  }
  // The folder beside the program always comes last, normalised so that ".." is resolved.
  dirs.push_back(utf8(beside.lexically_normal()));
  return dirs;
}

bool is_module_path(const std::string& arg) {
  // ".dll" counts as a path on every platform, though module_suffix never returns it.
  return arg.find('/') != std::string::npos || arg.find('\\') != std::string::npos ||
         ends_with(arg, ".so") || ends_with(arg, ".gau") || ends_with(arg, ".dll");
}

std::optional<std::string> find_module(const std::string& name,
                                       const std::vector<std::string>& path) {
  // A NUL would end the file name early: "a.so\0" is no module, not a.so.
  if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
  for (const std::string& d : path) {
    const fs::path p = file_path(d) / file_path(name + module_suffix());
    std::error_code ec;
    // The first folder holding the file wins.
    if (fs::exists(p, ec)) return utf8(p);
  }
  return std::nullopt;
}

std::vector<std::string> modules_on_path(const std::vector<std::string>& path) {
  std::vector<std::string> names;
  for (const std::string& d : path) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(file_path(d), ec))
      if (e.path().extension() == module_suffix()) names.push_back(utf8(e.path().stem()));
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::vector<std::string> closest_modules(const std::string& name,
                                         const std::vector<std::string>& path) {
  // Levenshtein distance, the ordinary two-row way.
  const auto distance = [](const std::string& a, const std::string& b) {
    std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
      cur[0] = i;
      for (size_t j = 1; j <= b.size(); ++j)
        cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1])});
      std::swap(prev, cur);
    }
    return prev[b.size()];
  };
  std::vector<std::pair<size_t, std::string>> found;
  for (const std::string& d : path) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(file_path(d), ec)) {
      if (e.path().extension() != module_suffix()) continue;
      const std::string stem = utf8(e.path().stem());
      const size_t dist = distance(name, stem);
      // Unlike: more edits than half the longer name.
      if (dist * 2 <= std::max(name.size(), stem.size())) found.push_back({dist, stem});
    }
  }
  // Sorted by distance, then by name; a name found in two folders gives equal pairs, so unique
  // keeps one.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<std::string> out;
  for (size_t i = 0; i < found.size() && out.size() < 3; ++i) out.push_back(found[i].second);
  return out;
}

std::string resolve_module(const std::string& arg, const std::vector<std::string>& path) {
  if (is_module_path(arg)) {
    std::error_code ec;
    // A NUL in the argument is refused, since it would cut the file name short.
    if (arg.find('\0') != std::string::npos || !fs::exists(file_path(arg), ec))
      throw std::runtime_error(arg + ": no such file");
    return arg;
  }
  if (auto found = find_module(arg, path)) return *found;
  std::string searched;
  // The folders are listed joined by ", " for the message.
  for (const std::string& d : path) searched += (searched.empty() ? "" : ", ") + d;
  throw std::runtime_error("no module " + arg + module_suffix() + " in " + searched);
}

}  // namespace host
