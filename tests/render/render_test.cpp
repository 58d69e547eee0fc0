// The renderer's geometry on real pixels: needles point where the host's rule says,
// icons show the bitmap of their frame, text stays in its box, sliders move by the rule,
// black is transparent.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <vector>

#include "art/paint.h"
#include "host/core/host.h"
#include "host/core/paths.h"
#include "host/render/fonts.h"
#include "host/render/panel_renderer.h"
#include "host/render/picture_file.h"
#include "host/render/renderer.h"
#include "host/sim/model.h"
#include "tests/behaviour/support.h"
#include "tests/fixtures/elements_fixture.h"

namespace {

namespace f = elements_fixture;

// The direction in which a drawn needle points: the alpha-weighted mean direction of its
// pixels between two radii from the pivot, clockwise from 12 o'clock.
double measured_direction(const render::Picture& p, PIXPOINT pivot, double r0, double r1) {
  double sx = 0, sy = 0;
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x) {
      const double dx = x + 0.5 - (pivot.x + 0.5), dy = y + 0.5 - (pivot.y + 0.5);
      const double r = std::hypot(dx, dy);
      if (r < r0 || r > r1) continue;
      const double a = (p.pixel(x, y) >> 24) / 255.0;
      sx += a * dx / r;
      sy += a * dy / r;
    }
  double d = std::atan2(sx, -sy) * 180 / M_PI;
  return d < 0 ? d + 360 : d;
}

double angle_between(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return std::min(d, 360 - d);
}

class Render : public ::testing::Test {
 protected:
  host::Host host;
  sim::Model model{host};
  render::Renderer renderer;
  host::Instance& place(std::string_view name, bool fixture = false) {
    return host.place(host.load(fixture ? test::fixture_file(name) : test::module_file(name)));
  }
  render::Picture draw(host::Instance& g, size_t element) {
    g.update();
    g.draw();
    return renderer.draw(g, {.first_element = element, .last_element = element});
  }
};

TEST_F(Render, NeedlesPointWhereTheRuleSays) {
  host::Instance& rpm = place("vk4_rpm1");
  for (double value : {0.0, 1250.0, 2000.0, 3500.0, 500.0, 1700.0}) {
    host.variables().set(0x2BC, value);
    const render::Picture p = draw(rpm, 1);
    const double expected = rpm.elements()[1].degrees;
    EXPECT_LT(angle_between(measured_direction(p, {82, 80}, 25, 55), expected), 1.0) << value;
  }
  host::Instance& fixture = place("vk4_elements", true);
  for (auto [value, degrees] :
       {std::pair{40.0, 0.0}, {30.0, 45.0}, {20.0, 90.0}, {10.0, 135.0}, {0.0, 180.0}}) {
    host.variables().set(f::falling_source, value);
    EXPECT_LT(angle_between(measured_direction(draw(fixture, 1), f::pivot_at, 25, 55), degrees),
              1.0)
        << value;
  }
  for (auto [value, degrees] :
       {std::pair{0.0, 180.0}, {90.0, 270.0}, {180.0, 0.0}, {270.0, 90.0}}) {
    host.variables().set(f::turn_source, value);
    EXPECT_LT(angle_between(measured_direction(draw(fixture, 2), f::pivot_at, 25, 55), degrees),
              1.0)
        << value;
  }
}

TEST_F(Render, EveryEngineNeedleIsDrawnWhereItPoints) {
  struct Case {
    const char* gauge;
    size_t element;  // index in drawing order, the background 0
    uint32_t source;
    std::vector<double> values;
    double r0, r1;  // the annulus of the bar, in pixels from the pivot
  };
  const Case cases[] = {
      {"vk4_tgt1", 1, 0x277, {0, 1751, 1931, 2100, 2831}, 20, 50},
      {"vk4_itt2", 1, 0x28A, {1751, 1931}, 20, 50},
      {"vk4_psi1", 1, 0x275, {0, 0.3, 0.6, 1.0, 1.2}, 25, 52},
      {"vk4_oilpress", 1, 0x232, {0, 32760, 65520}, 10, 32},
      {"vk4_oilpress", 2, 0x23C, {0, 32760, 65520}, 10, 32},
      {"vk4_oiltemp", 1, 0x231, {401, 600, 761}, 10, 32},
      {"vk4_oiltemp", 2, 0x23B, {401, 600, 761}, 10, 32},
      {"vk4_fuelflow1", 1, 0x27E, {0, 660, 1320, 2420}, 30, 85},
  };
  for (const Case& c : cases) {
    host::Instance& g = host.find(c.gauge) != nullptr ? *host.find(c.gauge) : place(c.gauge);
    for (double v : c.values) {
      host.variables().set(c.source, v);
      const render::Picture p = draw(g, c.element);
      const ELEMENT_HEADER& e = *g.elements()[c.element].element;
      const double expected = g.elements()[c.element].degrees;
      EXPECT_LT(angle_between(measured_direction(p, e.position, c.r0, c.r1), expected), 1.5)
          << c.gauge << " element " << c.element << " at " << v;
    }
  }
}

TEST_F(Render, TheCourseFaceTurnsAboutItsPivotByTheCourse) {
  host::Instance& knob = place("vk4_course1_knob");
  const host::Bitmap& face = knob.module().bitmap(0x1400);
  const PIXPOINT pivot_at = {28, 29}, pivot = {24, 26};
  // course -> quarter turns clockwise of the bitmap (270: upright, as drawn)
  for (auto [course, quarters] :
       {std::pair{270.0, 0}, {0.0, 1}, {360.0, 1}, {90.0, 2}, {180.0, 3}}) {
    host.variables().set(0x2D, course);
    const render::Picture p = draw(knob, 1);
    int compared = 0, differ = 0;
    for (int v = 0; v < face.h; ++v)
      for (int u = 0; u < face.w; ++u) {
        int dx = u - pivot.x, dy = v - pivot.y;
        for (int q = 0; q < quarters; ++q) std::tie(dx, dy) = std::pair{-dy, dx};
        const int x = pivot_at.x + dx, y = pivot_at.y + dy;
        if (x < 0 || y < 0 || x >= p.width() || y >= p.height()) continue;
        const uint32_t want = face.at(u, v) == 0 ? 0 : (0xFF000000u | face.at(u, v));
        const uint32_t got = p.pixel(x, y);
        ++compared;
        for (int shift : {0, 8, 16, 24})
          if (std::abs(static_cast<int>((want >> shift) & 0xFF) -
                       static_cast<int>((got >> shift) & 0xFF)) > 2) {
            ++differ;
            break;
          }
      }
    EXPECT_GT(compared, 2000);
    EXPECT_EQ(differ, 0) << "course " << course;
  }
}

TEST_F(Render, TheNeedleTipReachesFiftySixPixelsBeyondThePivot) {
  host::Instance& rpm = place("vk4_rpm1");
  host.variables().set(0x2BC, 0);
  const render::Picture p = draw(rpm, 1);
  // Straight down: lit on the pivot column down to row 80 + 56, dark beyond.
  EXPECT_GT(p.pixel(82, 80 + 50) >> 24, 200u);
  EXPECT_EQ(p.pixel(82, 80 + 58) >> 24, 0u);
  EXPECT_GT(p.pixel(82, 80 - 10) >> 24, 100u) << "the counterweight behind the pivot";
  EXPECT_EQ(p.pixel(82, 80 - 15) >> 24, 0u);
}

TEST_F(Render, IconFrameZeroIsTheBitmapAtTheIconsOwnNumber) {
  // The battery switch: lever frames 0x1100 and 0x1101 at (5, 0), showing 0x16C.
  host::Instance& sw = place("vk4_battery");
  for (int state : {0, 1}) {
    host.variables().set(0x16C, state);
    const render::Picture p = draw(sw, 1);
    const host::Bitmap& b = sw.module().bitmap(0x1100 + state);
    int differ = 0;
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w; ++x) {
        const uint32_t want = b.at(x, y) == 0 ? 0 : (0xFF000000u | b.at(x, y));
        differ += p.pixel(5 + x, 0 + y) != want;
      }
    EXPECT_EQ(differ, 0) << "state " << state;
  }
}

TEST_F(Render, PureBlackIsTransparent) {
  host::Instance& rpm = place("vk4_rpm1");
  const render::Picture p = draw(rpm, 0);
  EXPECT_EQ(p.pixel(0, 0), 0u) << "the corners outside the bezel";
  EXPECT_EQ(p.pixel(166, 162), 0u);
  EXPECT_EQ(p.pixel(82, 40) >> 24, 255u) << "the face is opaque";
}

TEST_F(Render, TextIsDrawnInsideItsBoxFromItsLeftEdge) {
  host::Instance& fixture = place("vk4_elements", true);
  host.variables().set(f::text_source, 12.345);
  const render::Picture p = draw(fixture, 3);
  int inside = 0, outside = 0, leftmost = p.width();
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x) {
      if ((p.pixel(x, y) >> 24) < 128) continue;
      const bool in = x >= f::text_at.x && x < f::text_at.x + f::text_box.w && y >= f::text_at.y &&
                      y < f::text_at.y + f::text_box.h;
      (in ? inside : outside)++;
      if (in) leftmost = std::min(leftmost, x);
    }
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);
  EXPECT_LE(leftmost, f::text_at.x + 4);
  // A text too long for the box shrinks and is still clipped to it.
  host.variables().set(f::text_source, 3.0e38);
  const render::Picture q = draw(fixture, 3);
  for (int y = 0; y < q.height(); ++y)
    for (int x = f::text_at.x + f::text_box.w; x < q.width(); ++x)
      EXPECT_EQ(q.pixel(x, y), 0u) << x << "," << y;
}

TEST_F(Render, SlidersSitAtPositionPlusResultTimesScale) {
  host::Instance& fixture = place("vk4_elements", true);
  auto top_left = [&](double x, double y) {
    host.variables().set(f::slider_x_source, x);
    host.variables().set(f::slider_y_source, y);
    const render::Picture p = draw(fixture, 4);
    int min_x = p.width(), min_y = p.height();
    for (int py = 0; py < p.height(); ++py)
      for (int px = 0; px < p.width(); ++px)
        if (p.pixel(px, py) != 0) min_x = std::min(min_x, px), min_y = std::min(min_y, py);
    return std::pair{min_x, min_y};
  };
  const auto home = top_left(0, 0);
  EXPECT_EQ(top_left(0, 3).second, home.second + 30);
  EXPECT_EQ(top_left(5000, 3).first, home.first) << "scale 0 holds x";
  EXPECT_EQ(top_left(-5000, -1).first, home.first);
  EXPECT_EQ(top_left(0, -1).second, home.second - 10);
}

TEST_F(Render, TheIncrementalPanelDrawsWhatAWholeDrawDraws) {
  // One gauge enlarged 1.5 times and overlapping another, and a placard.
  host::Instance& rpm = host.place(host.load(test::module_file("vk4_rpm1")), {10, 10});
  host::Instance& sw = host.place(host.load(test::module_file("vk4_battery")), {200, 20});
  host.place(host.load(test::module_file("vk4_fuel")), {230, 10}, "", 1.5);
  host.install_all();
  host.update();
  host.draw();
  host::Layout layout;
  layout.width = 480;
  layout.height = 290;
  layout.colour = 0x2A2F35;
  layout.placards.push_back({.text = "ENGINES", .at = {20, 200}, .rule = true});
  render::PanelRenderer panel(renderer, layout);
  panel.prepare(host);
  panel.repaint(host);
  auto same_as_whole = [&](const char* when) {
    const render::Picture whole = renderer.draw_panel(host, layout);
    int differ = 0;
    for (int y = 0; y < 290; ++y)
      for (int x = 0; x < 480; ++x) differ += whole.pixel(x, y) != panel.picture().pixel(x, y);
    EXPECT_EQ(differ, 0) << when;
  };
  same_as_whole("after a repaint");
  host.variables().set(0x2BC, 1730);
  host.variables().set(0x317, 7.25);
  host.update();
  host.draw();
  EXPECT_EQ(panel.frame(host), 2) << "the RPM needle and the fuel readout changed";
  same_as_whole("after an incremental frame");
  host.click(sw, {20, 24});
  host.variables().set(0x16C, 1);
  host.update();
  host.draw();
  EXPECT_EQ(panel.frame(host), 1);
  same_as_whole("after the switch moved");
  EXPECT_EQ(panel.frame(host), 0) << "nothing changed: nothing drawn";
  (void)rpm;
}

TEST_F(Render, BothRpmGaugesDrawTheSamePicture) {
  host::Instance& a = place("vk4_rpm1");
  host::Instance& b = place("vk4_rpm2");
  host.variables().set(0x2BC, 1375);
  host.variables().set(0x2C4, 1375);
  host.update();
  host.draw();
  const render::Picture pa = renderer.draw(a), pb = renderer.draw(b);
  int differ = 0;
  for (int y = 0; y < pa.height(); ++y)
    for (int x = 0; x < pa.width(); ++x) differ += pa.pixel(x, y) != pb.pixel(x, y);
  EXPECT_EQ(differ, 0);
}

// Where a legend stands on a picture: the centre of the place, within (x0, y0) to (x1, y1),
// where the text drawn in the artwork's legend face (DejaVu Sans Bold, hinted for hard
// edges) at its size matches the picture best, as it shows on black.
std::pair<double, double> find_legend(const render::Picture& p, const char* text, double size,
                                      int x0, int y0, int x1, int y1) {
  const auto face = [size](cairo_t* c) { art::legend_font(c, size); };
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(probe);
  face(cr);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text, &e);
  cairo_destroy(cr);
  cairo_surface_destroy(probe);
  const int w = static_cast<int>(std::ceil(e.width)) + 2,
            h = static_cast<int>(std::ceil(e.height)) + 2;
  render::Picture t(w, h);
  cr = cairo_create(t.surface());
  face(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, 1 - e.x_bearing, 1 - e.y_bearing);
  cairo_show_text(cr, text);
  cairo_destroy(cr);
  cairo_surface_flush(t.surface());
  const auto grey = [](uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); };
  long best = -1;
  std::pair<double, double> at{-1, -1};
  for (int y = y0; y + h <= y1; ++y)
    for (int x = x0; x + w <= x1; ++x) {
      long sad = 0;
      for (int j = 0; j < h && (best < 0 || sad < best); ++j)
        for (int i = 0; i < w; ++i)
          sad += std::abs(grey(p.pixel(x + i, y + j)) - grey(t.pixel(i, j)));
      if (best < 0 || sad < best) best = sad, at = {x + w / 2.0, y + h / 2.0};
    }
  return at;
}

TEST_F(Render, TheFlapLegendsStandAtTheirDetents) {
  // The indicator's numbers run UP, 11, 16, 26, 40 clockwise about its pivot (84, 81), each
  // beyond its mark: toward (83, 23), (122, 34), (135, 49), (144, 99) and (108, 136), which
  // are -1.0, 39.0, 57.9, 106.7 and 156.4 degrees clockwise from 12 o'clock.
  const render::Picture dial = draw(place("vk4_flaps"), 0);
  for (const auto& [text, degrees] :
       {std::pair{"UP", -1.0}, {"11", 39.0}, {"16", 57.9}, {"26", 106.7}, {"40", 156.4}}) {
    const auto [x, y] = find_legend(dial, text, 10, 0, 0, dial.width(), dial.height());
    const double a = std::atan2(x - 84.5, 81.5 - y) * 180 / M_PI;
    EXPECT_NEAR(a, degrees, 8) << text << " found at (" << x << ", " << y << ")";
  }
  // The quadrant's flap lever has the detents UP, 11, 16, 26, DN from the top down beside its
  // slot (the lever at (337, 48), 20 wide; the heads' centres 12, 41, 70, 99 and 128 down).
  const render::Picture quadrant = draw(place("vk4_throttle"), 0);
  for (const auto& [text, row] :
       {std::pair{"UP", 60.5}, {"11", 89.5}, {"16", 118.5}, {"26", 147.5}, {"DN", 176.5}}) {
    const auto [x, y] = find_legend(quadrant, text, 10, 357, 48, 385, 190);
    EXPECT_NEAR(y, row, 4) << text << " found at (" << x << ", " << y << ")";
  }
}

// The panel as render --panel writes it to a PNG, read back.
render::Picture panel_png(host::Host& h, const host::Layout& layout, int scale, bool hotspots,
                          const host::Instance* gauge = nullptr) {
  const std::string file =
      (std::filesystem::temp_directory_path() / ("vk4-panel-" + std::to_string(getpid()) + ".png"))
          .string();
  render::write_png(h, gauge, layout, file, scale, hotspots);
  render::Picture p(cairo_image_surface_create_from_png(file.c_str()));
  std::filesystem::remove(file);
  return p;
}

TEST_F(Render, APanelEnlargedHasItsMouseAreasOutlinedWhereItsGaugesAre) {
  // The battery switch at (10, 20) of a panel drawn twice as large: its area (0, 0, 39 x
  // 48) is outlined in yellow from (20, 40), 78 x 96 pixels.
  host.place(host.load(test::module_file("vk4_battery")), {10, 20});
  host::Layout layout;
  layout.width = 120;
  layout.height = 120;
  const render::Picture p = panel_png(host, layout, 2, true);
  ASSERT_EQ(p.width(), 240);
  const auto yellow = [](uint32_t c) {
    return ((c >> 16) & 0xFF) == 255 && ((c >> 8) & 0xFF) >= 214 && ((c >> 8) & 0xFF) <= 218 &&
           (c & 0xFF) >= 23 && (c & 0xFF) <= 28;
  };
  const auto outline = [&](int x, int y) { return yellow(p.pixel(x, y)); };
  for (const auto& [x, y] : {std::pair{20, 60}, {20, 120}, {97, 120}, {60, 135}})
    EXPECT_TRUE(outline(x, y)) << "(" << x << ", " << y << ") is 0x" << std::hex << p.pixel(x, y);
  for (const auto& [x, y] : {std::pair{20, 30}, {20, 140}, {100, 120}})
    EXPECT_FALSE(outline(x, y)) << "(" << x << ", " << y << ") is outlined";
  // The gauge drawn alone (render MODULE --hotspots) is outlined from its own origin.
  const render::Picture alone = panel_png(host, layout, 2, true, host.instances().front().get());
  ASSERT_EQ(alone.width(), 80);
  for (const auto& [x, y] : {std::pair{0, 40}, {77, 40}, {40, 95}})
    EXPECT_TRUE(yellow(alone.pixel(x, y)))
        << "(" << x << ", " << y << ") is 0x" << std::hex << alone.pixel(x, y);
}

TEST(Picture, WritingAPictureLeavesNoFileOpen) {
  // A scenario or a live panel writes pictures without end: each file must be closed.
  namespace fs = std::filesystem;
#if defined(_WIN32)
  GTEST_SKIP() << "counts the open files in /proc/self/fd, which Windows has not";
#endif
  const auto open_files = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  const fs::path file =
      fs::temp_directory_path() / ("vk4-picture-" + std::to_string(getpid()) + ".png");
  render::Picture p(4, 4);
  p.write_png(file.string());
  const auto before = open_files();
  for (int i = 0; i < 5; ++i) p.write_png(file.string());
  EXPECT_EQ(open_files(), before);
  EXPECT_GT(fs::file_size(file), 0u);
  fs::remove(file);
}

TEST(Picture, APictureGivenANewOneLetsGoOfItsOld) {
  // A live panel draws pictures without end: each one replaced must be released.
  render::Picture a(2, 2);
  cairo_surface_t* old = cairo_surface_reference(a.surface());
  a = render::Picture(3, 3);
  EXPECT_EQ(cairo_surface_get_reference_count(old), 1u);
  cairo_surface_destroy(old);
  EXPECT_EQ(a.width(), 3);
}

TEST_F(Render, APlacardWithoutAColourIsThePaintedLegendsOffWhite) {
  host::Layout layout;
  layout.width = 60;
  layout.height = 30;
  host::Placard p;
  p.text = "MW";
  p.at = {5, 5};
  p.size = 16;
  layout.placards.push_back(p);
  const render::Picture picture = panel_png(host, layout, 1, false);
  // The letters' inner pixels are the colour itself (#E4E4DC); the panel, its own.
  int legend = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      legend += (picture.pixel(x, y) & 0xFFFFFF) == 0xE4E4DC;
  EXPECT_GT(legend, 20);
  EXPECT_EQ(picture.pixel(59, 29) & 0xFFFFFF, 0x202428u) << "the panel's default colour";
}

// The contact sheet draws each gauge from its own bitmaps, whatever the gauge before it, in
// a host now gone, had under the same numbers: the navigation light's background (0x100,
// NAV) and then the landing light's (0x100, LAND), each found whole on the sheet where its
// picture is opaque.
TEST(Sheet, EachGaugeIsDrawnFromItsOwnBitmaps) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vk4-sheet-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::pair<const char*, double> cells[] = {
      {"vk4_navlight", 0}, {"vk4_landlight", 0}, {"vk4_navlight", 1}};  // nav_lights
  std::ofstream(dir / "states.json") << R"({"gauges": [
      {"module": "vk4_navlight", "states": [{"state": "OFF"}]},
      {"module": "vk4_landlight", "states": [{"state": "OFF"}]},
      {"module": "vk4_navlight", "states": [{"state": "ON", "set": ["nav_lights=1"]}]}]})";
  const std::string sheet_file = (dir / "sheet.png").string();
  // The program to run: the one CTest names (a changed build's, in a mutation run) or
  // this build's.
  const char* gaugehost = std::getenv("VK4_TEST_GAUGEHOST");
  if (gaugehost == nullptr || *gaugehost == '\0') gaugehost = VK4_TEST_GAUGEHOST;
  const std::string command = std::string("\"") + gaugehost + "\" sheet \"" +
                              (dir / "states.json").string() + "\" -o \"" + sheet_file +
                              "\" --module-path \"" + test::module_dir() + "\" >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  cairo_surface_t* sheet = cairo_image_surface_create_from_png(sheet_file.c_str());
  ASSERT_EQ(cairo_surface_status(sheet), CAIRO_STATUS_SUCCESS);
  const int sw = cairo_image_surface_get_width(sheet), sh = cairo_image_surface_get_height(sheet);
  const int stride = cairo_image_surface_get_stride(sheet) / 4;
  const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(sheet));
  for (const auto& [name, on] : cells) {
    host::Host h;
    sim::Model model(h);
    host::Instance& g = h.place(h.load(test::module_file(name)));
    h.install_all();
    h.variables().set(vk4::var::nav_lights.id, on);
    h.update();
    h.draw();
    render::Renderer renderer;
    const render::Picture p = renderer.draw(g);
    bool found = false;
    for (int y = 0; y + p.height() <= sh && !found; ++y)
      for (int x = 0; x + p.width() <= sw && !found; ++x) {
        bool same = true;
        for (int j = 0; j < p.height() && same; ++j)
          for (int i = 0; i < p.width() && same; ++i) {
            const uint32_t want = p.pixel(i, j);
            same = (want >> 24) != 0xFF || (px[(y + j) * stride + x + i] | 0xFF000000) == want;
          }
        found = same;
      }
    EXPECT_TRUE(found) << name << " is not on the sheet as it draws alone";
  }
  cairo_surface_destroy(sheet);
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// Which face draws a module's font: the names modules use, any case, and the weight.
TEST(Fonts, EachNameAndWeightHasItsFace) {
  const std::tuple<const char*, int, const char*> cases[] = {
      {"Courier New", 500, "LiberationMono-Regular.ttf"},
      {"Courier New", 700, "LiberationMono-Bold.ttf"},
      {"courier new", 700, "LiberationMono-Bold.ttf"},
      {"Liberation Mono", 700, "LiberationMono-Bold.ttf"},
      {"Arial", 400, "LiberationSans-Regular.ttf"},
      {"Liberation Sans", 700, "LiberationSans-Bold.ttf"},
      {"Times New Roman", 599, "LiberationSerif-Regular.ttf"},
      {"Times New Roman", 600, "LiberationSerif-Bold.ttf"},
      {"DejaVu Sans", 700, "DejaVuSans-Bold.ttf"},
      // Unknown, as long as "Courier New": the default face, not one of the same length.
      {"Times Roman", 400, "LiberationSans-Regular.ttf"},
      {"", 700, "LiberationSans-Bold.ttf"},
  };
  for (const auto& [name, weight, file] : cases)
    EXPECT_EQ(render::font_file_name(name, weight), file) << name << " at " << weight;
}

// The fonts folder beside the program (what the Windows download ships) comes before the
// system's fonts; without one the system's file is used.
TEST(Fonts, TheFolderBesideTheProgramComesFirst) {
  const auto installed = render::find_font_file("Liberation Serif", 700);
  EXPECT_EQ(installed, "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf");
  const auto beside = host::program_dir() / "fonts";
  ASSERT_FALSE(std::filesystem::exists(beside)) << beside << " is there already";
  std::filesystem::create_directories(beside);
  std::filesystem::copy_file(installed, beside / "LiberationSerif-Regular.ttf");
  const std::string found = render::find_font_file("Times New Roman", 400);
  std::filesystem::remove_all(beside);
  EXPECT_EQ(found, host::utf8(beside / "LiberationSerif-Regular.ttf"));
}

}  // namespace
