// The panel runner's side of an outside feed (host/feed): which variables the feed
// supplies, its values in, its state out. The feed's thread calls these; each takes the
// panel lock (panel_runner.h).
#include <algorithm>
#include <set>

#include "host/sim/catalogue.h"
#include "host/web/panel_runner.h"

namespace web {

void PanelRunner::supply_feed() {
  std::set<uint32_t> supplied;
  for (const auto& [var, name] : feed_origins_) supplied.insert(var);
  live_.model->supply(std::move(supplied), feed_outlet_, feed_model_holds_);
}

void PanelRunner::attach_feed(std::map<uint32_t, std::string> origins,
                              std::function<void(const host::KeyEvent&)> outlet, bool model_holds) {
  std::lock_guard<std::mutex> lk(m_);
  feed_origins_ = std::move(origins);
  feed_outlet_ = std::move(outlet);
  feed_model_holds_ = model_holds;
  supply_feed();
  described_.reset();
}

void PanelRunner::feed_values(const std::vector<std::pair<uint32_t, double>>& sets) {
  std::lock_guard<std::mutex> lk(m_);
  host::Host& h = *live_.host;
  for (const auto& [var, value] : sets) h.variables().set(var, value);
  // The live panel holds while a scenario is shown; it takes the values all the same.
  if (scenario_) return;
  // The gauges' own logic keeps the host's rate (the real-time loop updates and draws them
  // all): a packet, which may come 60 times a second, only draws the gauges that show its
  // variables. With the model stopped nothing else updates them.
  if (!model_running_) {
    h.update();
    h.draw();
  } else {
    std::vector<uint32_t> ids;
    ids.reserve(sets.size());
    for (const auto& [var, value] : sets) ids.push_back(var);
    std::sort(ids.begin(), ids.end());
    h.draw_reading(ids);
  }
  publish();
}

void PanelRunner::feed_status(json status) {
  std::lock_guard<std::mutex> lk(m_);
  if (status == feed_status_) return;
  feed_status_ = std::move(status);
  feed_status_changed_ = true;
  publish();
}

json PanelRunner::describe_feed() const {
  // Which variables come from where: the page lists them.
  if (feed_origins_.empty() && !feed_outlet_) return nullptr;
  json from = json::object();
  for (const auto& [var, name] : feed_origins_)
    if (const sim::VarInfo* v = sim::find_var(var)) from[std::string(v->name)] = name;
  return {{"variables", from}, {"model", feed_model_holds_ ? "holds" : "computes the rest"}};
}

}  // namespace web
