// A gauge or a whole panel as the host has it now, written to a PNG: what `render` and
// the scenarios' render command produce.
#pragma once

#include <string>

#include "host/core/host.h"
#include "host/core/layout.h"

namespace render {

// Draws `gauge` on a transparent picture of its size, or, with no gauge, every gauge of
// the host over the layout's panel (a panel just large enough for the gauges when the
// layout gives no size), enlarged `scale` times, with the mouse areas outlined and
// labelled if `hotspots`. Throws std::runtime_error if the file cannot be written.
void write_png(host::Host& h, const host::Instance* gauge, const host::Layout& layout,
               const std::string& file, int scale, bool hotspots);

}  // namespace render
