/*
 * Turns a host's gauge into the JSON the page draws from. describe_gauge gives each element once
 * (kind, place, bitmap and, for strings, an index into a font list it grows) and pairs mouse areas
 * with their labels. element_states gives each element's current state in that same element order,
 * so the page matches the two lists by index. colour_text and base64 put colours and picture bytes
 * into a form a JSON answer can carry.
 */
#include "host/web/gauge_view.h"

#include <cmath>
#include <cstdio>

#include "host/core/names.h"

namespace web {
namespace {

// The browser's cursor for a mouse area's: the page shows what the panel would.
const char* css_cursor(int32_t cursor) {
  // Any cursor code other than the hand and the two arrows shows the browser's default cursor.
  switch (cursor) {
    case CURSOR_HAND:
      return "pointer";
    case CURSOR_UP_ARROW:
      return "n-resize";
    case CURSOR_DOWN_ARROW:
      return "s-resize";
    default:
      return "default";
  }
}

// Labels pair with areas by index; an area past the end of `labels` gets an empty label.
json areas(const host::Instance& g, const std::vector<std::string>& labels) {
  json out = json::array();
  const auto list = g.areas();
  for (size_t i = 0; i < list.size(); ++i) {
    const MOUSERECT& a = *list[i];
    out.push_back({{"box", {a.box.x, a.box.y, a.box.w, a.box.h}},
                   {"cursor", a.cursor},
                   {"css_cursor", css_cursor(a.cursor)},
                   {"repeat", (a.mouse_flags & MOUSE_REPEAT) != 0},
                   {"label", i < labels.size() ? labels[i] : ""}});
  }
  return out;
}

json element(const ELEMENT_HEADER& e, render::Renderer& renderer, std::vector<std::string>& fonts) {
  json d = {{"kind", host::element_kind_name(e.kind)},
            {"at", {e.position.x, e.position.y}},
            {"bitmap", e.bitmap},
            {"transparent", (e.image_flags & IMAGE_TRANSPARENT) != 0}};
  // The element's kind decides which fuller struct its header is read as; only an icon has a frame
  // count.
  if (e.kind == ELEMENT_KIND_ICON)
    d["frames"] = reinterpret_cast<const ELEMENT_ICON&>(e).frame_count;
  if (e.kind == ELEMENT_KIND_NEEDLE) d["pivot"] = {e.pivot.x, e.pivot.y};
  if (e.kind == ELEMENT_KIND_STRING) {
    const auto& str = reinterpret_cast<const ELEMENT_STRING&>(e);
    const std::string file = renderer.font_file(str);
    // Fonts are shared across gauges by file. A file not yet listed is appended, so its index is
    // the old size: with fonts {a, b}, a string in c gets 2 and fonts becomes {a, b, c}.
    size_t font = 0;
    while (font < fonts.size() && fonts[font] != file) ++font;
    if (font == fonts.size()) fonts.push_back(file);
    d["box"] = {str.box_w, str.box_h};
    d["font"] = font;
    d["fg"] = colour_text(str.foreground);
    // A black background is transparent, as on the bitmaps.
    d["bg"] = str.background != 0 ? json(colour_text(str.background)) : json(nullptr);
  }
  return d;
}

}  // namespace

json describe_gauge(const host::Host& h, const host::Instance& g,
                    const std::vector<std::string>& labels, render::Renderer& renderer,
                    std::vector<std::string>& fonts) {
  const host::Size size = g.size();
  // The last module of the host that is this gauge's wins; if none matches, the index stays 0.
  size_t module = 0;
  for (size_t i = 0; i < h.modules().size(); ++i)
    if (h.modules()[i].get() == &g.module()) module = i;
  json elements = json::array();
  for (const host::ElementState& s : g.elements())
    elements.push_back(element(*s.element, renderer, fonts));
  return {{"name", g.name()},          {"module", g.module().name()},
          {"module_index", module},    {"at", {g.position().x, g.position().y}},
          {"size", {size.w, size.h}},  {"scale", g.scale()},
          {"areas", areas(g, labels)}, {"elements", elements}};
}

json element_states(const host::Instance& g, render::Renderer& renderer) {
  json states = json::array();
  for (const host::ElementState& s : g.elements()) {
    switch (s.kind) {
      case ELEMENT_KIND_ICON:
        states.push_back(s.frame);
        break;
      case ELEMENT_KIND_NEEDLE:
        states.push_back(render::Renderer::needle_direction(s.degrees));
        break;
      case ELEMENT_KIND_STRING: {
        const auto& e = *reinterpret_cast<const ELEMENT_STRING*>(s.element);
        const render::TextLayout l = renderer.layout_text(e, s.text);
        // Where the text sits in the gauge, to a hundredth of a pixel.
        auto r = [](double v) { return std::round(v * 100) / 100; };
        states.push_back({s.text, r(l.em), r(l.x), r(l.baseline)});
        break;
      }
      case ELEMENT_KIND_SLIDER: {
        const auto [dx, dy] = render::Renderer::slider_offset(s);
        states.push_back({dx, dy});
        break;
      }
      default:
        // Other kinds still push a value, so the states stay aligned by index with
        // describe_gauge's elements.
        states.push_back(0);
        break;
    }
  }
  return states;
}

std::string colour_text(uint32_t c) {
  char b[8];
  // Only the low 24 bits are kept, so 0xFF123456 gives "#123456"; the eight bytes hold '#', six
  // digits and the terminator.
  std::snprintf(b, sizeof b, "#%06X", c & 0xFFFFFF);
  return b;
}

std::string base64(const std::string& in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every started group of three bytes makes four characters: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  // Each whole group of three bytes packs into 24 bits, which are cut into four 6-bit indexes into
  // `t`.
  for (; i + 2 < in.size(); i += 3) {
    const uint32_t v = (static_cast<uint8_t>(in[i]) << 16) |
                       (static_cast<uint8_t>(in[i + 1]) << 8) | static_cast<uint8_t>(in[i + 2]);
    out += t[v >> 18];
    out += t[(v >> 12) & 63];
    out += t[(v >> 6) & 63];
    out += t[v & 63];
  }
  // One or two bytes are left over. "M" (0x4D) gives indexes 19 and 16, so "TQ=="; two leftover
  // bytes give three characters and one '='.
  if (i < in.size()) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<uint8_t>(in[i + 1]) << 8;
    out += t[v >> 18];
    out += t[(v >> 12) & 63];
    out += i + 1 < in.size() ? t[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace web
