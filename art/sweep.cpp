/*
 * Keeps a file-local list of labels' and marks' ink boxes in device pixels, noted as they are
 * drawn and emptied by take_labels. It also builds row-major w x h masks of the pixels moving
 * things may cover: a needle over its whole calibrated travel, a part's frames at every stand, a
 * readout's text band. labels_under then names the noted labels whose box, widened by two pixels,
 * meets a mask. So labels must be drawn and taken before they are checked.
 */
#include "art/sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "art/edges.h"
#include "art/lettering.h"

namespace art {
namespace {
// Grows with every note until take_labels swaps it for an empty list.
std::vector<InkBox> noted;
}  // namespace

void note_label(cairo_t* cr, const cairo_text_extents_t& e, std::string_view text) {
  double x = 0, y = 0;
  // centred_text calls this after move_to_pixel and before cairo_show_text, so the current point
  // is the text's origin.
  cairo_get_current_point(cr, &x, &y);
  // The ink box's corners, through whatever transformation is in force.
  double xs[4] = {x + e.x_bearing, x + e.x_bearing + e.width, x + e.x_bearing,
                  x + e.x_bearing + e.width};
  double ys[4] = {y + e.y_bearing, y + e.y_bearing, y + e.y_bearing + e.height,
                  y + e.y_bearing + e.height};
  // Under a rotation the device box must span all four corners, not just two opposite ones.
  for (int i = 0; i < 4; ++i) cairo_user_to_device(cr, &xs[i], &ys[i]);
  noted.push_back({*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                   *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4), std::string(text),
                   cap_height(cr)});
}

void note_mark(cairo_t* cr, double x0, double y0, double x1, double y1, std::string_view what) {
  double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
  for (int i = 0; i < 4; ++i) cairo_user_to_device(cr, &xs[i], &ys[i]);
  noted.push_back({*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                   *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4), std::string(what),
                   -1});
}

std::vector<InkBox> take_labels() { return std::exchange(noted, {}); }

std::vector<bool> swept(const Sweep& s, cairo_surface_t* needle, int w, int h) {
  std::vector<bool> mask(static_cast<size_t>(w) * h, false);
  // With no calibration rows there is no travel, and the mask stays empty.
  if (s.stops.empty()) return mask;
  cairo_surface_flush(needle);
  const int nw = cairo_image_surface_get_width(needle), nh = cairo_image_surface_get_height(needle);
  // The needle's inked pixels, from its pivot; the bitmap points along +x.
  std::vector<std::pair<double, double>> ink;
  // A nonzero pixel is ink. Offsets are taken from pixel centres relative to the needle's pivot.
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < nw; ++x)
      if (rgb_at(needle, x, y) != 0)
        ink.push_back({x + 0.5 - s.needle_pivot.x, y + 0.5 - s.needle_pivot.y});
  // Every value from the first row's to the last's, in steps fine enough that no pixel
  // of the needle's far end is skipped.
  double lo = s.stops.front().value, hi = lo;
  for (const auto& st : s.stops) lo = std::min(lo, st.value), hi = std::max(hi, st.value);
  // 4097 values from lo to hi inclusive; for rows 0 to 100 that is a step of about 0.024.
  const int steps = 4096;
  for (int i = 0; i <= steps; ++i) {
    const double v = lo + (hi - lo) * i / steps;
    const double a = vk4::rules::needle_direction(s.stops, v) * M_PI / 180.0;
    // With a clockwise from 12 o'clock, a = 0 sends the bitmap's +x straight up, to (0, -1), and
    // its +y to (1, 0).
    const double ux = std::sin(a), uy = -std::cos(a);  // the bitmap's +x on the picture
    const double px = std::cos(a), py = std::sin(a);   // its +y
    for (const auto& [dx, dy] : ink) {
      const int x = static_cast<int>(std::floor(s.pivot_at.x + dx * ux + dy * px));
      const int y = static_cast<int>(std::floor(s.pivot_at.y + dx * uy + dy * py));
      // Ink that turns off the picture is dropped.
      if (x >= 0 && x < w && y >= 0 && y < h) mask[static_cast<size_t>(y) * w + x] = true;
    }
  }
  return mask;
}

std::vector<bool> covered(const Part& p, const std::vector<cairo_surface_t*>& frames, int w,
                          int h) {
  std::vector<bool> mask(static_cast<size_t>(w) * h, false);
  // A slider's every whole-pixel stand along its travel.
  const int steps = std::max(std::abs(p.travel.x), std::abs(p.travel.y));
  for (int k = 0; k <= steps; ++k) {
    // A part that does not slide has steps 0 and a single stand at `at`.
    const int ox = p.at.x + (steps ? p.travel.x * k / steps : 0);
    const int oy = p.at.y + (steps ? p.travel.y * k / steps : 0);
    for (cairo_surface_t* f : frames) {
      cairo_surface_flush(f);
      const int fw = cairo_image_surface_get_width(f), fh = cairo_image_surface_get_height(f);
      for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x) {
          const int px = ox + x, py = oy + y;
          if (px >= 0 && px < w && py >= 0 && py < h && rgb_at(f, x, y) != 0)
            mask[static_cast<size_t>(py) * w + px] = true;
        }
    }
  }
  return mask;
}

std::vector<bool> written(const Readout& r, int w, int h) {
  // A 1 x 1 surface serves only to measure a numeral at the host's em for this box.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  cairo_select_font_face(cr, r.font.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, vk4::rules::string_em(r.box.h));
  cairo_text_extents_t digit;
  cairo_text_extents(cr, "0", &digit);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  const double baseline = vk4::rules::string_baseline(r.at.y, r.box.h, digit.height);
  std::vector<bool> mask(static_cast<size_t>(w) * h, false);
  // The band runs from one numeral height above the baseline down to the baseline, across the
  // box's whole width, clipped to the picture.
  const int y0 = std::max(0, static_cast<int>(std::floor(baseline - digit.height)));
  const int y1 = std::min(h, static_cast<int>(std::ceil(baseline)));
  const int x0 = std::max(0, r.at.x), x1 = std::min(w, r.at.x + r.box.w);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) mask[static_cast<size_t>(y) * w + x] = true;
  return mask;
}

std::vector<std::string> labels_under(const std::vector<bool>& mask, int w, int h,
                                      const std::vector<InkBox>& labels) {
  std::vector<std::string> out;
  // Two pixels' margin all round: a label the needle's tip touches, or all but touches,
  // reads as run into.
  constexpr int margin = 2;
  for (const InkBox& b : labels) {
    const int x0 = std::max(0, static_cast<int>(std::floor(b.x0)) - margin);
    const int y0 = std::max(0, static_cast<int>(std::floor(b.y0)) - margin);
    const int x1 = std::min(w, static_cast<int>(std::ceil(b.x1)) + margin);
    const int y1 = std::min(h, static_cast<int>(std::ceil(b.y1)) + margin);
    bool under = false;
    // The search stops at the first covered pixel.
    for (int y = y0; y < y1 && !under; ++y)
      for (int x = x0; x < x1 && !under; ++x) under = mask[static_cast<size_t>(y) * w + x];
    if (under) out.push_back(b.text);
  }
  return out;
}

}  // namespace art
