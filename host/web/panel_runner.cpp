#include "host/web/panel_runner.h"

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "host/core/labels.h"
#include "host/core/names.h"
#include "host/core/paths.h"
#include "host/render/panel_renderer.h"
#include "host/script/trace.h"
#include "host/sim/catalogue.h"
#include "host/web/gauge_view.h"

namespace fs = std::filesystem;

namespace web {
namespace {

constexpr size_t log_length = 500;
constexpr double frame_seconds = 1.0 / sim::host_rate;

// Two doubles the same for the page: both NaN, or equal.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

json number(double v) { return script::Trace::number(v); }

}  // namespace

PanelRunner::PanelRunner(host::Layout layout, std::vector<std::string> module_path,
                         std::string instance, Broadcaster& out)
    : module_path_(std::move(module_path)),
      instance_(std::move(instance)),
      out_(out),
      layout_(std::move(layout)) {
  draw_backdrop();
  build_live();
}

PanelRunner::~PanelRunner() { stop(); }

void PanelRunner::draw_backdrop() {
  // The panel under the gauges changes only when an edit changes its size or colour.
  render::Picture backdrop(layout_.width, layout_.height);
  cairo_t* cr = cairo_create(backdrop.surface());
  renderer_.draw_backdrop(cr, layout_);
  cairo_destroy(cr);
  backdrop_ = base64(render::png_bytes(backdrop.surface()));
}

void PanelRunner::build_live() {
  // A new host replaces the old one whole; the renderer forgets the old modules first.
  if (live_.host)
    for (const auto& m : live_.host->modules()) renderer_.forget(*m);
  live_.model.reset();
  live_.host = std::make_unique<host::Host>();
  live_.model = std::make_unique<sim::Model>(*live_.host);
  supply_feed();
  host::place_layout(*live_.host, layout_, module_path_);
  live_.host->install_all();
  live_.host->update();
  live_.host->draw();
  holder_ = 0;
  others_.clear();
  ++bitmaps_version_;
  show(live_);
}

void PanelRunner::show(Panel& p) {
  if (&p != shown_panel_) ++bitmaps_version_;
  shown_panel_ = &p;
  p.shown.clear();
  p.events_seen = 0;
  ++panel_version_;
  described_.reset();
  labels_.clear();
  vars_sent_.clear();
}

void PanelRunner::start() {
  if (running_.exchange(true)) return;
  out_.set_running(true);
  loop_thread_ = std::thread([this] { loop(); });
}

void PanelRunner::stop() {
  running_ = false;
  out_.set_running(false);
  if (loop_thread_.joinable()) loop_thread_.join();
}

void PanelRunner::loop() {
  // Deadline pacing: each frame starts one frame after the last one started, whatever
  // the frame's own work took.
  auto next = std::chrono::steady_clock::now();
  while (running_) {
    next += std::chrono::microseconds(static_cast<int64_t>(frame_seconds * 1e6));
    {
      std::lock_guard<std::mutex> lk(m_);
      if (live_.host->holding() && std::chrono::steady_clock::now() - held_since_ > longest_press_)
        release_held();
      if (!scenario_ && model_running_) {
        live_.model->step(frame_seconds);
        publish();
      }
    }
    std::this_thread::sleep_until(next);
    if (std::chrono::steady_clock::now() > next + std::chrono::seconds(1))
      next = std::chrono::steady_clock::now();
  }
}

json PanelRunner::describe() {
  // Made once for each panel shown and each layout: the areas' labels come from clicking
  // copies of the modules, far too slow for every request.
  if (!described_) described_ = describe_afresh();
  return *described_;
}

bool PanelRunner::label_one() {
  if (described_) return false;
  const Panel& p = shown();
  for (const auto& g : p.host->instances())
    if (!labels_.contains(g.get())) {
      labels_[g.get()] = host::hotspot_labels(*p.host, *g);
      return true;
    }
  return false;
}

json PanelRunner::describe_afresh() {
  Panel& p = shown();
  while (label_one()) {
  }
  fonts_.clear();
  json gauges = json::array();
  for (const auto& g : p.host->instances())
    gauges.push_back(describe_gauge(*p.host, *g, labels_[g.get()], renderer_, fonts_));
  json fonts = json::array();
  for (size_t i = 0; i < fonts_.size(); ++i) fonts.push_back("/api/font/" + std::to_string(i));
  return {{"instance", instance_},
          {"panel", panel_version_},
          {"bitmaps", bitmaps_version_},
          {"edit", nullptr},
          {"size", {layout_.width, layout_.height}},
          {"colour", colour_text(layout_.colour)},
          {"backdrop", backdrop_},
          {"gauges", gauges},
          {"fonts", fonts},
          {"rate", sim::host_rate},
          {"feed", describe_feed()}};
}

std::optional<std::string> PanelRunner::bitmap_png(size_t module, int32_t id, bool transparent) {
  std::lock_guard<std::mutex> lk(m_);
  const Panel& p = shown();
  if (module >= p.host->modules().size()) return std::nullopt;
  cairo_surface_t* s = renderer_.bitmap(*p.host->modules()[module], id, transparent);
  if (s == nullptr) return std::nullopt;
  return render::png_bytes(s);
}

std::optional<std::string> PanelRunner::font_path(size_t index) {
  std::lock_guard<std::mutex> lk(m_);
  if (index >= fonts_.size() || fonts_[index].empty()) return std::nullopt;
  return fonts_[index];
}

json PanelRunner::event_json(const Logged& l) {
  const sim::EventRule* rule = sim::find_rule(l.event.id);
  return {{"seq", l.seq},
          {"event", host::hex(l.event.id)},
          {"value", l.event.value},
          {"role", rule != nullptr ? std::string(rule->role()) : "not answered by the model"},
          {"time", std::round(l.at * 1000) / 1000}};
}

std::string PanelRunner::snapshot(uint64_t& seq) {
  std::lock_guard<std::mutex> lk(m_);
  Panel& p = shown();
  json gauges = json::array();
  const auto& instances = p.host->instances();
  for (size_t i = 0; i < instances.size(); ++i)
    gauges.push_back({i, element_states(*instances[i], renderer_)});
  json vars = json::object();
  for (const sim::VarInfo& v : sim::catalogue())
    vars[std::string(v.name)] = number(p.host->variables().get(v.id));
  json events = json::array();
  for (const Logged& l : log_) events.push_back(event_json(l));
  // Messages are posted with this lock held: none can come between this seq and the states.
  seq = out_.seq();
  return wire({{"seq", seq},
               {"snapshot", true},
               {"instance", instance_},
               {"panel", panel_version_},
               {"gauges", gauges},
               {"vars", vars},
               {"events", events},
               {"scenario", progress_},
               {"model", model_running_},
               {"feed", feed_status_}});
}

// The key events the shown host sent since the last message, logged.
json PanelRunner::new_events(Panel& p) {
  json events = json::array();
  const auto& list = p.host->events();
  for (size_t i = p.events_seen; i < list.size(); ++i) {
    log_.push_back({++event_seq_, list[i], p.host->now()});
    events.push_back(event_json(log_.back()));
    if (log_.size() > log_length) log_.pop_front();
  }
  p.events_seen = list.size();
  // The host's own list is emptied, except in a scenario, which reads it for its expectations.
  if (!scenario_) {
    p.host->clear_events();
    p.events_seen = 0;
  }
  return events;
}

// The variables whose values changed since they were last sent.
json PanelRunner::changed_vars(Panel& p) {
  json vars = json::object();
  const auto all = sim::catalogue();
  if (vars_sent_.size() != all.size()) vars_sent_.assign(all.size(), std::nullopt);
  for (size_t i = 0; i < all.size(); ++i) {
    const double value = p.host->variables().get(all[i].id);
    if (vars_sent_[i] && same(*vars_sent_[i], value)) continue;
    vars_sent_[i] = value;
    vars[std::string(all[i].name)] = number(value);
  }
  return vars;
}

void PanelRunner::publish() {
  Panel& p = shown();
  const auto& instances = p.host->instances();
  // A scenario's command that placed gauges: the page fetches the panel again.
  if (scenario_ && p.shown.size() != instances.size()) ++panel_version_;
  json gauges = json::array();
  if (p.shown.size() != instances.size()) {
    p.shown.assign(instances.size(), 0);
    p.looked_at.assign(instances.size(), 0);
  }
  for (size_t i = 0; i < instances.size(); ++i) {
    // One not drawn since its digest was last taken is as it was.
    if (p.looked_at[i] == instances[i]->last_draw()) continue;
    p.looked_at[i] = instances[i]->last_draw();
    // Only a gauge whose states changed is described again (0 stands for never sent).
    const uint64_t digest = render::state_digest(*instances[i]) | 1;
    if (digest == p.shown[i]) continue;
    p.shown[i] = digest;
    gauges.push_back({i, element_states(*instances[i], renderer_)});
  }
  json events = new_events(p);
  json vars = changed_vars(p);
  if (gauges.empty() && events.empty() && vars.empty() && !progress_changed_ &&
      !feed_status_changed_)
    return;
  json m = {{"seq", nullptr}, {"panel", panel_version_}};  // the broadcaster numbers it
  if (!gauges.empty()) m["gauges"] = std::move(gauges);
  if (!events.empty()) m["events"] = std::move(events);
  if (!vars.empty()) m["vars"] = std::move(vars);
  if (progress_changed_) {
    m["scenario"] = progress_;
    m["model"] = model_running_;
    progress_changed_ = false;
  }
  if (feed_status_changed_) {
    m["feed"] = feed_status_;
    feed_status_changed_ = false;
  }
  out_.post(std::move(m));
}

host::Instance* PanelRunner::gauge_at(int x, int y, PIXPOINT& local) {
  // The topmost gauge whose picture holds the point: the last one drawn there.
  const auto& instances = shown().host->instances();
  for (size_t i = instances.size(); i-- > 0;) {
    host::Instance& g = *instances[i];
    if (const auto p = g.local_point(x, y)) {
      local = *p;
      return &g;
    }
  }
  return nullptr;
}

void PanelRunner::release_held() {
  // A release calls no handler: the held area only stops repeating.
  live_.host->release();
  holder_ = 0;
}

void PanelRunner::let_go(uint64_t presser) {
  std::lock_guard<std::mutex> lk(m_);
  if (!live_.host->holding() || holder_ != presser) return;
  release_held();
}

json PanelRunner::press(const MouseRequest& r, uint64_t presser) {
  std::lock_guard<std::mutex> lk(m_);
  if (scenario_) throw BadRequest(409, "a scenario is running: stop it to use the panel");
  host::Host& h = *live_.host;
  if (!r.down) {
    release_held();
    return {{"released", true}};
  }
  PIXPOINT local{};
  host::Instance* g = gauge_at(r.x, r.y, local);
  if (g == nullptr) {
    release_held();
    return {{"gauge", nullptr}, {"handled", false}};
  }
  const bool handled = h.press(*g, local, r.button);
  holder_ = presser;
  held_since_ = std::chrono::steady_clock::now();
  // The click's result at once, not at the next frame.
  h.update();
  h.draw();
  publish();
  return {{"gauge", g->name()},
          {"x", local.x},
          {"y", local.y},
          {"handled", handled},
          {"seq", published()}};
}

json PanelRunner::set_variables(const VariableSets& r) {
  std::lock_guard<std::mutex> lk(m_);
  if (scenario_) throw BadRequest(409, "a scenario is running: stop it to use the panel");
  host::Host& h = *live_.host;
  std::set<uint32_t> added;
  for (auto [var, value] : r.sets)
    if (sim::find_var(var) == nullptr && !others_.contains(var)) added.insert(var);
  if (others_.size() + added.size() > max_other_variables)
    throw BadRequest(409, "the panel keeps at most " + std::to_string(max_other_variables) +
                              " variables beyond the simulator's list; nothing was set");
  others_.merge(added);
  for (auto [var, value] : r.sets) h.variables().set(var, value);
  h.update();
  h.draw();
  publish();
  if (r.list) return {{"set", r.sets.size()}, {"seq", published()}};
  return {{"var", host::hex(r.sets[0].first)},
          {"value", number(h.variables().get(r.sets[0].first))},
          {"seq", published()}};
}

json PanelRunner::set_model(bool running) {
  std::lock_guard<std::mutex> lk(m_);
  model_running_ = running;
  progress_changed_ = true;
  publish();
  return {{"running", model_running_}, {"seq", published()}};
}

json PanelRunner::reset() {
  std::lock_guard<std::mutex> lk(m_);
  if (scenario_) throw BadRequest(409, "a scenario is running: stop it first");
  build_live();
  publish();
  return {{"panel", panel_version_}, {"seq", published()}};
}

void PanelRunner::set_layout(host::Layout layout) {
  const bool backdrop = layout.width != layout_.width || layout.height != layout_.height ||
                        layout.colour != layout_.colour;
  layout_ = std::move(layout);
  described_.reset();
  labels_.clear();
  if (backdrop) draw_backdrop();
}

void PanelRunner::rebuild(host::Layout layout) {
  layout_ = std::move(layout);
  draw_backdrop();
  build_live();
}

PanelRunner::Panel& PanelRunner::begin_scenario(const std::string& copies) {
  scenario_ = std::make_unique<Panel>();
  scenario_->host = std::make_unique<host::Host>();
  // A module's state is per loaded file: the scenario's host loads copies of its own,
  // so that it shares nothing with the live panel.
  std::error_code ec;
  fs::remove_all(host::file_path(copies), ec);
  fs::create_directories(host::file_path(copies));
  scenario_->host->load_copies_in(copies);
  scenario_->model = std::make_unique<sim::Model>(*scenario_->host);
  show(*scenario_);
  return *scenario_;
}

void PanelRunner::end_scenario() {
  for (const auto& m : scenario_->host->modules()) renderer_.forget(*m);
  scenario_.reset();
  show(live_);
}

void PanelRunner::report(json progress) {
  progress_ = std::move(progress);
  progress_changed_ = true;
}

}  // namespace web
