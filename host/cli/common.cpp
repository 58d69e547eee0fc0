#include "host/cli/common.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "host/core/module_path.h"
#include "host/core/paths.h"
#include "host/core/text_file.h"
#include "host/sim/catalogue.h"

namespace cli {

namespace {
// The part of an option's type before the validators' descriptions ("N" of "N:1 to 16"),
// and the descriptions after it.
std::pair<std::string, std::string> type_and_range(const CLI::Option* opt) {
  const std::string t = opt->get_type_name();
  const auto colon = t.find(':');
  if (colon == std::string::npos) return {t, ""};
  return {t.substr(0, colon), t.substr(colon + 1)};
}
}  // namespace

std::string HelpFormatter::make_option_opts(const CLI::Option* opt) const {
  if (!opt->nonpositional() || opt->get_type_size() == 0) return "";
  return " " + type_and_range(opt).first;
}

std::string HelpFormatter::make_option_desc(const CLI::Option* opt) const {
  std::vector<std::string> notes;
  if (opt->get_type_size() != 0) {
    if (const std::string range = type_and_range(opt).second; !range.empty())
      notes.push_back(range);
    if (!opt->get_default_str().empty()) notes.push_back("default " + opt->get_default_str());
    if (opt->nonpositional() && opt->get_expected_max() >= CLI::detail::expected_max_vector_size)
      notes.push_back("repeatable");
  }
  if (opt->get_required() && opt->nonpositional()) notes.push_back("required");
  std::string text = opt->get_description();
  for (size_t i = 0; i < notes.size(); ++i) text += (i == 0 ? " (" : "; ") + notes[i];
  if (!notes.empty()) text += ")";
  // Words to lines of at most 80 columns after the option's column.
  const size_t width = 80 - get_column_width();
  std::string out, line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  return out + line;
}

CLI::Validator whole_number(long long lo, long long hi) {
  const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
  return CLI::Validator(
      [lo, hi, range](std::string& v) -> std::string {
        const bool hex = v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X');
        const char* first = v.data() + (hex ? 2 : 0);
        const char* last = v.data() + v.size();
        long long n = 0;
        const auto [end, ec] = std::from_chars(first, last, n, hex ? 16 : 10);
        if (first == last || ec != std::errc() || end != last || n < lo || n > hi)
          return "takes a whole number from " + range + ", not " + v;
        v = std::to_string(n);  // the parser reads a leading 0 as octal: give it plain decimal
        return "";
      },
      range);
}

void add_module_path(CLI::App& command, std::vector<std::string>& dirs) {
  command.add_option("--module-path", dirs, "look up module names in DIR first")
      ->type_name("DIR")
      ->allow_extra_args(false);
}

namespace fs = std::filesystem;

std::string default_layout() {
  std::error_code ec;
  if (fs::exists("panel/panel.json", ec)) return "panel/panel.json";
  // Beside the program (the Windows download: gaugehost.exe and panel/ in one folder), or
  // in the source tree of the build it is in (dist/bin or dist/win32).
  const fs::path dir = host::program_dir();
  for (const fs::path& p :
       {dir / "panel" / "panel.json", dir / ".." / ".." / "panel" / "panel.json"})
    if (fs::exists(p, ec)) return host::utf8(p.lexically_normal());
  return "panel/panel.json";
}

}  // namespace cli
