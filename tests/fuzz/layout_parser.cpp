// The panel layout reader on arbitrary text: a layout or a LayoutError naming the file.
// A text that is a layout is also written back after edits (each gauge moved, every
// other one rescaled, the first removed, one added, the panel resized and recoloured):
// the text written reads back as the layout edited, and with no edit it is the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/core/layout.h"
#include "host/core/layout_text.h"

namespace {

void write_back(const std::string& text, const host::Layout& before) {
  std::vector<int> same(before.gauges.size());
  for (size_t i = 0; i < same.size(); ++i) same[i] = static_cast<int>(i);
  if (host::edited_layout_text(text, before, before, same) != text) __builtin_trap();

  host::Layout after = before;
  std::vector<int> origin = same;
  for (size_t i = 0; i < after.gauges.size(); ++i) {
    after.gauges[i].at.x += after.gauges[i].at.x < 16384 ? 1 : -1;
    if (i % 2 == 1) after.gauges[i].scale = after.gauges[i].scale == 1 ? 1.5 : 1;
  }
  if (!after.gauges.empty()) {
    after.gauges.erase(after.gauges.begin());
    origin.erase(origin.begin());
  }
  host::LayoutGauge added;
  added.module = "vk4_rpm1";
  added.at = {3, 4};
  added.scale = 0.75;
  after.gauges.push_back(added);
  origin.push_back(-1);
  after.width = 77;
  after.colour = 0x123456;
  const host::Layout again =
      host::parse_layout(host::edited_layout_text(text, before, after, origin), "fuzz.json");
  if (again.width != 77 || again.height != before.height || again.colour != 0x123456 ||
      again.gauges.size() != after.gauges.size() || again.placards.size() != before.placards.size())
    __builtin_trap();
  for (size_t i = 0; i < after.gauges.size(); ++i) {
    const host::LayoutGauge &a = again.gauges[i], &b = after.gauges[i];
    if (a.module != b.module || a.name != b.name || a.at.x != b.at.x || a.at.y != b.at.y ||
        a.scale != b.scale)
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  host::Layout l;
  try {
    l = host::parse_layout(text, "fuzz.json");
    if (l.width < 1 || l.height < 1) __builtin_trap();
  } catch (const host::LayoutError& e) {
    if (std::string(e.what()).rfind("fuzz.json", 0) != 0) __builtin_trap();
    return 0;
  }
  write_back(text, l);
  return 0;
}
