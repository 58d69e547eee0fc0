// The engine instruments' faces and needles. Every scale is laid out by the needle rule
// from the gauge's own calibration rows.
#include <cmath>
#include <string>
#include <vector>

#include "art/catalogue.h"
#include "art/dial.h"
#include "gauges/engine/fuel.h"
#include "gauges/engine/fuelflow.h"
#include "gauges/engine/oil.h"
#include "gauges/engine/psi.h"
#include "gauges/engine/rpm.h"
#include "gauges/engine/tgt.h"

namespace art {
namespace {

void rpm_dial(cairo_t* cr) {
  namespace r = vk4::rpm;
  const Scale scale(r::pivot_at, r::rows);
  round_dial(cr, scale.cx(), scale.cy(), 72, 81);
  // The needle reaches 57 from the pivot: the marks end there and the numbers stand beyond.
  for (int v = 0; v <= 20; ++v) {
    const bool labelled = v % 2 == 0;
    scale.mark(cr, v, labelled ? 47 : 51, 57, labelled ? 2.4 : 1.4, white);
    if (labelled && v >= 4) scale.label(cr, v, 67, std::to_string(v), legend_size, white);
  }
  // The legend and the painted sub-dial in the one sector the needle never crosses,
  // between 20 and 0 (about 4 to 6 o'clock).
  const double gap = (scale.degrees(20) + 180.0) / 2 * M_PI / 180.0;
  const auto gx = [&](double rr) { return scale.cx() + rr * std::sin(gap); };
  const auto gy = [&](double rr) { return scale.cy() - rr * std::cos(gap); };
  text_at(cr, "RPM", gx(54), gy(54) - 4, legend_size, white);
  text_at(cr, "X100", gx(54), gy(54) + 6, legend_size, white);
  const double sx = gx(33), sy = gy(33), sr = 9;
  ring(cr, sx, sy, sr, 1.2, light_grey);
  for (int i = 0; i < 12; ++i)
    disc(cr, sx + (sr - 2.5) * std::sin(i * M_PI / 6), sy - (sr - 2.5) * std::cos(i * M_PI / 6),
         0.8, white);
  line(cr, sx, sy, sx + 5 * std::sin(M_PI / 3), sy - 5 * std::cos(M_PI / 3), 1.2, white);
  disc(cr, scale.cx(), scale.cy(), 5, needle_grey);
}

// The TGT face: hard edges, or (the ITT rendering) anti-aliased with heavier lettering.
void tgt_dial(cairo_t* cr, bool smooth) {
  namespace t = vk4::tgt;
  cairo_set_antialias(cr, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  const Scale scale(t::pivot_at, t::rows);
  round_dial(cr, scale.cx(), scale.cy(), 70, 80);
  // The needle's bar reaches 56 beyond the pivot: the marks end there, the numbers stand
  // beyond them.
  for (int v = 2; v <= 13; ++v)
    if (v != 8) scale.mark(cr, v, 47, 56, 2.2, white);
  for (int i = 71; i < 90; ++i)
    if (i != 80) scale.mark(cr, i / 10.0, 51, 56, 1.0, white);  // about every 10 degrees
  scale.mark(cr, 8, 43, 56, 2.4, white);                        // the long mark at 8
  for (int v : {3, 5, 7, 8, 9, 11})
    scale.label(cr, v, 64, std::to_string(v), legend_size, white, smooth);
  // "13" a little past its mark, into the sector the needle never crosses: at its mark the
  // needle's tip all but touches it at 1300.
  const double end = (scale.degrees(13) + 5) * M_PI / 180;
  text_at(cr, "13", scale.cx() + 64 * std::sin(end), scale.cy() - 64 * std::cos(end), legend_size,
          white, smooth);
  // The legend in the sector the needle never crosses, between 13 and 2 (upper left).
  const double gap = (scale.degrees(13) + scale.degrees(2) + 360.0) / 2 * M_PI / 180.0;
  text_at(cr, "TGT", scale.cx() + 33 * std::sin(gap), scale.cy() - 33 * std::cos(gap), 11, white,
          smooth);
  text_at(cr, "X100", scale.cx() + 33 * std::sin(gap), scale.cy() - 33 * std::cos(gap) + 11,
          legend_size, white, smooth);
  ring(cr, scale.cx(), scale.cy(), 10, 1.2, light_grey);  // inside the needle's bar, 11 out
  text_at(cr, "\u00B0C", scale.cx(), scale.cy(), legend_size, white, smooth);
}

void psi_dial(cairo_t* cr) {
  namespace p = vk4::psi;
  const Scale scale(p::pivot_at, p::rows);
  round_dial(cr, scale.cx(), scale.cy(), 73, 78);
  // The needle reaches 57 from the pivot: the marks end there and the numbers stand beyond.
  for (int v = 0; v <= 600; v += 20) {
    const bool labelled = v % 100 == 0;
    scale.mark(cr, v, labelled ? 47 : 51, 57, labelled ? 2.4 : 1.2, white);
    // In hundreds, as the RPM and TGT dials beside it: three digits at the height the panel's
    // lettering needs would not clear the needle's tip within this face.
    if (labelled)
      scale.label(cr, v, v == 0 || v == 600 ? 64 : 65, std::to_string(v / 100), legend_size, white);
  }
  // The stop bar below the 0 end, and the legend in the sector the needle never crosses,
  // between 600 and 0 (6 o'clock).
  scale.mark(cr, -20, 47, 57, 3.2, pale_yellow);
  const double gap = (scale.degrees(600) + scale.degrees(0)) / 2 * M_PI / 180.0;
  text_at(cr, "PSI", scale.cx() + 46 * std::sin(gap), scale.cy() - 46 * std::cos(gap), legend_size,
          white);
  text_at(cr, "X100", scale.cx() + 68 * std::sin(gap), scale.cy() - 68 * std::cos(gap), legend_size,
          white);
  disc(cr, scale.cx(), scale.cy(), 5, needle_grey);
}

// The oil instruments: an upright face with a round-shouldered top.
void oil_shape(cairo_t* cr, double inset) {
  const double w = vk4::oil::size.w, h = vk4::oil::size.h;
  const double top = 44 - inset / 2, bottom = 12;
  const double x0 = 1 + inset, y0 = 1 + inset, x1 = w - 1 - inset, y1 = h - 1 - inset;
  cairo_new_path(cr);
  cairo_arc(cr, x0 + top, y0 + top, top, M_PI, 1.5 * M_PI);
  cairo_arc(cr, x1 - top, y0 + top, top, 1.5 * M_PI, 2 * M_PI);
  cairo_arc(cr, x1 - bottom, y1 - bottom, bottom, 0, 0.5 * M_PI);
  cairo_arc(cr, x0 + bottom, y1 - bottom, bottom, 0.5 * M_PI, M_PI);
  cairo_close_path(cr);
}

void oil_face(cairo_t* cr, const vk4::oil::Member& m) {
  namespace o = vk4::oil;
  const double w = o::size.w, h = o::size.h;
  // Bezel: dark grey above, light grey below.
  oil_shape(cr, 0);
  cairo_save(cr);
  cairo_clip(cr);
  set(cr, dark_grey);
  cairo_rectangle(cr, 0, 0, w, h / 2);
  cairo_fill(cr);
  set(cr, light_grey);
  cairo_rectangle(cr, 0, h / 2, w, h / 2);
  cairo_fill(cr);
  cairo_restore(cr);
  oil_shape(cr, 5);
  set(cr, outline);
  cairo_fill(cr);
  oil_shape(cr, 6);
  set(cr, face_grey);
  cairo_fill(cr);

  const bool pressure = m.quantity == o::Quantity::Pressure;
  const o::Range range = o::range(m.quantity);
  // The needles reach 35 from their pivots; the marks run from there outwards (37 to 43
  // for pressure, 38 to 44 for temperature) and the numbers stand beyond them, towards
  // the middle of the face. Where the two scales' numbers for
  // a value would meet there (the middle of the range), one number serves both.
  const double r = pressure ? 40 : 38, label_r = pressure ? 51 : 50, size = legend_size;
  struct Label {
    std::string text;
    double x, y;
  };
  std::vector<Label> labels[2];
  int side_index = 0;
  for (const o::Side* side : {&m.left, &m.right}) {
    const Scale scale = side->row_count == 3
                            ? Scale(side->pivot_at, side->rows)
                            : Scale(side->pivot_at, std::array{side->rows[0], side->rows[1]});
    if (pressure) {
      scale.band(cr, 0, 5, r - 2, r + 3, band_red);
      scale.band(cr, 5, 18.5, r - 2, r + 3, band_green);
    } else {
      scale.band(cr, range.lower, range.upper, r - 0.6, r + 0.6, white);  // the thin arc
    }
    // Temperature: a mark every 10 degrees on the outside of its thin arc (marks across it
    // read as a zip), longer every 50.
    const double step = pressure ? 2 : 10, label_step = pressure ? 10 : 50;
    for (double v = range.lower; v <= range.upper + 1e-9; v += step) {
      const bool labelled = std::fmod(v - range.lower, label_step) == 0;
      if (pressure)
        scale.mark(cr, v, r - 3, r + 3, labelled ? 1.8 : 1.0, white);
      else
        scale.mark(cr, v, r, r + (labelled ? 6 : 3.5), labelled ? 1.8 : 1.0, white);
      // The two temperature arcs come closest at +50: its long marks stand unlabelled.
      if (labelled && (pressure || v != 50)) {
        std::string t = std::to_string(static_cast<int>(v));
        if (!pressure && v > 0) t = "+" + t;
        labels[side_index].push_back({t, scale.x(v, label_r), scale.y(v, label_r)});
      }
    }
    disc(cr, side->pivot_at.x, side->pivot_at.y, 4.5, needle_grey);
    ++side_index;
  }
  for (size_t i = 0; i < labels[0].size(); ++i) {
    const Label& a = labels[0][i];
    const Label& b = labels[1][i];
    if (std::abs(a.x - b.x) < 5 * size && std::abs(a.y - b.y) < 2 * size) {
      text_at(cr, a.text, (a.x + b.x) / 2, (a.y + b.y) / 2, size, white);
    } else {
      text_at(cr, a.text, a.x, a.y, size, white);
      text_at(cr, b.text, b.x, b.y, size, white);
    }
  }
  text_at(cr, m.top, w / 2, 22, 10, white);
  text_at(cr, m.bottom, w / 2, h - 22, 10, white);
  line(cr, w / 2, 7.5, w / 2, 12, 2, white);  // index marks, top and bottom centre
  line(cr, w / 2, h - 12, w / 2, h - 7.5, 2, white);
}

void fuelflow_dial(cairo_t* cr, bool legends) {
  namespace f = vk4::fuelflow;
  const Scale scale(f::pivot_at, f::rows);
  round_dial(cr, scale.cx(), scale.cy(), 108, 117);
  // The needle reaches 89 from the pivot: the marks end there and the numbers stand
  // beyond them.
  for (int i = 0; i <= 55; ++i) {
    const double v = i / 5.0;
    const bool unit = i % 5 == 0;
    scale.mark(cr, v, unit ? 78 : 83, 89, unit ? 2.6 : 1.2, white);
  }
  // Lettering 10 pixels high: the panel shows the dial at 0.7 to fit the engine columns.
  constexpr double size = 14;
  for (int v : {4, 6, 8, 10})
    scale.label(cr, v, v == 10 ? 102 : 100, std::to_string(v), size, white);
  // "0" just below its mark: the readout's widest text reaches the face's right edge at the
  // mark's own height.
  const double zero = (scale.degrees(0) + 9) * M_PI / 180;
  text_at(cr, "0", scale.cx() + 102 * std::sin(zero), scale.cy() - 102 * std::cos(zero), size,
          white);
  disc(cr, scale.cx(), scale.cy(), 25, hub_grey);
  ring(cr, scale.cx(), scale.cy(), 25, 1, outline);
  // The legends in the sector the needle never crosses, between 11 and 0: the title above
  // the readout, the readout's unit under it (it shows whole kilograms an hour), and the
  // scale's multiplier over the scale's end, away from the readout's digits.
  if (legends) {
    text_at(cr, "FUEL FLOW", scale.cx(), scale.cy() - 86, size, white);
    text_at(cr, "KG/HR", scale.cx() + 8, scale.cy() - 37, size, white);
    text_at(cr, "x100", scale.cx() - 66, scale.cy() - 68, size, white);
  }
}

void fuel_dial(cairo_t* cr) {
  namespace f = vk4::fuel;
  const Scale scale(f::centre, f::scale_rows);
  round_dial(cr, scale.cx(), scale.cy(), 72, 81);
  // The readout's widest text crosses the face's right half: no mark under it.
  const std::vector<bool> readout =
      written({f::dial_bitmap, f::readout_at, f::readout_box, readout_face}, f::size.w, f::size.h);
  const auto under_readout = [&](double v, double r) {
    const int x = static_cast<int>(scale.x(v, r)), y = static_cast<int>(scale.y(v, r));
    return x >= 0 && x < f::size.w && y >= 0 && y < f::size.h &&
           readout[static_cast<size_t>(y) * f::size.w + x];
  };
  for (int i = 0; i <= 44; ++i) {
    const double v = i / 2.0;
    const bool even = i % 4 == 0;
    const double r0 = even ? 60 : 64;
    if (under_readout(v, r0 - 2) || under_readout(v, 72)) continue;
    scale.mark(cr, v, r0, 70, even ? 2.4 : 1.2, white);
    if (even) scale.label(cr, v, 50, std::to_string(static_cast<int>(v)), legend_size, white);
  }
  text_at(cr, "FUEL", scale.cx(), 48, 11, white);
  text_at(cr, "QTY", scale.cx(), 62, 11, white);
}

}  // namespace

void add_engine(Catalogue& c) {
  for (const auto& m : vk4::rpm::members)
    c.push_back({std::string(m.name),
                 {{vk4::rpm::dial_bitmap, vk4::rpm::size, rpm_dial},
                  {vk4::rpm::needle_bitmap, vk4::rpm::needle_size,
                   [](cairo_t* cr) { bar_needle(cr, vk4::rpm::needle_size, 16, 16, true); }}},
                 {sweep(vk4::rpm::dial_bitmap, vk4::rpm::needle_bitmap, vk4::rpm::pivot_at,
                        vk4::rpm::needle_pivot, vk4::rpm::rows)}});
  for (const auto& m : vk4::tgt::members) {
    const bool smooth = m.background != 0x100;
    c.push_back({std::string(m.name),
                 {{m.background, m.size, [smooth](cairo_t* cr) { tgt_dial(cr, smooth); }},
                  {vk4::tgt::needle_bitmap, vk4::tgt::needle_size,
                   [](cairo_t* cr) {
                     bar_needle(cr, vk4::tgt::needle_size, vk4::tgt::needle_bar_from, 0, false);
                   }}},
                 {sweep(m.background, vk4::tgt::needle_bitmap, vk4::tgt::pivot_at,
                        vk4::tgt::needle_pivot, vk4::tgt::rows)}});
  }
  for (const auto& m : vk4::psi::members)
    c.push_back({std::string(m.name),
                 {{vk4::psi::dial_bitmap, vk4::psi::size, psi_dial},
                  {vk4::psi::needle_bitmap, vk4::psi::needle_size,
                   [](cairo_t* cr) { bar_needle(cr, vk4::psi::needle_size, 16, 16, true); }}},
                 {sweep(vk4::psi::dial_bitmap, vk4::psi::needle_bitmap, vk4::psi::pivot_at,
                        vk4::psi::needle_pivot, vk4::psi::rows)}});
  for (const auto& m : vk4::oil::members)
    c.push_back({std::string(m.name),
                 {{vk4::oil::face_bitmap, vk4::oil::size, [&m](cairo_t* cr) { oil_face(cr, m); }},
                  {m.left.bitmap, vk4::oil::needle_size,
                   [](cairo_t* cr) { wedge_needle(cr, vk4::oil::needle_size); }},
                  {m.right.bitmap, vk4::oil::needle_size,
                   [](cairo_t* cr) { wedge_needle(cr, vk4::oil::needle_size); }}},
                 {sweep(vk4::oil::face_bitmap, m.left.bitmap, m.left.pivot_at, m.left.pivot,
                        m.left.rows, static_cast<size_t>(m.left.row_count)),
                  sweep(vk4::oil::face_bitmap, m.right.bitmap, m.right.pivot_at, m.right.pivot,
                        m.right.rows, static_cast<size_t>(m.right.row_count))}});
  for (const auto& m : vk4::fuelflow::members) {
    const bool legends = m.readout;
    c.push_back(
        {std::string(m.name),
         {{vk4::fuelflow::dial_bitmap, vk4::fuelflow::size,
           [legends](cairo_t* cr) { fuelflow_dial(cr, legends); }},
          {vk4::fuelflow::needle_bitmap, vk4::fuelflow::needle_size,
           [](cairo_t* cr) {
             bar_needle(cr, vk4::fuelflow::needle_size, vk4::fuelflow::needle_bar_from, 0, false);
           }}},
         {sweep(vk4::fuelflow::dial_bitmap, vk4::fuelflow::needle_bitmap, vk4::fuelflow::pivot_at,
                vk4::fuelflow::needle_pivot, vk4::fuelflow::rows)}});
    if (m.readout)
      c.back().readouts.push_back({vk4::fuelflow::dial_bitmap, vk4::fuelflow::readout_at,
                                   vk4::fuelflow::readout_box, readout_face});
  }
  GaugeArt fuel{vk4::fuel::name, {{vk4::fuel::dial_bitmap, vk4::fuel::size, fuel_dial}}};
  fuel.readouts.push_back(
      {vk4::fuel::dial_bitmap, vk4::fuel::readout_at, vk4::fuel::readout_box, readout_face});
  c.push_back(std::move(fuel));
}

}  // namespace art
