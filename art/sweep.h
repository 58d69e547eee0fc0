// Where the needles travel. A label under a needle's path cannot be read when the needle
// rests on it or passes over it, so the artwork program knows, for every needle, the
// pixels its bitmap covers over its whole travel (from the gauge's own calibration rows,
// pivot and the needle as drawn), and refuses a label whose ink lies there.
#pragma once

#include <cairo.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "framework/drawing_rules.h"
#include "framework/types.h"

namespace art {

// A needle turning over one of its gauge's pictures.
struct Sweep {
  int32_t background;  // the picture it turns over
  int32_t needle;      // its bitmap
  PIXPOINT pivot_at;   // on the background
  PIXPOINT needle_pivot;
  std::vector<vk4::rules::NeedleStop> stops;  // the calibration rows in use
};

template <size_t N>
Sweep sweep(int32_t background, int32_t needle, PIXPOINT pivot_at, PIXPOINT needle_pivot,
            const std::array<vk4::CalibrationPoint, N>& rows, size_t used = N) {
  Sweep s{background, needle, pivot_at, needle_pivot, {}};
  for (size_t i = 0; i < used; ++i)
    s.stops.push_back(
        {vk4::rules::direction(pivot_at.x, pivot_at.y, rows[i].x, rows[i].y), rows[i].value});
  return s;
}

// A moving part that is not a needle: an icon whose frames are drawn at one place over
// one of its gauge's pictures (a lever, a knob, a button). What any of its frames covers is
// covered some of the time.
struct Part {
  int32_t background;
  std::vector<int32_t> frames;  // the icon's bitmaps, frame 0 first
  PIXPOINT at;                  // where the icon's top-left corner sits on the background
  PIXPOINT travel = {0, 0};     // a slider: it stands anywhere from `at` to `at` + travel
};

// The pixels of a picture of size w x h that any of the part's frames (flattened RGB24
// bitmaps, black transparent) covers.
std::vector<bool> covered(const Part& p, const std::vector<cairo_surface_t*>& frames, int w, int h);

// A string element over one of its gauge's pictures: the text changes with its value, and
// the widest text its box can hold may stand anywhere the host would draw it.
struct Readout {
  int32_t background;
  PIXPOINT at;       // the box's top-left corner on the background
  vk4::Size box;     // the string element's box
  std::string font;  // the face that draws it ("Liberation Mono" for "Courier New")
};

// The pixels of a picture of size w x h that the readout's text may cover: the whole width
// of its box, over the height of a numeral at the size the host draws it.
std::vector<bool> written(const Readout& r, int w, int h);

// A label's ink, in the picture's pixels.
struct InkBox {
  double x0, y0, x1, y1;
  std::string text;
  int cap = 0;  // the height of its capitals, in pixels; -1 for a mark that is not lettering
};

// Notes the ink box of text about to be drawn at the current point (the legend helpers
// call it); take_labels() hands over what was noted since the last call.
void note_label(cairo_t* cr, const cairo_text_extents_t& e, std::string_view text);
// Notes a painted mark that must stay in view as a label must (an arrow, an index), by its
// box in user space; it is not lettering, so it has no capitals to measure.
void note_mark(cairo_t* cr, double x0, double y0, double x1, double y1, std::string_view what);
std::vector<InkBox> take_labels();

// The pixels of a picture of size w x h that the needle (a flattened RGB24 bitmap, black
// transparent) covers anywhere on its travel.
std::vector<bool> swept(const Sweep& s, cairo_surface_t* needle, int w, int h);

// The labels with ink in the swept pixels or touching them.
std::vector<std::string> labels_under(const std::vector<bool>& mask, int w, int h,
                                      const std::vector<InkBox>& labels);

}  // namespace art
