#include "host/sim/model.h"

#include <algorithm>
#include <cmath>

#include "host/sim/catalogue.h"

namespace sim {
namespace {

using E = Effect;
namespace var = vk4::var;
namespace event = vk4::event;

// Each event's effect, as the list of events gives it.
#define TOGGLE(v) E::Toggle, var::v
#define SET(v, to) E::Set, var::v, to
#define FROM_VALUE(v, per) E::FromValue, var::v, per
#define STEP_WRAP(v, by, period) E::StepWrap, var::v, by, period
#define STEP_CLAMP(v, by, lo, hi) E::StepClamp, var::v, by, 0, lo, hi
#define ALTERNATE(v, a, b) E::Alternate, var::v, a, b
constexpr EventRule rules[] = {
#define VK4_EVENT(name, number, effect, what) {event::name, effect},
#include "framework/simulator.def"
};
#undef TOGGLE
#undef SET
#undef FROM_VALUE
#undef STEP_WRAP
#undef STEP_CLAMP
#undef ALTERNATE

// Per engine: the variables the model moves.
struct EngineVars {
  vk4::Var rpm, tgt, psi, oil_pressure, oil_temperature, fuel_flow, starter, hp_cock, lever;
};
constexpr EngineVars engine_vars[2] = {
    {.rpm = var::engine_1_rpm,
     .tgt = var::engine_1_tgt,
     .psi = var::engine_1_psi,
     .oil_pressure = var::engine_1_oil_pressure,
     .oil_temperature = var::engine_1_oil_temperature,
     .fuel_flow = var::engine_1_fuel_flow,
     .starter = var::engine_1_starter,
     .hp_cock = var::engine_1_hp_cock,
     .lever = var::engine_1_rpm_lever},
    {.rpm = var::engine_2_rpm,
     .tgt = var::engine_2_tgt,
     .psi = var::engine_2_psi,
     .oil_pressure = var::engine_2_oil_pressure,
     .oil_temperature = var::engine_2_oil_temperature,
     .fuel_flow = var::engine_2_fuel_flow,
     .starter = var::engine_2_starter,
     .hp_cock = var::engine_2_hp_cock,
     .lever = var::engine_2_rpm_lever},
};

// Engine figures: speeds in RPM, temperatures in degrees Celsius.
constexpr double cranking_rpm = 550;   // what the starter alone reaches
constexpr double light_off_rpm = 450;  // with the H.P. cock open, fuel lights here
constexpr double idle_rpm = 1100;      // running, R.P.M. lever at IDLING
constexpr double max_rpm = 2000;       // running, R.P.M. lever at MAX
constexpr double starter_release_rpm = 900;
constexpr double starter_limit_s = 40;  // the starter drops out after this
constexpr double ambient_c = 15;

double rankine(double celsius) { return celsius * 1.8 + 491.67; }
double celsius(double rankine) { return (rankine - 491.67) / 1.8; }

// First-order lag toward a target with time constant tau (a backward-Euler step: plain
// arithmetic, so that both targets compute the same values to the last bit).
double lag(double value, double target, double tau, double dt) {
  if (!std::isfinite(value)) return target;
  return value + (target - value) * (dt / (tau + dt));
}

}  // namespace

std::string_view EventRule::role() const {
  const EventInfo* e = find_event(event.id);
  return e != nullptr ? e->role : std::string_view();
}

std::span<const EventRule> event_rules() { return rules; }

const EventRule* find_rule(uint32_t event) {
  for (const EventRule& r : rules)
    if (r.event.id == event) return &r;
  return nullptr;
}

Model::Model(host::Host& host) : host_(host) {
  for (const VarInfo& v : catalogue()) host_.variables().declare(v.id, v.type, v.initial);
  host_.on_key_event = [this](const host::KeyEvent& e) { answer(e); };
}

Model::~Model() { host_.on_key_event = nullptr; }

void Model::supply(std::set<uint32_t> supplied, std::function<void(const host::KeyEvent&)> outlet,
                   bool holds) {
  supplied_ = std::move(supplied);
  outlet_ = std::move(outlet);
  holds_ = holds;
}

void Model::put(vk4::Var v, double value) {
  if (!supplied_.contains(v.id)) host_.variables().set(v, value);
}

void Model::answer(const host::KeyEvent& e) {
  if (outlet_) outlet_(e);
  const EventRule* r = find_rule(e.id);
  // What the simulator computes, it answers: the picture follows what it reports.
  if (r == nullptr || supplied_.contains(r->var.id)) return;
  host::Variables& v = host_.variables();
  const double now = v.get(r->var);
  switch (r->effect) {
    case Effect::Toggle:
      v.set(r->var, now == 0 ? 1 : 0);
      break;
    case Effect::Set:
      v.set(r->var, r->a);
      break;
    case Effect::FromValue:
      v.set(r->var, e.value / r->a);
      break;
    case Effect::StepWrap: {
      const double stepped = std::fmod(std::round(std::isfinite(now) ? now : 0) + r->a, r->b);
      v.set(r->var, stepped < 0 ? stepped + r->b : stepped);
      break;
    }
    case Effect::StepClamp:
      v.set(r->var, std::clamp((std::isfinite(now) ? now : r->lo) + r->a, r->lo, r->hi));
      break;
    case Effect::Alternate:
      v.set(r->var, now == r->b ? r->a : r->b);
      break;
  }
}

void Model::advance_engine(int i, double dt) {
  const EngineVars& ev = engine_vars[i];
  Engine& en = engines_[i];
  host::Variables& v = host_.variables();
  const double rpm = std::isfinite(v.get(ev.rpm)) ? v.get(ev.rpm) : 0;
  const bool starter = v.get(ev.starter) == 1;
  const bool fuel = v.get(ev.hp_cock) > 0;

  // An engine burns while its H.P. cock is open and it turns fast enough to keep alight.
  const bool lit = fuel && rpm > light_off_rpm;
  if (starter) {
    en.cranking += dt;
    if ((lit && rpm > starter_release_rpm) || en.cranking > starter_limit_s) {
      put(ev.starter, 0);
      en.cranking = 0;
    }
  } else {
    en.cranking = 0;
  }

  const double lever = std::clamp(v.get(ev.lever) / 16383.0, 0.0, 1.0);
  double target = 0, tau = 4;
  if (lit) {
    target = idle_rpm + (max_rpm - idle_rpm) * (std::isfinite(lever) ? lever : 0);
    tau = 3;
  } else if (starter) {
    target = cranking_rpm;
    tau = 2;
  }
  const double new_rpm = lag(rpm, target, tau, dt);
  put(ev.rpm, new_rpm < 0.5 && target == 0 ? 0 : new_rpm);

  // What follows engine speed.
  const double tgt_c = lit ? 380 + 0.22 * new_rpm : ambient_c + 0.02 * new_rpm;
  put(ev.tgt, rankine(lag(celsius(v.get(ev.tgt)), tgt_c, 4, dt)));
  const double oil_psi = std::min(40.0, 35 * new_rpm / max_rpm);
  put(ev.oil_pressure, lag(v.get(ev.oil_pressure) / 1638, oil_psi, 1.5, dt) * 1638);
  const double oil_c = lit ? 45 + 0.02 * new_rpm : ambient_c;
  put(ev.oil_temperature, rankine(lag(celsius(v.get(ev.oil_temperature)), oil_c, 30, dt)));
  const double flow = lit ? 250 + 0.65 * new_rpm : 0;
  put(ev.fuel_flow, lag(v.get(ev.fuel_flow), flow, 1, dt));
  const double psi = lit ? 0.2 + 0.7 * std::max(0.0, new_rpm - idle_rpm) / (max_rpm - idle_rpm) : 0;
  put(ev.psi, lag(v.get(ev.psi), psi, 2, dt));
}

void Model::advance(double dt) {
  if (!(dt > 0) || holds_) return;
  for (int i = 0; i < 2; ++i) advance_engine(i, dt);
}

int Model::step(double seconds) {
  // Whole frames only; a remainder carries over to the next step.
  pending_ += std::max(0.0, seconds);
  const double frame = 1.0 / host_rate;
  int frames = 0;
  while (pending_ + 1e-9 >= frame) {
    pending_ -= frame;
    advance(frame);
    host_.advance(frame);
    host_.update();
    host_.draw();
    ++frames;
  }
  return frames;
}

}  // namespace sim
