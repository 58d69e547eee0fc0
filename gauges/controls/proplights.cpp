// The propeller lights and their feathering logic. A latch per engine links the two:
// set only by the 32° light's routine, read by the 20°/18° routine and by the pre-update
// logic, which therefore see the RPM as the 32° light was last evaluated.
#include "gauges/controls/proplights.h"

#include "framework/gauge.h"

namespace {

using namespace vk4;
namespace p = proplights;

constinit int32_t port_rpm_latch = 0;
constinit int32_t stbd_rpm_latch = 0;
int32_t* const statics[] = {&port_rpm_latch, &stbd_rpm_latch};

constinit MODULE_VAR propeller_1 = module_var(p::port.propeller);
constinit MODULE_VAR port_lever = module_var(p::port.lever);
constinit MODULE_VAR stbd_lever = module_var(p::starboard.lever);
constinit MODULE_VAR condition = module_var(p::condition_flag);
constinit MODULE_VAR propeller_2 = module_var(p::starboard.propeller);
MODULE_VAR* const refreshed[] = {&propeller_1, &port_lever, &stbd_lever, &condition, &propeller_2};

// Lit above 100 RPM; otherwise the RPM unchanged (0 at rest) and the latch cleared.
template <int32_t& Latch>
double HOSTCALL light_32(ELEMENT_ICON* icon) {
  const double v = icon->source.value.d;
  if (v > p::lit_above_rpm) {
    Latch = 1;
    return 1;
  }
  Latch = 0;
  return v;
}

// Both lit while the flag reads exactly 1, the lever is below 1000 and the latch is set.
template <MODULE_VAR& Lever, int32_t& Latch>
double HOSTCALL light_20_18(ELEMENT_ICON*) {
  if (!(condition.value.d == 1)) return 0;
  if (!(Lever.value.d < p::lever_threshold)) return 0;
  if (Latch != 1) return 0;
  return 1;
}

// After the refresh, four tests in this order; every comparison is ordered, so a value
// that is not a number fails it, and a lever at exactly 1000 sends nothing.
void propeller_logic() {
  if (port_lever.value.d > p::lever_threshold)
    if (propeller_1.value.d > 0) trigger_key_event(p::port.advanced_event, 0);
  if (stbd_lever.value.d > p::lever_threshold)
    if (propeller_2.value.d > 0) trigger_key_event(p::starboard.advanced_event, 0);
  if (port_lever.value.d < p::lever_threshold)
    if (condition.value.d == 1)
      if (port_rpm_latch == 1)
        if (propeller_1.value.d < 1) trigger_key_event(p::port.idle_event, 0);
  if (stbd_lever.value.d < p::lever_threshold)
    if (condition.value.d == 1)
      if (stbd_rpm_latch == 1)
        if (propeller_2.value.d < 1) trigger_key_event(p::starboard.idle_event, 0);
}

constinit Chain elements{static_image(p::face_bitmap),
                         icon({.bitmap = p::port.light_32,
                               .frames = p::light_frames,
                               .position = p::port.at_32,
                               .source = p::port.rpm,
                               .routine = light_32<port_rpm_latch>}),
                         icon({.bitmap = p::port.light_20_18,
                               .frames = p::light_frames,
                               .position = p::port.at_20_18,
                               .routine = light_20_18<port_lever, port_rpm_latch>}),
                         icon({.bitmap = p::starboard.light_32,
                               .frames = p::light_frames,
                               .position = p::starboard.at_32,
                               .source = p::starboard.rpm,
                               .routine = light_32<stbd_rpm_latch>}),
                         icon({.bitmap = p::starboard.light_20_18,
                               .frames = p::light_frames,
                               .position = p::starboard.at_20_18,
                               .routine = light_20_18<stbd_lever, stbd_rpm_latch>})};
constinit auto mouse = mouse_table(p::size);

}  // namespace

VK4_GAUGE(vk4::proplights::name, elements, mouse, .refreshed = refreshed, .statics = statics,
          .pre_update = propeller_logic)
