/*
 * Measures lettering as cairo would rasterise it, by drawing an "H" on a scratch surface with the
 * caller's transformation, antialias and font settings, then finds labels too small to read.
 */
#include "art/lettering.h"

#include <algorithm>

namespace art {

int cap_height(cairo_t* cr) {
  constexpr int side = 96;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, side, side);
  cairo_t* m = cairo_create(s);
  // The same transformation without its offset, the baseline well inside the scratch.
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  // The origin moves to (24, 72), so the baseline leaves 72 pixel rows above it for the capital.
  ctm.x0 = side / 4.0;
  ctm.y0 = side * 3 / 4.0;
  cairo_set_matrix(m, &ctm);
  cairo_set_antialias(m, cairo_get_antialias(cr));
  cairo_set_font_face(m, cairo_get_font_face(cr));
  cairo_matrix_t font;
  cairo_get_font_matrix(cr, &font);
  cairo_set_font_matrix(m, &font);
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_get_font_options(cr, o);
  cairo_set_font_options(m, o);
  cairo_font_options_destroy(o);
  cairo_move_to(m, 0, 0);
  cairo_show_text(m, "H");
  cairo_destroy(m);
  cairo_surface_flush(s);
  // Rows with a pixel at least half covered are ink.
  const unsigned char* d = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  int top = side, bottom = -1;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      if (d[y * stride + x] >= 128) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        // One half-covered pixel marks a row as ink; the rest of the row is skipped.
        break;
      }
  cairo_surface_destroy(s);
  // No ink gives 0; ink rows 60 to 71 give 12.
  return bottom < top ? 0 : bottom - top + 1;
}

std::vector<std::string> too_small(const std::vector<InkBox>& labels) {
  std::vector<std::string> out;
  for (const InkBox& b : labels)
    if (b.cap >= 0 && b.cap < min_cap_height)
      out.push_back("\"" + b.text + "\" " + std::to_string(b.cap) + " px");
  return out;
}

}  // namespace art
