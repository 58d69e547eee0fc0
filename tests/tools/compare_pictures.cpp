// compare-pictures A.png B.png: whether two PNG pictures have the same pixels. Prints
// "same" and exits 0, or says how they differ (size; or how many pixels, in which box,
// by how much at most) and exits 1; 2 when a file cannot be read.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

cairo_surface_t* load(const char* path) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "compare-pictures: %s: %s\n", path,
                 cairo_status_to_string(cairo_surface_status(s)));
    std::exit(2);
  }
  // One format for both, whatever each file holds (RGB or RGBA).
  cairo_surface_t* argb = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
  cairo_t* cr = cairo_create(argb);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  cairo_surface_flush(argb);
  return argb;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: compare-pictures A.png B.png\n");
    return 2;
  }
  cairo_surface_t* a = load(argv[1]);
  cairo_surface_t* b = load(argv[2]);
  const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) {
    std::printf("different sizes: %d x %d and %d x %d\n", w, h, cairo_image_surface_get_width(b),
                cairo_image_surface_get_height(b));
    return 1;
  }
  long count = 0;
  int x0 = w, y0 = h, x1 = -1, y1 = -1, most = 0;
  for (int y = 0; y < h; ++y) {
    const auto* ra = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) +
                                                       y * cairo_image_surface_get_stride(a));
    const auto* rb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) +
                                                       y * cairo_image_surface_get_stride(b));
    for (int x = 0; x < w; ++x) {
      if (ra[x] == rb[x]) continue;
      ++count;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(static_cast<int>((ra[x] >> shift) & 0xFF) -
                                       static_cast<int>((rb[x] >> shift) & 0xFF)));
    }
  }
  if (count == 0) {
    std::printf("same\n");
    return 0;
  }
  std::printf("%ld pixels differ, from (%d, %d) to (%d, %d), by up to %d in a channel\n", count, x0,
              y0, x1, y1, most);
  return 1;
}
