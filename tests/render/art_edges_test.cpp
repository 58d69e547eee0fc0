// The artwork's edges: a picture drawn on a transparent canvas and flattened keeps no
// dark fringe against the transparent black, while the same shape smoothed against black
// (as the pictures were drawn before) is caught by the check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "art/edges.h"
#include "art/lettering.h"
#include "art/paint.h"
#include "art/sweep.h"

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

namespace {

// A moving part's bitmap that is white all over, w x h.
cairo_surface_t* white_bitmap(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}

// A needle 20 pixels long turning a quarter turn, from 12 to 3 o'clock, about (25, 25):
// what it covers, and which labels lie there.
TEST(ArtSweep, ALabelOnTheNeedlesTravelIsFoundAndOneBesideItIsNot) {
  cairo_surface_t* needle = white_bitmap(20, 3);
  art::Sweep s{0x100, 0x1100, {25, 25}, {0, 1}, {{0.0, 0.0}, {90.0, 1.0}}};
  const auto mask = art::swept(s, needle, 50, 50);
  const auto at = [&](int x, int y) { return static_cast<bool>(mask[y * 50 + x]); };
  EXPECT_TRUE(at(25, 10)) << "straight up, at value 0";
  EXPECT_TRUE(at(40, 25)) << "to the right, at value 1";
  EXPECT_TRUE(at(34, 16)) << "between";
  EXPECT_FALSE(at(15, 35)) << "lower left: never reached";
  EXPECT_FALSE(at(25, 2)) << "beyond the tip";
  const std::vector<art::InkBox> labels = {
      {30, 10, 34, 14, "under"}, {5, 30, 10, 35, "lower left"}, {47, 22, 49, 24, "past the tip"}};
  EXPECT_EQ(art::labels_under(mask, 50, 50, labels), std::vector<std::string>{"under"});
  cairo_surface_destroy(needle);
}

}  // namespace

namespace {

// A lever of two frames, its knob at the top in one and at the bottom in the other, drawn
// at (10, 0) over a 40 x 40 picture: what it covers in either frame is covered.
TEST(ArtSweep, AMovingPartCoversWhatAnyOfItsFramesCovers) {
  cairo_surface_t* up = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 40);
  cairo_surface_t* down = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 40);
  for (auto [s, y] : {std::pair{up, 0}, std::pair{down, 30}}) {
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, y, 10, 10);
    cairo_fill(cr);
    cairo_destroy(cr);
  }
  const art::Part lever{0x100, {0x1100, 0x1101}, {10, 0}};
  const auto mask = art::covered(lever, {up, down}, 40, 40);
  const std::vector<art::InkBox> labels = {{12, 2, 18, 6, "under the knob up"},
                                           {12, 32, 18, 36, "under the knob down"},
                                           {12, 15, 18, 20, "between"},
                                           {25, 2, 30, 6, "beside"}};
  EXPECT_EQ(art::labels_under(mask, 40, 40, labels),
            (std::vector<std::string>{"under the knob up", "under the knob down"}));
  cairo_surface_destroy(up);
  cairo_surface_destroy(down);
}

}  // namespace

namespace {

// A slider's pointer, 4 x 4, standing anywhere from (0, 0) to (0, 20) of a 10 x 30 picture.
TEST(ArtSweep, ASliderCoversItsWholeTravel) {
  cairo_surface_t* pointer = white_bitmap(4, 4);
  const auto mask = art::covered({0x100, {0x1500}, {0, 0}, {0, 20}}, {pointer}, 10, 30);
  const std::vector<art::InkBox> labels = {
      {1, 1, 3, 3, "at the top"},       {1, 12, 3, 14, "half way"},
      {1, 22, 3, 23, "at the foot"},    {1, 25, 3, 28, "a row clear of the travel"},
      {1, 26, 3, 29, "two rows clear"}, {7, 12, 9, 14, "two columns clear, beside"}};
  // The pointer's ink reaches row 23; a label must keep two rows (or columns) clear of it.
  EXPECT_EQ(art::labels_under(mask, 10, 30, labels),
            (std::vector<std::string>{"at the top", "half way", "at the foot",
                                      "a row clear of the travel"}));
  cairo_surface_destroy(pointer);
}

// A readout's box of 111 x 28 at (58, 85) on a 167 x 163 face, its text in Liberation Mono:
// the widest text it can hold reaches from the box's left edge to the face's right edge,
// over the height of a numeral drawn 21 pixels to the em and centred in the box.
TEST(ArtSweep, AReadoutCoversTheWidthOfItsBoxAtTheHeightOfItsNumerals) {
  const auto mask = art::written({0x100, {58, 85}, {111, 28}, "Liberation Mono"}, 167, 163);
  const auto at = [&](int x, int y) { return static_cast<bool>(mask[y * 167 + x]); };
  EXPECT_TRUE(at(58, 99)) << "the box's left edge, half way down";
  EXPECT_TRUE(at(166, 99)) << "the face's right edge: the box runs past it";
  EXPECT_TRUE(at(100, 94)) << "near a numeral's top";
  EXPECT_TRUE(at(100, 105)) << "near its foot";
  EXPECT_FALSE(at(57, 99)) << "left of the box";
  EXPECT_FALSE(at(100, 87)) << "the box's top rows, above the numerals";
  EXPECT_FALSE(at(100, 110)) << "the box's bottom rows, below them";
  const std::vector<art::InkBox> labels = {{135, 93, 149, 100, "18 where it stood"},
                                           {135, 80, 149, 87, "18 above the readout"}};
  EXPECT_EQ(art::labels_under(mask, 167, 163, labels),
            std::vector<std::string>{"18 where it stood"});
}

// Lettering drawn by the legend helpers is measured as drawn: capitals 7 pixels high at the
// legend size pass; a label drawn smaller, or squeezed into too little width, is reported
// by its text and height; a painted mark is not lettering and is never too small.
TEST(ArtLettering, TheSizeCheckMeasuresEachLabelAsDrawn) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 40);
  cairo_t* cr = cairo_create(s);
  art::take_labels();
  art::centred_text(cr, "BATT", 20, 12, art::legend_size, 40, art::white);
  art::centred_text(cr, "+150", 60, 12, 6, 40, art::white);
  art::centred_text(cr, "LAND", 100, 12, art::legend_size, 12, art::white);  // 12 px wide
  cairo_scale(cr, 2, 2);  // drawn at twice the size: 8 pixels high in the picture
  art::centred_text(cr, "X100", 70, 15, 5.5, 40, art::white);
  art::note_mark(cr, 0, 0, 1, 1, "an arrow");
  const std::vector<art::InkBox> labels = art::take_labels();
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  ASSERT_EQ(labels.size(), 5u);
  EXPECT_EQ(labels[0].cap, 7) << "capitals of the legend size";
  EXPECT_EQ(art::min_cap_height, 7);
  const std::vector<std::string> small = art::too_small(labels);
  ASSERT_EQ(small.size(), 2u);
  EXPECT_EQ(small[0].substr(0, 7), "\"+150\" ");
  EXPECT_LT(labels[1].cap, 7);
  EXPECT_EQ(small[1].substr(0, 7), "\"LAND\" ");
  EXPECT_GE(labels[3].cap, 7) << "X100 at 5.5 under a scale of 2";
}

}  // namespace
