// What a panel designer should know about where the gauges sit, found by the host itself:
// gauges over one another or off the panel, mouse areas a click cannot reach, a gauge
// bound to state no gauge on the panel publishes, a module placed twice whose instances
// share its state, a gauge shown so small that its lettering cannot be read.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/core/host.h"

namespace host {

// What the host learns about a module by running two instances of it in a host of their
// own, from a copy of its file (so that nothing is shared with any panel).
struct ModuleFacts {
  std::string name;                    // the gauge name
  Size size;                           // its picture's size
  std::vector<std::string> publishes;  // named variables it registers
  std::vector<std::string> binds;      // named variables it binds to
  bool click_changes_other = false;    // a click on one instance changed the other's picture
  bool update_sends_events = false;    // its update service sent key events (its own logic)
  // The height in pixels of its smallest capitals at scale 1, from the lettering table
  // beside its file (lettering.json, which the artwork program writes); 0 when unknown.
  int lettering = 0;
};

// Runs the module at `file` as described, its copy made in `scratch_folder` (which must
// exist). The probe's host is the current one while it runs: call it where no other
// host's gauges are running. Throws ModuleError if the module does not load.
ModuleFacts probe_module(const std::string& file, const std::string& scratch_folder);

struct PanelWarning {
  std::string kind;            // overlap, outside, covered, unbound, shared, small
  std::string text;            // one line for the designer
  std::vector<size_t> gauges;  // the instances concerned, as indexes of h.instances()
};

// The warnings for the panel `h` shows on a `width` x `height` panel. `facts` gives what a
// module's probe found (null if unknown); `publisher` names a module of the module path
// that publishes a named variable, or "" if none is known.
std::vector<PanelWarning> check_panel(
    const Host& h, int width, int height,
    const std::function<const ModuleFacts*(const Module&)>& facts,
    const std::function<std::string(const std::string& named)>& publisher);

}  // namespace host
