// A heading or course knob. Step size, limits and wrap-around are the host's.
#include "gauges/navigation/knobs.h"

#include "framework/gauge.h"

namespace {

using namespace vk4;
// This build's row, picked by its gauge name, sets the background, both events, the click flags
// and whether the face is drawn.
constexpr const knobs::Member& M = member(knobs::members, VK4_GAUGE_NAME);

// The course passes unchanged: the face rows make 0 to 360 one clockwise turn, so 90 degrees turns
// the face a quarter.
double HOSTCALL course(ELEMENT_NEEDLE* n) { return n->source.value.d; }

constinit auto rows = calibration(knobs::face_rows);
// Only vk4_course1_knob has face set; the other knobs draw the background alone.
constinit Chain elements{static_image(M.background),
                         only_if(M.face, needle({.bitmap = knobs::face_bitmap,
                                                 .pivot_at = knobs::face_pivot_at,
                                                 .pivot = knobs::face_pivot,
                                                 .source = knobs::face_source,
                                                 .routine = course},
                                                rows))};
// The left half sends the down event and the right half the up event; both halves share M.flags.
constinit auto mouse = mouse_table(
    knobs::size,
    std::array{MouseArea{knobs::left_half, CURSOR_DOWN_ARROW, M.flags, send_event<M.down_event>},
               MouseArea{knobs::right_half, CURSOR_UP_ARROW, M.flags, send_event<M.up_event>}});

}  // namespace

VK4_GAUGE(M.name, elements, mouse)
