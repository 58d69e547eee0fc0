// The live panel behind `gaugehost serve`: a host with every gauge of a layout and the
// systems model, run in real time at the host rate. The page draws the gauges itself from
// what the host computed for each element (a needle's direction, an icon's frame, a
// string's text and where it sits, a slider's offset): it fetches each gauge's bitmaps
// once and then follows one stream of messages, each holding only what changed. Every
// entry point is safe to call from the server's threads: one lock guards the hosts, whose
// gauges are called one call at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/core/host.h"
#include "host/core/layout.h"
#include "host/core/panel_checks.h"
#include "host/render/renderer.h"
#include "host/sim/model.h"

namespace web {

using json = nlohmann::ordered_json;

// JSON as sent: bytes that are not UTF-8 (a reason quoting a malformed request, a gauge's
// text) become U+FFFD instead of failing the answer.
inline std::string wire(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A request the panel cannot act on: answered with a 4xx status and this reason.
struct BadRequest : std::runtime_error {
  BadRequest(int status, const std::string& why) : std::runtime_error(why), status(status) {}
  int status;
};

struct PanelOptions {
  std::string layout;                    // the panel layout file
  std::vector<std::string> module_path;  // where gauge names are looked up
  std::string scenarios;                 // the folder of scenarios the page can run
  // The page may edit the layout and save it to its file, which need not exist yet (the
  // panel then starts empty).
  bool editable = false;
};

class LivePanel {
 public:
  // Throws (LayoutError, std::runtime_error) when the layout or the scenarios' folder
  // cannot be used.
  explicit LivePanel(PanelOptions o);
  ~LivePanel();

  // Runs the panel in real time until stop().
  void start();
  void stop();

  // Which run of the server this is: a page that sees another knows the server restarted.
  const std::string& instance() const { return instance_; }

  // The panel shown: size, backdrop, gauges with their places, scale, mouse areas and
  // elements (what each draws and from which bitmaps), the fonts, the panel's version.
  json panel();
  // A bitmap of the panel shown as a PNG (pure black transparent if asked); nothing if
  // there is no such module or bitmap.
  std::optional<std::string> bitmap_png(size_t module, int32_t id, bool transparent);
  // The font file the page draws the strings of font `index` with (panel()["fonts"]).
  std::optional<std::string> font_path(size_t index);

  // The stream. A client starts with seq 0 and calls next() again and again: it gets a
  // snapshot of everything first (and again if it fell too far behind), then each message
  // after the last it saw, waiting up to `wait_ms` for one. Returns false when the panel
  // stops; `out` is empty when nothing came.
  bool next(uint64_t& seq, std::string& out, int wait_ms);
  // Ends every stream at once (the server is stopping).
  void close_streams();
  // Called after each new message and when the streams close, with the panel's lock held:
  // it must only hand the news on (wake the clients' writers), never call back in.
  void on_message(std::function<void()> f);

  json mouse(const json& request);  // {"action": "down"|"up", "x", "y", "button"}
  // {"var": number or name, "value": number or "nan"...}, or a list of them set together.
  json set_variable(const json& request);
  json set_model(const json& request);  // {"running": true|false}: the model runs or holds
  json scenarios();
  // {"name": "engine_start.scn", "speed": 1}: runs it in a host of its own, shown instead
  // of the live panel until it ends; the live panel holds meanwhile.
  json run_scenario(const json& request);
  json stop_scenario();
  json reset();  // the layout's panel afresh

  // ---- editing the layout (PanelOptions::editable; docs/panel-layout.md)
  // {"take": true} takes the session from another page. Returns {"token"}, which every
  // other edit request must carry: edits from any other page are refused (403).
  json edit_open(const json& request);
  // {"token", "panel": {"size": [w, h], "colour": "#RRGGBB"}, "gauges": [{"id", "module",
  // "at", "scale"}]}: the panel as it should be now. A gauge with the id of one placed
  // keeps its state (moved, rescaled); one without an id is added from the module path;
  // one left out is removed.
  json edit(const json& request);
  // {"token"}: writes the layout file (a new file beside it, then renamed over it); refused
  // (409) if the file changed on disk since it was loaded or last saved.
  json edit_save(const json& request);
  // {"token"}: the file as it is on disk now, the panel built afresh from it.
  json edit_reload(const json& request);
  // Every module of the module path: name, size, what it publishes and binds.
  json palette();
  // A module of the palette drawn in its first state, as a PNG.
  std::optional<std::string> palette_png(const std::string& module);

 private:
  struct Logged {
    uint64_t seq;
    host::KeyEvent event;
    double at;
  };
  struct Message {
    uint64_t seq;
    std::string text;
  };
  // A host with its model: the live panel, or a scenario's.
  struct Panel {
    std::unique_ptr<host::Host> host;
    std::unique_ptr<sim::Model> model;
    std::vector<uint64_t> shown;  // a digest of each gauge's element states as last sent
    size_t events_seen = 0;
  };
  void build_live();
  void show(Panel& p);  // the panel the page shows from now on
  Panel& shown() { return scenario_ ? *scenario_ : live_; }
  json element_states(const host::Instance& g);
  static json event_json(const Logged& l);  // a key event as the page lists it
  json snapshot();
  // After any change: the changed gauges, events, variables and scenario progress as one
  // message to every client.
  void publish();
  void loop();
  void scenario_thread(std::string name, double speed);
  host::Instance* gauge_at(int x, int y, PIXPOINT& local);
  std::filesystem::path scenario_copies() const;  // where a scenario's modules are copied
  std::filesystem::path scratch() const;          // this run's temporary folder

  // The edit session: the file as last loaded or saved, and each gauge's place in it.
  struct Editing {
    std::optional<std::string> text;         // the file's bytes; nothing if it did not exist
    host::Layout saved;                      // what `text` holds
    std::vector<int> ids;                    // per gauge of layout_: its id for the page
    std::map<int, host::LayoutGauge> known;  // every id given out, with its gauge
    std::map<int, int> origin;               // id -> the gauge's index in `saved`
    int next_id = 0;
    int generation = 0;  // a new one at each reload: ids start again
    std::string token;
    std::map<std::string, host::ModuleFacts> facts;  // by module file
    std::map<std::string, std::string> pictures;     // palette PNGs by module name
    bool probed_path = false;  // every module of the module path has its facts
  };
  void load_for_editing();
  void check_token(const json& request);
  const host::ModuleFacts* facts_of(const std::string& file);
  json warnings();
  void draw_backdrop();

  PanelOptions o_;
  std::string instance_;
  std::mutex m_;
  std::condition_variable changed_;
  Panel live_;
  std::unique_ptr<Panel> scenario_;  // while a scenario runs
  render::Renderer renderer_;
  host::Layout layout_;
  std::string backdrop_;  // the panel's colour and placards, a base64 PNG
  Editing edit_;
  std::vector<std::string> fonts_;
  std::deque<Logged> log_;
  std::deque<Message> recent_;
  std::map<uint32_t, double> vars_sent_;  // each variable's value as last sent
  json progress_ = {{"state", "idle"}};
  bool progress_changed_ = false;
  uint64_t seq_ = 0;        // the last message's
  uint64_t event_seq_ = 0;  // the last logged event's
  uint64_t panel_version_ = 0;
  uint64_t bitmaps_version_ = 0;  // a new one whenever the modules shown are another host's
  const Panel* shown_panel_ = nullptr;
  bool model_running_ = true;
  std::atomic<bool> stop_scenario_{false};
  std::atomic<bool> running_{false};
  bool streams_closed_ = false;
  std::function<void()> on_message_;
  std::thread loop_thread_;
  std::thread scenario_thread_;
};

}  // namespace web
