// The blank autopilot button: the buttons' face, unlabelled and unlit, and nothing else.
#include "framework/gauge.h"
#include "gauges/autopilot/buttons.h"

namespace {

using namespace vk4;

constinit Chain elements{static_image(buttons::blank_background)};
constinit auto mouse = mouse_table(buttons::button_size);

}  // namespace

VK4_GAUGE(vk4::buttons::blank_name, elements, mouse)
