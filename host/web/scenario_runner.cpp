/*
 * Runs one scenario script at a time on a thread of its own, against the panel's scenario host and
 * model. run checks the name against list, switches the panel to the scenario under the panel
 * lock, and starts the thread; stop and stop_all set stop_ and join that thread. The thread holds
 * the panel lock throughout, letting go only while it sleeps between frames. When the script ends,
 * the thread restores the live panel, removes the module copies and publishes the final state.
 */
#include "host/web/scenario_runner.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>

#include "host/core/paths.h"
#include "host/script/scenario.h"

namespace fs = std::filesystem;

namespace web {
namespace {

// Length of one host frame in seconds; each step of the model advances by exactly this.
constexpr double frame_seconds = 1.0 / sim::host_rate;

// Thrown from the script's hooks to unwind run_script when a stop is asked.
struct Stopped : std::runtime_error {
  Stopped() : std::runtime_error("stopped") {}
};

// Rounds to hundredths for the progress JSON; for example, 1.23456 becomes 1.23.
double centiseconds(double t) { return std::round(t * 100) / 100; }

}  // namespace

ScenarioRunner::ScenarioRunner(PanelRunner& panel, std::string folder,
                               std::vector<std::string> module_path, std::string scratch)
    : panel_(panel),
      folder_(std::move(folder)),
      module_path_(std::move(module_path)),
      scratch_(std::move(scratch)) {
  std::error_code ec;
  // An empty folder skips the check.
  if (!folder_.empty() && !fs::is_directory(host::file_path(folder_), ec))
    throw std::runtime_error("serve: the scenarios' folder " + folder_ + " is not a folder");
}

ScenarioRunner::~ScenarioRunner() { stop_all(); }

std::string ScenarioRunner::copies() const {
  return host::utf8(host::file_path(scratch_) / "modules");
}

json ScenarioRunner::list() const {
  json list = json::array();
  std::error_code ec;
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(host::file_path(folder_), ec))
    if (e.path().extension() == ".scn") names.insert(host::utf8(e.path().filename()));
  for (const std::string& n : names) list.push_back(n);
  return list;
}

json ScenarioRunner::run(const ScenarioRequest& r) {
  // Only a name of the list: no path reaches beyond the scenarios' folder.
  bool known = false;
  // Compares against every listed file name, so a name holding a path separator never matches.
  for (const auto& n : list()) known = known || n.get<std::string>() == r.name;
  if (!known)
    throw BadRequest(404, "no scenario \"" + r.name + "\" (GET /api/scenarios lists them)");
  {
    auto lk = panel_.lock();
    if (panel_.scenario_shown()) throw BadRequest(409, "a scenario is running");
    panel_.begin_scenario(copies());
    panel_.report(
        {{"state", "running"}, {"name", r.name}, {"command", 0}, {"commands", 0}, {"time", 0}});
    // Cleared under the panel lock before the thread exists, so a stop left over from an earlier
    // run does not end this one.
    stop_ = false;
    panel_.publish();
  }
  std::lock_guard<std::mutex> lk(thread_m_);
  // An earlier thread may still be finishing its cleanup after ending its scenario; joining it
  // here lets thread_ be reassigned.
  if (thread_.joinable()) thread_.join();
  thread_ = std::thread([this, name = r.name, speed = r.speed] { thread(name, speed); });
  return {{"started", r.name}};
}

json ScenarioRunner::stop() {
  {
    auto lk = panel_.lock();
    if (!panel_.scenario_shown()) throw BadRequest(409, "no scenario is running");
  }
  stop_all();
  auto lk = panel_.lock();
  return {{"stopped", panel_.progress().value("name", "")}, {"seq", panel_.published()}};
}

void ScenarioRunner::stop_all() {
  stop_ = true;
  std::lock_guard<std::mutex> lk(thread_m_);
  // Joined without the panel lock, which the thread needs to finish.
  if (thread_.joinable()) thread_.join();
}

void ScenarioRunner::thread(std::string name, double speed) {
  auto lk = panel_.lock();
  PanelRunner::Panel& p = panel_.scenario();
  json progress = panel_.progress();
  // The scenario also stops when the panel itself stops running.
  auto stopping = [&] { return stop_ || !panel_.running(); };
  auto next = std::chrono::steady_clock::now();
  try {
    const script::Script s =
        script::read_script(host::utf8(host::file_path(folder_) / host::file_path(name)));
    script::RunOptions o;
    o.module_path = module_path_;
    o.out_dir = host::utf8(host::file_path(scratch_) / "out");
    fs::create_directories(host::file_path(o.out_dir));
    o.before_command = [&](const script::Command& c, size_t i, size_t total) {
      if (stopping()) throw Stopped();
      progress["command"] = i + 1;
      progress["commands"] = total;
      progress["line"] = c.line;
      progress["verb"] = c.verb;
      progress["time"] = centiseconds(p.host->now());
      panel_.report(progress);
      panel_.publish();
    };
    // Simulated time at real time (or `speed` times faster), each frame on its deadline.
    o.step = [&](double seconds) {
      // The epsilon keeps floating error from dropping a frame; at a rate of 60, 0.1 s gives 6
      // frames.
      const int frames = static_cast<int>(std::floor(seconds * sim::host_rate + 1e-9));
      // Never behind the present, so time spent in a command is not caught up in a burst of
      // frames.
      next = std::max(next, std::chrono::steady_clock::now());
      for (int f = 0; f < frames; ++f) {
        if (stopping()) throw Stopped();
        p.model->step(frame_seconds);
        progress["time"] = centiseconds(p.host->now());
        panel_.report(progress);
        panel_.publish();
        // Each frame's deadline is shortened by speed; a speed of 2 halves the wait.
        next += std::chrono::microseconds(static_cast<int64_t>(frame_seconds * 1e6 / speed));
        // The lock is released during the sleep so the server's threads can reach the panel
        // between frames.
        lk.unlock();
        std::this_thread::sleep_until(next);
        lk.lock();
      }
    };
    const int met = script::run_script(s, o, *p.host, *p.model);
    progress = {{"state", "passed"},
                {"name", name},
                {"expectations", met},
                {"time", centiseconds(p.host->now())}};
  } catch (const std::exception& e) {
    // Stopping throws from inside the script's commands, which may wrap it with the line.
    if (stopping())
      progress = {{"state", "stopped"}, {"name", name}, {"time", centiseconds(p.host->now())}};
    else
      progress = {{"state", "failed"}, {"name", name}, {"error", e.what()}};
  }
  // The live panel back as it was.
  panel_.end_scenario();
  std::error_code ec;
  // Errors are ignored, so a missing folder does not stop the final report.
  fs::remove_all(host::file_path(copies()), ec);
  panel_.report(progress);
  panel_.publish();
}

}  // namespace web
