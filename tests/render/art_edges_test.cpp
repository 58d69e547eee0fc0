// The artwork's edges: a picture drawn on a transparent canvas and flattened keeps no
// dark fringe against the transparent black, while the same shape smoothed against black
// (as the pictures were drawn before) is caught by the check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "art/edges.h"

namespace {

uint32_t pixel(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const uint8_t* d = cairo_image_surface_get_data(s);
  return reinterpret_cast<const uint32_t*>(d + y * cairo_image_surface_get_stride(s))[x] & 0xFFFFFF;
}

// A white disc of radius 10 in a 32 x 32 picture, on black or on nothing.
cairo_surface_t* disc(bool on_black) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
  cairo_t* cr = cairo_create(s);
  if (on_black) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  cairo_set_source_rgb(cr, 240 / 255.0, 240 / 255.0, 240 / 255.0);
  cairo_arc(cr, 16, 16, 10, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_destroy(cr);
  return s;
}

TEST(ArtEdges, AShapeSmoothedAgainstBlackLeavesAFringeTheCheckCounts) {
  cairo_surface_t* drawn = disc(true);
  cairo_surface_t* flat = art::flatten(drawn);
  EXPECT_GT(art::dark_fringe(flat), art::dark_fringe_limit);
  cairo_surface_destroy(flat);
  cairo_surface_destroy(drawn);
}

TEST(ArtEdges, AShapeOnATransparentCanvasFlattensWithHardEdges) {
  cairo_surface_t* drawn = disc(false);
  cairo_surface_t* flat = art::flatten(drawn);
  EXPECT_EQ(art::dark_fringe(flat), 0);
  EXPECT_EQ(pixel(flat, 16, 16), 0xF0F0F0u) << "inside, the colour";
  EXPECT_EQ(pixel(flat, 16, 5), 0u) << "outside, transparent black";
  // Along a row through the centre: black, then at once the full colour, and back.
  for (int x = 0; x < 32; ++x) {
    const uint32_t p = pixel(flat, x, 16);
    EXPECT_TRUE(p == 0 || p == 0xF0F0F0u) << "x " << x << ": " << std::hex << p;
  }
  cairo_surface_destroy(flat);
  cairo_surface_destroy(drawn);
}

TEST(ArtEdges, CoverageDecidesAndColoursAreUnpremultiplied) {
  cairo_surface_t* drawn = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 1);
  cairo_t* cr = cairo_create(drawn);
  // x 0: red at 60 % cover; x 1: red at 40 %; x 2: opaque (5, 5, 5); x 3: opaque (6, 6, 6).
  cairo_set_source_rgba(cr, 1, 0, 0, 0.6);
  cairo_rectangle(cr, 0, 0, 1, 1);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 1, 0, 0, 0.4);
  cairo_rectangle(cr, 1, 0, 1, 1);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 5 / 255.0, 5 / 255.0, 5 / 255.0);
  cairo_rectangle(cr, 2, 0, 1, 1);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 6 / 255.0, 6 / 255.0, 6 / 255.0);
  cairo_rectangle(cr, 3, 0, 1, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_t* flat = art::flatten(drawn);
  EXPECT_EQ(pixel(flat, 0, 0), 0xFF0000u);
  EXPECT_EQ(pixel(flat, 1, 0), 0u);
  EXPECT_EQ(pixel(flat, 2, 0), 0u) << "darker than 6 in every channel: transparent";
  EXPECT_EQ(pixel(flat, 3, 0), 0x060606u);
  EXPECT_EQ(art::dark_fringe(flat), 1) << "(6, 6, 6) touches the black beside it";
  cairo_surface_destroy(flat);
  cairo_surface_destroy(drawn);
}

}  // namespace
