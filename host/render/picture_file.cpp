#include "host/render/picture_file.h"

#include <algorithm>

#include "host/core/labels.h"
#include "host/render/renderer.h"

namespace render {

void write_png(host::Host& h, const host::Instance* gauge, const host::Layout& layout,
               const std::string& file, int scale, bool hotspots) {
  Renderer renderer;
  int w = layout.width, hgt = layout.height;
  if (gauge == nullptr && (w == 0 || hgt == 0)) {
    // No layout: a panel just large enough for the gauges placed.
    for (const auto& g : h.instances()) {
      const host::Size s = g->size();
      w = std::max(w, g->position().x + s.w);
      hgt = std::max(hgt, g->position().y + s.h);
    }
  }
  Picture picture = gauge != nullptr
                        ? renderer.draw(*gauge)
                        : renderer.draw_panel(h, std::max(w, 1), std::max(hgt, 1), layout.colour);
  if (scale > 1) picture = picture.scaled(scale);
  if (hotspots) {
    cairo_t* cr = cairo_create(picture.surface());
    for (const auto& g : h.instances()) {
      if (gauge != nullptr && g.get() != gauge) continue;
      cairo_save(cr);
      // A single gauge is drawn at its own origin.
      if (gauge != nullptr) cairo_translate(cr, -g->position().x * scale, -g->position().y * scale);
      draw_hotspots(cr, *g, scale, host::hotspot_labels(h, *g));
      cairo_restore(cr);
    }
    cairo_destroy(cr);
  }
  picture.write_png(file);
}

}  // namespace render
