/*
 * Flattens a drawn ARGB32 picture into RGB24 with hard outer edges, then counts the dark halo left
 * in it. flatten() builds the copy and marks it dirty, so dark_fringe() can run on its result;
 * dark_fringe() flushes again and reads pixels through rgb_at().
 */
#include "art/edges.h"

#include <algorithm>
#include <cstdint>

namespace art {

cairo_surface_t* flatten(cairo_surface_t* argb) {
  cairo_surface_flush(argb);
  const int w = cairo_image_surface_get_width(argb), h = cairo_image_surface_get_height(argb);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  // Flushed before its bytes are written directly; cairo_surface_mark_dirty() at the end tells
  // cairo they changed.
  cairo_surface_flush(out);
  const int in_stride = cairo_image_surface_get_stride(argb);
  const int out_stride = cairo_image_surface_get_stride(out);
  const uint8_t* in = cairo_image_surface_get_data(argb);
  uint8_t* to = cairo_image_surface_get_data(out);
  for (int y = 0; y < h; ++y) {
    const auto* src = reinterpret_cast<const uint32_t*>(in + static_cast<size_t>(y) * in_stride);
    auto* dst = reinterpret_cast<uint32_t*>(to + static_cast<size_t>(y) * out_stride);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = src[x];
      const uint32_t a = p >> 24;
      uint32_t rgb = 0;
      // Coverage of at least half keeps a pixel; anything below stays 0, transparent black.
      if (a >= 128) {
        // Cairo's colours are premultiplied by alpha: undone, rounding to nearest.
        const auto channel = [&](int shift) {
          const uint32_t c = (p >> shift) & 0xFF;
          // Example: alpha 128 and channel 64 give (16320 + 64) / 128 = 128; the min keeps the
          // result within a byte.
          return std::min<uint32_t>(255, (c * 255 + a / 2) / a);
        };
        const uint32_t r = channel(16), g = channel(8), b = channel(0);
        if (!(r < transparent_below && g < transparent_below && b < transparent_below))
          rgb = r << 16 | g << 8 | b;
      }
      dst[x] = rgb;
    }
  }
  cairo_surface_mark_dirty(out);
  return out;
}

uint32_t rgb_at(cairo_surface_t* rgb24, int x, int y) {
  const uint8_t* row = cairo_image_surface_get_data(rgb24) +
                       static_cast<size_t>(y) * cairo_image_surface_get_stride(rgb24);
  // The top byte of an RGB24 pixel is unused, so it is masked off.
  return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

int dark_fringe(cairo_surface_t* rgb24) {
  cairo_surface_flush(rgb24);
  const int w = cairo_image_surface_get_width(rgb24), h = cairo_image_surface_get_height(rgb24);
  const auto at = [&](int x, int y) { return rgb_at(rgb24, x, y); };
  int count = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = at(x, y);
      const uint32_t brightest = std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF});
      // Transparent pixels, and pixels with any channel above 16, are not halo.
      if (p == 0 || brightest > 16) continue;
      // Bounds-checked four-neighbour test: only a pixel beside, above or below pure black counts.
      if ((x > 0 && at(x - 1, y) == 0) || (x + 1 < w && at(x + 1, y) == 0) ||
          (y > 0 && at(x, y - 1) == 0) || (y + 1 < h && at(x, y + 1) == 0))
        ++count;
    }
  return count;
}

}  // namespace art
