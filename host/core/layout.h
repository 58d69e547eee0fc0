// The panel layout: the panel's size and colour and where each gauge sits. A JSON file;
// docs/panel-layout.md describes it.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/host_interface.h"

namespace host {

struct LayoutError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct LayoutGauge {
  std::string module;  // a gauge name or a file path
  PIXPOINT at;
  std::string name;  // the instance's name; empty takes the gauge's name
  double scale = 1;  // how large the panel shows it
};

// A text painted on the panel under the gauges: a section's name, a knob's label.
struct Placard {
  enum class Align { Left, Centre, Right };
  std::string text;
  PIXPOINT at;       // the top of the text; its left end, middle or right end by `align`
  double size = 10;  // the height of a capital letter, in pixels
  uint32_t colour = 0xE4E4DC;
  Align align = Align::Left;
  bool rule = false;  // a line under the text across its width, as on a section placard
};

struct Layout {
  std::string path;
  int width = 0;
  int height = 0;
  uint32_t colour = 0x202428;  // 0xRRGGBB; this unless the file gives one
  std::vector<LayoutGauge> gauges;
  std::vector<Placard> placards;
};

// "#RRGGBB" as 0xRRGGBB; nothing for any other text.
std::optional<uint32_t> colour_from_text(std::string_view text);

// Throws LayoutError naming the file and, for a syntax error, the line.
Layout read_layout(const std::string& path);
// The smallest and largest `scale` a layout may give a gauge.
inline constexpr double min_gauge_scale = 0.25, max_gauge_scale = 8;
Layout parse_layout(const std::string& text, const std::string& path);

class Host;
class Instance;

// Places every gauge of a layout, in order, and returns them. A gauge name found nowhere
// on the module path (a typo, most likely) is a LayoutError naming the file, the entry and
// the closest names there are; so is a file path that does not exist. A module that does
// not load is an error too.
std::vector<Instance*> place_layout(Host& h, const Layout& layout,
                                    const std::vector<std::string>& module_path);

}  // namespace host
