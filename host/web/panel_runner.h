// The panel the page shows, run in real time: a host with every gauge of the layout and
// the systems model, stepped at the host rate. Variables and presses go in; after each
// change, what changed (gauges' element states, key events, variables, a scenario's
// progress) goes out to the broadcaster as one message.
//
// Threads: its own thread steps the model. The server's threads call the methods that take
// the lock (press, set_variables, ...). The scenario runner's thread and the edit session
// take lock() and then call the methods marked "lock held". The panel lock guards the
// hosts (whose gauges are called one call at a time), the layout, the renderer and what
// was last sent; it is taken before the broadcaster's, never after.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/core/host.h"
#include "host/core/layout.h"
#include "host/render/renderer.h"
#include "host/sim/model.h"
#include "host/web/broadcaster.h"
#include "host/web/requests.h"

namespace web {

class PanelRunner {
 public:
  // A host with its model: the live panel, or a scenario's.
  struct Panel {
    std::unique_ptr<host::Host> host;
    std::unique_ptr<sim::Model> model;
    std::vector<uint64_t> shown;      // a digest of each gauge's element states as last sent
    std::vector<uint64_t> looked_at;  // each gauge's last draw when its digest was taken
    size_t events_seen = 0;
  };

  // Builds the live panel from `layout` (throws as host::place_layout does).
  PanelRunner(host::Layout layout, std::vector<std::string> module_path, std::string instance,
              Broadcaster& out);
  ~PanelRunner();
  PanelRunner(const PanelRunner&) = delete;
  PanelRunner& operator=(const PanelRunner&) = delete;

  // The real-time loop: runs until stop().
  void start();
  void stop();
  bool running() const { return running_; }

  // ---- taking the lock (the server's threads)
  // A press or release by `presser`: a page's connection (its number), or 0 for a request
  // that belongs to no connection (a POST). 409 while a scenario runs.
  json press(const MouseRequest& r, uint64_t presser = 0);
  // The connection `presser` is gone: the button it holds, if any, is let go at once.
  void let_go(uint64_t presser);
  // A press held this long is let go by the host: no real press lasts that long, and a
  // presser that vanished without a word (a POST client) holds no button for ever.
  static constexpr std::chrono::seconds longest_press{30};
  void set_longest_press(std::chrono::milliseconds d) { longest_press_ = d; }  // tests
  // Sets variables: those of the simulator's list, and up to max_other_variables numbers
  // beyond it (a gauge of another panel may read them); more are refused (409), so that
  // no client grows the host without bound.
  static constexpr size_t max_other_variables = 1024;
  json set_variables(const VariableSets& r);
  json set_model(bool running);
  json reset();  // the layout's panel afresh
  // ---- an outside feed (its thread; these take the lock)
  // From now on the variables `supplied` come from the feed (the model leaves them alone;
  // their names and the feed's are `origins`), every key event of the live panel also goes
  // to `outlet`, and with `model_holds` the model moves nothing by itself.
  void attach_feed(std::map<uint32_t, std::string> origins,
                   std::function<void(const host::KeyEvent&)> outlet, bool model_holds);
  // Values the feed read, in their variables' units: set on the live panel and sent at once.
  void feed_values(const std::vector<std::pair<uint32_t, double>>& sets);
  // The feed's state, sent with the next message when it changed.
  void feed_status(json status);
  // A bitmap of a module shown, as a PNG (pure black transparent if asked).
  std::optional<std::string> bitmap_png(size_t module, int32_t id, bool transparent);
  // The font file of describe()'s font `index`.
  std::optional<std::string> font_path(size_t index);
  // Everything shown, numbered with the broadcaster's last seq (the broadcaster's Snapshot).
  std::string snapshot(uint64_t& seq);

  std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(m_); }

  // ---- lock held
  // The panel shown as the page draws it: size, backdrop, gauges, fonts, versions; "edit"
  // is null (the edit session fills it in). Made again only when the panel shown or its
  // layout changes: the mouse areas' labels say what a click sends on the panel as it
  // was then.
  json describe();
  // Labels the mouse areas of one more gauge shown, if any is left to label: what a click
  // sends, found by clicking a copy of its module (a millisecond or two). Returns whether
  // there was one; describe() labels whatever is left itself.
  bool label_one();
  // After any change: what changed since the last message, as one message.
  void publish();
  bool scenario_shown() const { return scenario_ != nullptr; }
  Panel& scenario() { return *scenario_; }     // while scenario_shown()
  uint64_t published() { return out_.seq(); }  // the last message's seq
  host::Host& live_host() { return *live_.host; }
  const host::Layout& layout() const { return layout_; }
  // The live panel's layout after an edit changed the host to match it; the backdrop is
  // drawn again if the panel's size or colour changed.
  void set_layout(host::Layout layout);
  // A new layout, its live panel built afresh.
  void rebuild(host::Layout layout);
  // The live panel, as it is now, shown from the next message on (the page fetches it).
  void show_live() { show(live_); }
  // A scenario's host, shown instead of the live panel (which holds meanwhile) until
  // end_scenario(); its modules are copies made in `copies`.
  Panel& begin_scenario(const std::string& copies);
  void end_scenario();
  // A scenario's progress as the page shows it: sent with the next message.
  void report(json progress);
  const json& progress() const { return progress_; }
  uint64_t panel_version() const { return panel_version_; }

 private:
  struct Logged {
    uint64_t seq;
    host::KeyEvent event;
    double at;
  };
  void build_live();
  void supply_feed();  // the feed's variables and outlet to the live model
  void show(Panel& p);
  Panel& shown() { return scenario_ ? *scenario_ : live_; }
  void draw_backdrop();
  json describe_afresh();
  json describe_feed() const;
  static json event_json(const Logged& l);  // a key event as the page lists it
  json new_events(Panel& p);
  json changed_vars(Panel& p);
  void loop();
  host::Instance* gauge_at(int x, int y, PIXPOINT& local);
  void release_held();  // lock held

  std::set<uint32_t> others_;  // the numbers beyond the simulator's list set on the live host

  // Who holds the live host's button, and since when.
  uint64_t holder_ = 0;
  std::chrono::steady_clock::time_point held_since_;
  std::chrono::milliseconds longest_press_ = longest_press;

  const std::vector<std::string> module_path_;
  const std::string instance_;
  Broadcaster& out_;
  std::mutex m_;
  Panel live_;
  std::unique_ptr<Panel> scenario_;  // while a scenario runs
  render::Renderer renderer_;
  host::Layout layout_;
  std::string backdrop_;  // the panel's colour and placards, a base64 PNG
  std::vector<std::string> fonts_;
  std::optional<json> described_;  // describe()'s answer until the panel or layout changes
  // Each gauge's mouse areas' labels, until the panel or layout changes.
  std::map<const host::Instance*, std::vector<std::string>> labels_;
  std::deque<Logged> log_;
  std::vector<std::optional<double>> vars_sent_;  // by catalogue order, as last sent
  json progress_ = {{"state", "idle"}};
  bool progress_changed_ = false;
  uint64_t event_seq_ = 0;  // the last logged event's
  uint64_t panel_version_ = 0;
  uint64_t bitmaps_version_ = 0;  // a new one whenever the modules shown are another host's
  const Panel* shown_panel_ = nullptr;
  bool model_running_ = true;
  // The feed, when there is one: where each variable it supplies comes from, its way back,
  // and its state as last sent.
  std::map<uint32_t, std::string> feed_origins_;
  std::function<void(const host::KeyEvent&)> feed_outlet_;
  bool feed_model_holds_ = false;
  json feed_status_;
  bool feed_status_changed_ = false;
  std::atomic<bool> running_{false};
  std::thread loop_thread_;
};

}  // namespace web
