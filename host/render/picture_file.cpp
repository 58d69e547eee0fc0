/*
 * Writes a PNG of one gauge or of the whole panel. With no gauge and no size in the layout, the
 * panel is sized to fit the placed gauges. The picture is then enlarged, the hotspots are drawn
 * over it if asked for, and it is saved.
 */
#include "host/render/picture_file.h"

#include <algorithm>

#include "host/core/labels.h"
#include "host/render/renderer.h"

namespace render {

void write_png(host::Host& h, const host::Instance* gauge, const host::Layout& layout,
               const std::string& file, int scale, bool hotspots) {
  Renderer renderer;
  host::Layout panel = layout;
  // The derived size is the furthest right and bottom edges of the gauges: a gauge at x 40 shown
  // 200 wide makes the panel at least 240 wide.
  if (gauge == nullptr && (panel.width == 0 || panel.height == 0)) {
    // No layout: a panel just large enough for the gauges placed.
    for (const auto& g : h.instances()) {
      const host::Size s = g->shown_size();
      panel.width = std::max(panel.width, g->position().x + s.w);
      panel.height = std::max(panel.height, g->position().y + s.h);
    }
  }
  // At least one pixel each way, so an empty host still gives a picture.
  panel.width = std::max(panel.width, 1);
  panel.height = std::max(panel.height, 1);
  Picture picture = gauge != nullptr ? renderer.draw(*gauge) : renderer.draw_panel(h, panel);
  if (scale > 1) picture = picture.scaled(scale);
  if (hotspots) {
    cairo_t* cr = cairo_create(picture.surface());
    for (const auto& g : h.instances()) {
      if (gauge != nullptr && g.get() != gauge) continue;
      // A single gauge is drawn at its own origin and size.
      if (gauge != nullptr)
        draw_hotspots(cr, *g, 0, 0, scale, host::hotspot_labels(h, *g));
      else
        draw_hotspots(cr, *g, g->position().x * scale, g->position().y * scale, g->scale() * scale,
                      host::hotspot_labels(h, *g));
    }
    cairo_destroy(cr);
  }
  picture.write_png(file);
}

}  // namespace render
