// The page's scenarios: one at a time, run in a host of its own on a thread of its own at
// real time (or faster), shown instead of the live panel until it ends or is stopped; its
// progress goes out with the panel's messages.
//
// Threads: the server's threads call run, stop and list; the scenario's own thread holds
// the panel lock while a command or frame runs and lets go of it between frames. Its own
// lock guards only the thread's handle, and is never taken with the panel lock held.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/web/panel_runner.h"

namespace web {

class ScenarioRunner {
 public:
  // `folder`: the scenarios the page may run (none if empty); `scratch`: a folder of this
  // run's own for the scenario's module copies and pictures.
  ScenarioRunner(PanelRunner& panel, std::string folder, std::vector<std::string> module_path,
                 std::string scratch);
  ~ScenarioRunner();

  json list() const;  // the names of the folder's scenarios, sorted
  // Only a name of the list (404 otherwise; 409 while one runs).
  json run(const ScenarioRequest& r);
  json stop();  // 409 when none runs
  // Stops a scenario running, if any, and waits for its thread.
  void stop_all();

 private:
  void thread(std::string name, double speed);
  std::string copies() const;  // where a scenario's modules are copied

  PanelRunner& panel_;
  const std::string folder_;
  const std::vector<std::string> module_path_;
  const std::string scratch_;
  std::atomic<bool> stop_{false};
  std::mutex thread_m_;
  std::thread thread_;
};

}  // namespace web
