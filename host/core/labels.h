// Labels for the mouse areas of a gauge on a panel: what a click on each area sends.
#pragma once

#include <string>
#include <vector>

#include "host/core/host.h"

namespace host {

// Finds out what each child area's handler of G sends by clicking it in a private copy of
// its module, in a host of its own with the panel's variables and with copies of the
// modules that publish named variables on the panel (placed in the panel's order), so that
// a gauge bound to another's state is labelled as it acts on the panel, and the gauges
// shown keep their state. Labels read "0x102C1", "0x1017F=16384", "0x1010F 0x1011B
// 0x10116", or "no event" for a handler that sends nothing; a repeating area ends in "+".
std::vector<std::string> hotspot_labels(const Host& panel, const Instance& g);
// The start of the names of the folders it copies modules into, in the temporary folder
// (see leftovers.h), while it runs.
inline constexpr char probe_prefix[] = "gaugehost-probe-";

}  // namespace host
