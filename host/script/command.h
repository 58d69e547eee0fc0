// The commands of the scenario language, one type each: what a line says, read and
// checked, ready to run. A script is a list of them (host/script/scenario.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/core/host.h"

namespace script {

enum class Compare { Eq, Ne, Lt, Gt, Le, Ge, Approx };

// OP VALUE [within T]
struct Comparison {
  Compare op = Compare::Eq;
  double value = 0;
  double tolerance = 1e-6;  // for ~=
};

// Where a click goes: GAUGE X Y [BUTTON]
struct Pointer {
  std::string gauge;
  PIXPOINT point{};
  host::Button button = host::Button::Left;
};

namespace act {

struct Panel {
  std::string layout;
};
struct Load {
  std::string module;
  std::string name;  // empty: the gauge's own name
  PIXPOINT at{};
};
struct Start {
  std::string gauge;  // empty: every gauge
};
struct Unload {
  std::string module;
};
struct Reload {
  std::string module;
};
struct Service {
  std::string gauge;
  int32_t code = 0;
  uint32_t extra = 0;
};
struct Set {
  uint32_t var = 0;
  double value = 0;
};
struct SetNamed {
  std::string name;
  int32_t value = 0;
};
struct Event {
  uint32_t event = 0;
  uint32_t value = 0;
};
struct Click : Pointer {};
struct Press : Pointer {};
struct Release {};
struct Hold : Pointer {
  int repeats = 0;
  std::optional<double> seconds;  // held for simulated time instead of repeats
};
struct Update {};
struct Draw {};
struct Step {
  double seconds = 0;
  std::optional<int> frames;  // given in frames (traced so)
};
struct Render {
  std::string gauge;  // "panel": every placed gauge on the layout's panel
  std::string file;
  int scale = 1;
  bool hotspots = false;
};
struct ExpectVar {
  uint32_t var = 0;
  Comparison is;
};
struct ExpectEvents {
  std::vector<host::KeyEvent> events;  // empty: expect no events
};
// ELEMENT is 1-based in drawing order; 0 is the gauge's only element of that kind.
struct ExpectFrame {
  std::string gauge;
  int element = 0;
  int frame = 0;
};
struct ExpectNeedle {
  std::string gauge;
  int element = 0;
  bool angle = false;  // the angle in degrees, not the value routine's result
  Comparison is;
};
struct ExpectText {
  std::string gauge;
  int element = 0;
  std::string text;
};
struct ExpectNamed {
  std::string name;
  std::optional<Comparison> is;  // none: expected absent
};

}  // namespace act

using Action = std::variant<act::Panel, act::Load, act::Start, act::Unload, act::Reload,
                            act::Service, act::Set, act::SetNamed, act::Event, act::Click,
                            act::Press, act::Release, act::Hold, act::Update, act::Draw, act::Step,
                            act::Render, act::ExpectVar, act::ExpectEvents, act::ExpectFrame,
                            act::ExpectNeedle, act::ExpectText, act::ExpectNamed>;

struct Command {
  int line = 0;
  std::string_view verb;  // the command's words: "set", "set named", "expect no events", ...
  Action action;
};

}  // namespace script
