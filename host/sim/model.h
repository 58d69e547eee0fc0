// The systems model: answers the key events the panel sends by changing the simulator
// variables the gauges show, so that a click closes the loop to the picture, and moves a
// few values by themselves over simulated time (the engines). A table of rules and a
// handful of first-order lags, not a flight model; docs/systems-model.md tells the rules.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string_view>

#include "framework/simulator.h"
#include "host/core/host.h"

namespace sim {

// What the model does with a key event: framework/simulator.def gives each event's.
enum class Effect {
  Toggle,     // 1 if the variable reads 0, else 0
  Set,        // to a, whatever the event's value
  FromValue,  // to the event's value divided by a
  StepWrap,   // by a, wrapped into 0 to b (headings, courses)
  StepClamp,  // by a, kept within lo to hi
  Alternate,  // to a when the variable reads b, otherwise to b (the gear handle)
};

struct EventRule {
  vk4::Event event;
  Effect effect;
  vk4::Var var;
  double a = 0;
  double b = 0;
  double lo = 0, hi = 0;          // StepClamp's limits
  std::string_view role() const;  // the event's, from the catalogue
};

std::span<const EventRule> event_rules();
const EventRule* find_rule(uint32_t event);

// The host's rate: updates and draws per second of simulated time.
inline constexpr int host_rate = 18;

class Model {
 public:
  // Declares the catalogue's variables in the host and answers its key events from now
  // on, for as long as the model lives.
  explicit Model(host::Host& host);
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  void answer(const host::KeyEvent& e);
  // Variables an outside feed supplies: the model leaves them alone (it neither answers
  // their events nor moves them), and every key event also goes to `outlet` (the feed's
  // way back to the simulator). With `holds`, the model moves nothing by itself either.
  void supply(std::set<uint32_t> supplied, std::function<void(const host::KeyEvent&)> outlet,
              bool holds);
  // Moves the engines on by dt seconds.
  void advance(double dt);
  // Simulated time at the host rate: each frame the model and the mouse repeats move on,
  // then every gauge is updated and drawn. Returns the number of frames run.
  int step(double seconds);

 private:
  struct Engine {
    double cranking = 0;  // seconds the starter has been engaged
  };
  void advance_engine(int i, double dt);
  void put(vk4::Var v, double value);  // unless a feed supplies it
  host::Host& host_;
  std::set<uint32_t> supplied_;
  std::function<void(const host::KeyEvent&)> outlet_;
  bool holds_ = false;
  Engine engines_[2];
  double pending_ = 0;
};

}  // namespace sim
