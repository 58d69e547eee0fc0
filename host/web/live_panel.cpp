#include "host/web/live_panel.h"

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>

#include "host/core/labels.h"
#include "host/core/names.h"
#include "host/render/panel_renderer.h"
#include "host/script/scenario.h"
#include "host/sim/catalogue.h"

namespace fs = std::filesystem;

namespace web {
namespace {

constexpr size_t log_length = 500;
constexpr double frame_seconds = 1.0 / sim::host_rate;

std::string base64(const std::string& in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const uint32_t v = (static_cast<uint8_t>(in[i]) << 16) |
                       (static_cast<uint8_t>(in[i + 1]) << 8) | static_cast<uint8_t>(in[i + 2]);
    out += t[v >> 18];
    out += t[(v >> 12) & 63];
    out += t[(v >> 6) & 63];
    out += t[v & 63];
  }
  if (i < in.size()) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<uint8_t>(in[i + 1]) << 8;
    out += t[v >> 18];
    out += t[(v >> 12) & 63];
    out += i + 1 < in.size() ? t[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string png_of(const render::Picture& p) { return base64(render::png_bytes(p.surface())); }

std::string colour_text(uint32_t c) {
  char b[8];
  std::snprintf(b, sizeof b, "#%06X", c & 0xFFFFFF);
  return b;
}

// Two doubles the same for the page: both NaN, or equal.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

json number(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return v;
}

// The browser's cursor for a mouse area's: the page shows what the panel would.
const char* css_cursor(int32_t cursor) {
  switch (cursor) {
    case CURSOR_HAND:
      return "pointer";
    case CURSOR_UP_ARROW:
      return "n-resize";
    case CURSOR_DOWN_ARROW:
      return "s-resize";
    default:
      return "default";
  }
}

}  // namespace

fs::path LivePanel::scenario_copies() const { return scratch() / "modules"; }

fs::path LivePanel::scratch() const {
  return fs::temp_directory_path() / ("gaugehost-serve-" + instance_);
}

LivePanel::LivePanel(PanelOptions o) : o_(std::move(o)) {
  if (o_.editable)
    load_for_editing();
  else
    layout_ = host::read_layout(o_.layout);
  std::error_code ec;
  if (!o_.scenarios.empty() && !fs::is_directory(o_.scenarios, ec))
    throw std::runtime_error("serve: the scenarios' folder " + o_.scenarios + " is not a folder");
  std::random_device rd;
  char id[24];
  std::snprintf(id, sizeof id, "%08x%08x", rd(), rd());
  instance_ = id;
  draw_backdrop();
  build_live();
}

void LivePanel::draw_backdrop() {
  // The panel under the gauges changes only when an edit changes its size or colour.
  render::Picture backdrop(layout_.width, layout_.height);
  cairo_t* cr = cairo_create(backdrop.surface());
  renderer_.draw_backdrop(cr, layout_);
  cairo_destroy(cr);
  backdrop_ = png_of(backdrop);
}

LivePanel::~LivePanel() {
  stop();
  std::error_code ec;
  fs::remove_all(scratch(), ec);
}

void LivePanel::build_live() {
  // A new host replaces the old one whole; the renderer forgets the old modules first.
  if (live_.host)
    for (const auto& m : live_.host->modules()) renderer_.forget(*m);
  live_.model.reset();
  live_.host = std::make_unique<host::Host>();
  live_.model = std::make_unique<sim::Model>(*live_.host);
  host::place_layout(*live_.host, layout_, o_.module_path);
  live_.host->install_all();
  live_.host->update();
  live_.host->draw();
  ++bitmaps_version_;
  show(live_);
}

void LivePanel::show(Panel& p) {
  if (&p != shown_panel_) ++bitmaps_version_;
  shown_panel_ = &p;
  p.shown.clear();
  p.events_seen = 0;
  ++panel_version_;
  vars_sent_.clear();
}

void LivePanel::start() {
  if (running_.exchange(true)) return;
  loop_thread_ = std::thread([this] { loop(); });
}

void LivePanel::stop() {
  stop_scenario_ = true;
  running_ = false;
  changed_.notify_all();
  if (loop_thread_.joinable()) loop_thread_.join();
  // A scenario ends at its next command or frame, also on a panel never started.
  if (scenario_thread_.joinable()) scenario_thread_.join();
}

void LivePanel::loop() {
  // Deadline pacing: each frame starts one frame after the last one started, whatever
  // the frame's own work took.
  auto next = std::chrono::steady_clock::now();
  while (running_) {
    next += std::chrono::microseconds(static_cast<int64_t>(frame_seconds * 1e6));
    {
      std::lock_guard<std::mutex> lk(m_);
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

json LivePanel::element_states(const host::Instance& g) {
  json states = json::array();
  for (const host::ElementState& s : g.elements()) {
    switch (s.kind) {
      case ELEMENT_KIND_ICON:
        states.push_back(s.frame);
        break;
      case ELEMENT_KIND_NEEDLE:
        states.push_back(render::Renderer::needle_direction(s.degrees));
        break;
      case ELEMENT_KIND_STRING: {
        const auto& e = *reinterpret_cast<const ELEMENT_STRING*>(s.element);
        const render::TextLayout l = renderer_.layout_text(e, s.text);
        // Where the text sits in the gauge, to a hundredth of a pixel.
        auto r = [](double v) { return std::round(v * 100) / 100; };
        states.push_back({s.text, r(l.em), r(l.x), r(l.baseline)});
        break;
      }
      case ELEMENT_KIND_SLIDER: {
        const auto [dx, dy] = render::Renderer::slider_offset(s);
        states.push_back({dx, dy});
        break;
      }
      default:
        states.push_back(0);
        break;
    }
  }
  return states;
}

json LivePanel::panel() {
  std::lock_guard<std::mutex> lk(m_);
  Panel& p = shown();
  fonts_.clear();
  json gauges = json::array();
  for (const auto& g : p.host->instances()) {
    const host::Size size = g->size();
    const auto labels = host::hotspot_labels(*p.host, *g);
    json areas = json::array();
    const auto list = g->areas();
    for (size_t i = 0; i < list.size(); ++i) {
      const MOUSERECT& a = *list[i];
      areas.push_back({{"box", {a.box.x, a.box.y, a.box.w, a.box.h}},
                       {"cursor", a.cursor},
                       {"css_cursor", css_cursor(a.cursor)},
                       {"repeat", (a.mouse_flags & MOUSE_REPEAT) != 0},
                       {"label", i < labels.size() ? labels[i] : ""}});
    }
    size_t module = 0;
    for (size_t i = 0; i < p.host->modules().size(); ++i)
      if (p.host->modules()[i].get() == &g->module()) module = i;
    json elements = json::array();
    for (const host::ElementState& s : g->elements()) {
      const ELEMENT_HEADER& e = *s.element;
      json d = {{"kind", host::element_kind_name(e.kind)},
                {"at", {e.position.x, e.position.y}},
                {"bitmap", e.bitmap},
                {"transparent", (e.image_flags & IMAGE_TRANSPARENT) != 0}};
      if (e.kind == ELEMENT_KIND_ICON)
        d["frames"] = reinterpret_cast<const ELEMENT_ICON&>(e).frame_count;
      if (e.kind == ELEMENT_KIND_NEEDLE) d["pivot"] = {e.pivot.x, e.pivot.y};
      if (e.kind == ELEMENT_KIND_STRING) {
        const auto& str = reinterpret_cast<const ELEMENT_STRING&>(e);
        const std::string file = renderer_.font_file(str);
        size_t font = 0;
        while (font < fonts_.size() && fonts_[font] != file) ++font;
        if (font == fonts_.size()) fonts_.push_back(file);
        d["box"] = {str.box_w, str.box_h};
        d["font"] = font;
        d["fg"] = colour_text(str.foreground);
        // A black background is transparent, as on the bitmaps.
        d["bg"] = str.background != 0 ? json(colour_text(str.background)) : json(nullptr);
      }
      elements.push_back(d);
    }
    const size_t index = gauges.size();
    gauges.push_back({{"name", g->name()},
                      {"module", g->module().name()},
                      {"module_index", module},
                      {"at", {g->position().x, g->position().y}},
                      {"size", {size.w, size.h}},
                      {"scale", g->scale()},
                      {"areas", areas},
                      {"elements", elements}});
    // The edit session's id of a gauge of the live panel (not of a scenario's).
    if (o_.editable && !scenario_ && index < edit_.ids.size())
      gauges.back()["id"] = edit_.ids[index];
  }
  json fonts = json::array();
  for (size_t i = 0; i < fonts_.size(); ++i) fonts.push_back("/api/font/" + std::to_string(i));
  json edit = nullptr;
  if (o_.editable)
    edit = {{"file", fs::path(o_.layout).filename().string()},
            {"generation", edit_.generation},
            {"warnings", scenario_ ? json::array() : warnings()}};
  return {{"instance", instance_},
          {"panel", panel_version_},
          {"bitmaps", bitmaps_version_},
          {"edit", edit},
          {"size", {layout_.width, layout_.height}},
          {"colour", colour_text(layout_.colour)},
          {"backdrop", backdrop_},
          {"gauges", gauges},
          {"fonts", fonts},
          {"rate", sim::host_rate}};
}

std::optional<std::string> LivePanel::bitmap_png(size_t module, int32_t id, bool transparent) {
  std::lock_guard<std::mutex> lk(m_);
  const Panel& p = shown();
  if (module >= p.host->modules().size()) return std::nullopt;
  cairo_surface_t* s = renderer_.bitmap(*p.host->modules()[module], id, transparent);
  if (s == nullptr) return std::nullopt;
  return render::png_bytes(s);
}

std::optional<std::string> LivePanel::font_path(size_t index) {
  std::lock_guard<std::mutex> lk(m_);
  if (index >= fonts_.size() || fonts_[index].empty()) return std::nullopt;
  return fonts_[index];
}

json LivePanel::event_json(const Logged& l) {
  const sim::EventRule* rule = sim::find_rule(l.event.id);
  return {{"seq", l.seq},
          {"event", host::hex(l.event.id)},
          {"value", l.event.value},
          {"role", rule != nullptr ? std::string(rule->role()) : "not answered by the model"},
          {"time", std::round(l.at * 1000) / 1000}};
}

json LivePanel::snapshot() {
  Panel& p = shown();
  json gauges = json::array();
  const auto& instances = p.host->instances();
  for (size_t i = 0; i < instances.size(); ++i)
    gauges.push_back({i, element_states(*instances[i])});
  json vars = json::object();
  for (const sim::VarInfo& v : sim::catalogue())
    vars[std::string(v.name)] = number(p.host->variables().get(v.id));
  json events = json::array();
  for (const Logged& l : log_) events.push_back(event_json(l));
  return {{"seq", seq_},
          {"snapshot", true},
          {"instance", instance_},
          {"panel", panel_version_},
          {"gauges", gauges},
          {"vars", vars},
          {"events", events},
          {"scenario", progress_},
          {"model", model_running_}};
}

void LivePanel::publish() {
  Panel& p = shown();
  json gauges = json::array();
  const auto& instances = p.host->instances();
  if (p.shown.size() != instances.size()) p.shown.assign(instances.size(), 0);
  for (size_t i = 0; i < instances.size(); ++i) {
    // Only a gauge whose states changed is described again (0 stands for never sent).
    const uint64_t digest = render::state_digest(*instances[i]) | 1;
    if (digest == p.shown[i]) continue;
    p.shown[i] = digest;
    gauges.push_back({i, element_states(*instances[i])});
  }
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
  json vars = json::object();
  for (const sim::VarInfo& v : sim::catalogue()) {
    const double value = p.host->variables().get(v.id);
    auto [it, added] = vars_sent_.try_emplace(v.id, value);
    if (!added && same(it->second, value)) continue;
    it->second = value;
    vars[std::string(v.name)] = number(value);
  }
  if (gauges.empty() && events.empty() && vars.empty() && !progress_changed_) return;
  json m = {{"seq", ++seq_}, {"panel", panel_version_}};
  if (!gauges.empty()) m["gauges"] = std::move(gauges);
  if (!events.empty()) m["events"] = std::move(events);
  if (!vars.empty()) m["vars"] = std::move(vars);
  if (progress_changed_) {
    m["scenario"] = progress_;
    m["model"] = model_running_;
    progress_changed_ = false;
  }
  recent_.push_back({seq_, wire(m)});
  if (recent_.size() > 256) recent_.pop_front();
  changed_.notify_all();
  if (on_message_) on_message_();
}

bool LivePanel::next(uint64_t& seq, std::string& out, int wait_ms) {
  out.clear();
  std::unique_lock<std::mutex> lk(m_);
  // A new client, or one that missed messages no longer kept: everything afresh.
  if (streams_closed_) return false;
  if (seq == 0 || seq > seq_ || (!recent_.empty() && seq + 1 < recent_.front().seq)) {
    out = wire(snapshot());
    seq = seq_;
    return true;
  }
  changed_.wait_for(lk, std::chrono::milliseconds(wait_ms),
                    [&] { return seq_ > seq || !running_ || streams_closed_; });
  if (!running_ || streams_closed_) return false;
  for (const Message& m : recent_)
    if (m.seq > seq) {
      if (!out.empty()) out += '\n';
      out += m.text;
      seq = m.seq;
    }
  return true;
}

void LivePanel::close_streams() {
  std::lock_guard<std::mutex> lk(m_);
  streams_closed_ = true;
  changed_.notify_all();
  if (on_message_) on_message_();
}

void LivePanel::on_message(std::function<void()> f) {
  std::lock_guard<std::mutex> lk(m_);
  on_message_ = std::move(f);
}

host::Instance* LivePanel::gauge_at(int x, int y, PIXPOINT& local) {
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

namespace {
int whole(const json& j, const char* key, int lo, int hi) {
  if (!j.contains(key) || !j[key].is_number())
    throw BadRequest(400, std::string("\"") + key + "\" is missing or not a number");
  const double v = j[key].get<double>();
  if (!(v >= lo && v <= hi)) throw BadRequest(400, std::string("\"") + key + "\" is out of range");
  return static_cast<int>(std::floor(v));
}
}  // namespace

json LivePanel::mouse(const json& r) {
  if (!r.is_object()) throw BadRequest(400, "a mouse request is a JSON object");
  // A text field's value, or `fallback` when it is absent; anything but a text is refused.
  auto text = [&](const char* key, const char* fallback, const char* why) {
    if (!r.contains(key)) return std::string(fallback);
    if (!r[key].is_string()) throw BadRequest(400, why);
    return r[key].get<std::string>();
  };
  const std::string action = text("action", "", "\"action\" is down or up");
  if (action != "down" && action != "up") throw BadRequest(400, "\"action\" is down or up");
  std::lock_guard<std::mutex> lk(m_);
  if (scenario_) throw BadRequest(409, "a scenario is running: stop it to use the panel");
  host::Host& h = *live_.host;
  if (action == "up") {
    h.release();
    return {{"released", true}};
  }
  const int x = whole(r, "x", -100000, 100000), y = whole(r, "y", -100000, 100000);
  const std::string b = text("button", "left", "\"button\" is left, right or middle");
  if (b != "left" && b != "right" && b != "middle")
    throw BadRequest(400, "\"button\" is left, right or middle");
  const host::Button button = b == "left"    ? host::Button::Left
                              : b == "right" ? host::Button::Right
                                             : host::Button::Middle;
  PIXPOINT local{};
  host::Instance* g = gauge_at(x, y, local);
  if (g == nullptr) {
    h.release();
    return {{"gauge", nullptr}, {"handled", false}};
  }
  const bool handled = h.press(*g, local, button);
  // The click's result at once, not at the next frame.
  h.update();
  h.draw();
  publish();
  return {
      {"gauge", g->name()}, {"x", local.x}, {"y", local.y}, {"handled", handled}, {"seq", seq_}};
}

namespace {
// One {"var": number or name, "value": number or text} of a request.
std::pair<uint32_t, double> assignment(const json& r) {
  if (!r.is_object() || !r.contains("var") || !r.contains("value"))
    throw BadRequest(400, "expected {\"var\": ..., \"value\": ...}");
  std::optional<uint32_t> var;
  if (r["var"].is_string())
    var = sim::parse_variable(r["var"].get<std::string>());
  else if (r["var"].is_number_unsigned() && r["var"].get<uint64_t>() <= UINT32_MAX)
    var = static_cast<uint32_t>(r["var"].get<uint64_t>());
  if (!var || *var == 0)
    throw BadRequest(
        400, "\"var\" is not a variable number (1 to 0xFFFFFFFF) or a name of the catalogue");
  std::optional<double> value;
  if (r["value"].is_number())
    value = r["value"].get<double>();
  else if (r["value"].is_string())
    value = sim::parse_value(r["value"].get<std::string>());
  if (!value) throw BadRequest(400, "\"value\" is not a number");
  return {*var, *value};
}
}  // namespace

json LivePanel::set_variable(const json& r) {
  // One assignment, or a list of them set together (at most 256).
  std::vector<std::pair<uint32_t, double>> sets;
  if (r.is_array()) {
    if (r.size() > 256) throw BadRequest(400, "at most 256 variables at once");
    for (const json& a : r) sets.push_back(assignment(a));
  } else {
    sets.push_back(assignment(r));
  }
  std::lock_guard<std::mutex> lk(m_);
  if (scenario_) throw BadRequest(409, "a scenario is running: stop it to use the panel");
  host::Host& h = *live_.host;
  for (auto [var, value] : sets) h.variables().set(var, value);
  h.update();
  h.draw();
  publish();
  if (r.is_array()) return {{"set", sets.size()}, {"seq", seq_}};
  return {{"var", host::hex(sets[0].first)},
          {"value", number(h.variables().get(sets[0].first))},
          {"seq", seq_}};
}

json LivePanel::set_model(const json& r) {
  if (!r.is_object() || !r.contains("running") || !r["running"].is_boolean())
    throw BadRequest(400, "expected {\"running\": true or false}");
  std::lock_guard<std::mutex> lk(m_);
  model_running_ = r["running"].get<bool>();
  progress_changed_ = true;
  publish();
  return {{"running", model_running_}, {"seq", seq_}};
}

json LivePanel::reset() {
  std::lock_guard<std::mutex> lk(m_);
  if (scenario_) throw BadRequest(409, "a scenario is running: stop it first");
  build_live();
  publish();
  return {{"panel", panel_version_}, {"seq", seq_}};
}

json LivePanel::scenarios() {
  json list = json::array();
  std::error_code ec;
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(o_.scenarios, ec))
    if (e.path().extension() == ".scn") names.insert(e.path().filename().string());
  for (const std::string& n : names) list.push_back(n);
  return list;
}

json LivePanel::run_scenario(const json& r) {
  if (!r.is_object() || !r.contains("name") || !r["name"].is_string())
    throw BadRequest(400, "expected {\"name\": \"a scenario of the list\", \"speed\": 1}");
  const std::string name = r["name"].get<std::string>();
  double speed = 1;
  if (r.contains("speed")) {
    if (!r["speed"].is_number() ||
        !(r["speed"].get<double>() >= 1 && r["speed"].get<double>() <= 64))
      throw BadRequest(400, "\"speed\" is a number from 1 (real time) to 64");
    speed = r["speed"].get<double>();
  }
  // Only a name of the list: no path reaches beyond the scenarios' folder.
  bool known = false;
  for (const auto& n : scenarios()) known = known || n.get<std::string>() == name;
  if (!known) throw BadRequest(404, "no scenario \"" + name + "\" (GET /api/scenarios lists them)");
  {
    std::lock_guard<std::mutex> lk(m_);
    if (scenario_) throw BadRequest(409, "a scenario is running");
    scenario_ = std::make_unique<Panel>();
    scenario_->host = std::make_unique<host::Host>();
    // A module's state is per loaded file: the scenario's host loads copies of its own,
    // so that it shares nothing with the live panel.
    std::error_code ec;
    fs::remove_all(scenario_copies(), ec);
    fs::create_directories(scenario_copies());
    scenario_->host->load_copies_in(scenario_copies().string());
    scenario_->model = std::make_unique<sim::Model>(*scenario_->host);
    show(*scenario_);
    progress_ = {
        {"state", "running"}, {"name", name}, {"command", 0}, {"commands", 0}, {"time", 0}};
    progress_changed_ = true;
    stop_scenario_ = false;
    publish();
  }
  if (scenario_thread_.joinable()) scenario_thread_.join();
  scenario_thread_ = std::thread([this, name, speed] { scenario_thread(name, speed); });
  return {{"started", name}};
}

json LivePanel::stop_scenario() {
  {
    std::lock_guard<std::mutex> lk(m_);
    if (!scenario_) throw BadRequest(409, "no scenario is running");
  }
  stop_scenario_ = true;
  if (scenario_thread_.joinable()) scenario_thread_.join();
  std::lock_guard<std::mutex> lk(m_);
  return {{"stopped", progress_.value("name", "")}, {"seq", seq_}};
}

namespace {
struct Stopped : std::runtime_error {
  Stopped() : std::runtime_error("stopped") {}
};
}  // namespace

void LivePanel::scenario_thread(std::string name, double speed) {
  std::unique_lock<std::mutex> lk(m_);
  Panel& p = *scenario_;
  auto next = std::chrono::steady_clock::now();
  try {
    const script::Script s = script::read_script((fs::path(o_.scenarios) / name).string());
    script::RunOptions o;
    o.module_path = o_.module_path;
    o.out_dir = (fs::temp_directory_path() / ("gaugehost-serve-" + instance_) / "out").string();
    fs::create_directories(o.out_dir);
    o.before_command = [&](const script::Command& c, size_t i, size_t total) {
      if (stop_scenario_ || !running_) throw Stopped();
      progress_["command"] = i + 1;
      progress_["commands"] = total;
      progress_["line"] = c.line;
      progress_["verb"] = c.verb;
      progress_["time"] = std::round(p.host->now() * 100) / 100;
      progress_changed_ = true;
      // A command that placed gauges: the page fetches the panel again.
      if (p.shown.size() != p.host->instances().size()) ++panel_version_;
      publish();
    };
    // Simulated time at real time (or `speed` times faster), each frame on its deadline.
    o.step = [&](double seconds) {
      const int frames = static_cast<int>(std::floor(seconds * sim::host_rate + 1e-9));
      next = std::max(next, std::chrono::steady_clock::now());
      for (int f = 0; f < frames; ++f) {
        if (stop_scenario_ || !running_) throw Stopped();
        p.model->step(frame_seconds);
        progress_["time"] = std::round(p.host->now() * 100) / 100;
        progress_changed_ = true;
        if (p.shown.size() != p.host->instances().size()) ++panel_version_;
        publish();
        next += std::chrono::microseconds(static_cast<int64_t>(frame_seconds * 1e6 / speed));
        lk.unlock();
        std::this_thread::sleep_until(next);
        lk.lock();
      }
    };
    const int met = script::run_script(s, o, *p.host, *p.model);
    progress_ = {{"state", "passed"},
                 {"name", name},
                 {"expectations", met},
                 {"time", std::round(p.host->now() * 100) / 100}};
  } catch (const std::exception& e) {
    // Stopping throws from inside the script's commands, which may wrap it with the line.
    if (stop_scenario_ || !running_)
      progress_ = {
          {"state", "stopped"}, {"name", name}, {"time", std::round(p.host->now() * 100) / 100}};
    else
      progress_ = {{"state", "failed"}, {"name", name}, {"error", e.what()}};
  }
  // The live panel back as it was.
  for (const auto& m : p.host->modules()) renderer_.forget(*m);
  scenario_.reset();
  std::error_code ec;
  fs::remove_all(scenario_copies(), ec);
  show(live_);
  progress_changed_ = true;
  publish();
}

}  // namespace web
