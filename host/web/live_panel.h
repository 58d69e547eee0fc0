// The live panel behind `gaugehost serve`: a host with every gauge of a layout and the
// systems model, run in real time at the host rate. The page draws the gauges itself from
// what the host computed for each element, fetching each gauge's bitmaps once and then
// following one stream of messages, each holding only what changed.
//
// It is made of parts with one job each, which the server calls directly:
//   PanelRunner     the host, the model and the real-time loop; variables and presses in,
//                   what changed out (panel_runner.h)
//   Broadcaster     the stream: messages numbered, snapshots, what each reader missed
//   ScenarioRunner  a scenario run in a host of its own, shown instead of the live panel
//   EditSession     editing the layout from the page (only with PanelOptions::editable)
//   feed::Feed      an outside simulator's values in, the panel's controls back (with
//                   PanelOptions::feed)
// Each part's header says who calls it from which thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/feed/feed.h"
#include "host/web/broadcaster.h"
#include "host/web/edit_session.h"
#include "host/web/panel_runner.h"
#include "host/web/requests.h"
#include "host/web/scenario_runner.h"

namespace web {

// An outside simulator that supplies variables (host/feed).
struct FeedOptions {
  feed::Source source;
  feed::Mapping mapping;
  feed::Destination controls;
  bool model_holds = false;  // the model moves nothing by itself, not only the feed's
};

struct PanelOptions {
  std::string layout;                    // the panel layout file
  std::vector<std::string> module_path;  // where gauge names are looked up
  std::string scenarios;                 // the folder of scenarios the page can run
  // The page may edit the layout and save it to its file, which need not exist yet (the
  // panel then starts empty).
  bool editable = false;
  std::optional<FeedOptions> feed;
};

class LivePanel {
 public:
  // Throws (LayoutError, std::runtime_error) when the layout or the scenarios' folder
  // cannot be used.
  explicit LivePanel(const PanelOptions& o);
  ~LivePanel();
  LivePanel(const LivePanel&) = delete;
  LivePanel& operator=(const LivePanel&) = delete;

  // Runs the panel in real time until stop(), and the feed if there is one (throws
  // std::runtime_error when its port cannot be listened on).
  void start();
  void stop();

  // Which run of the server this is: a page that sees another knows the server restarted.
  const std::string& instance() const { return instance_; }

  // The panel shown: size, backdrop, gauges with their places, scale, mouse areas and
  // elements (what each draws and from which bitmaps), the fonts, the panel's version, and
  // the edit session's part.
  json panel();

  PanelRunner& runner() { return *runner_; }
  Broadcaster& stream() { return stream_; }
  // The feed's sockets on `network`, whose one thread (a server's) also writes the pages'
  // streams: a packet then reaches them in that thread's turn, with no other thread
  // woken. Call before start(); the feed runs while that thread runs. Null (before the
  // context goes) stops the feed and drops it. Without this the feed has a thread of its
  // own.
  void serve_feed_on(boost::asio::io_context* network);
  ScenarioRunner& scenarios() { return *scenarios_; }
  bool editable() const { return edit_ != nullptr; }
  // The edit session; 403 if the panel was not opened for editing.
  EditSession& editing();

 private:
  const std::string instance_;
  const std::string scratch_;  // this run's temporary folder
  Broadcaster stream_;
  std::unique_ptr<PanelRunner> runner_;
  std::unique_ptr<ScenarioRunner> scenarios_;
  std::unique_ptr<EditSession> edit_;
  std::optional<FeedOptions> feed_options_;
  std::unique_ptr<feed::Feed> feed_;
  void make_feed(boost::asio::io_context* network);
};

}  // namespace web
