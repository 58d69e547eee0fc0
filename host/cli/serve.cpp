#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "host/cli/commands.h"
#include "host/core/crash_report.h"
#include "host/core/module_path.h"
#include "host/web/server.h"

namespace fs = std::filesystem;

namespace cli {

namespace {
web::Server* running = nullptr;
void on_signal(int) {
  if (running != nullptr) running->stop();
}

std::string default_layout() {
  if (fs::exists("panel/panel.json")) return "panel/panel.json";
  std::error_code ec;
  const fs::path beside =
      fs::read_symlink("/proc/self/exe", ec).parent_path() / ".." / ".." / "panel" / "panel.json";
  return ec ? "panel/panel.json" : beside.lexically_normal().string();
}

struct Options {
  std::string layout, bind = "127.0.0.1", scenarios;
  int port = 8018;
  std::vector<std::string> dirs;
};

int serve(const Options& o) {
  host::report_crashes();
  const std::string layout = o.layout.empty() ? default_layout() : o.layout;
  const std::string scenarios =
      o.scenarios.empty() ? (fs::path(layout).parent_path() / "scenarios").string() : o.scenarios;
  web::LivePanel panel({layout, host::module_path(o.dirs), scenarios});
  web::Server server(panel);
  const int bound = server.bind(o.bind, o.port);
  if (bound < 0)
    throw std::runtime_error("serve: cannot listen on " + o.bind + ":" + std::to_string(o.port) +
                             " (in use?)");
  panel.start();
  running = &server;
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::printf("gaugehost: serving the panel at http://%s:%d/ (Ctrl-C stops)\n", o.bind.c_str(),
              bound);
  std::fflush(stdout);
  server.run();
  running = nullptr;
  panel.stop();
  return 0;
}
}  // namespace

Command add_serve(CLI::App& program) {
  auto o = std::make_shared<Options>();
  CLI::App* c = program.add_subcommand("serve", "the live panel in a browser");
  c->footer(
      "Serves the live panel to a browser: the whole panel drawn as the host draws it, the\n"
      "systems model running in real time, the mouse routed to the gauges (left button,\n"
      "repeat while held), the variables with their live values (and a field to set each),\n"
      "the key events as they are sent, the mouse areas on request, and the scenarios of\n"
      "the scenarios folder to run.");
  c->add_option("--panel", o->layout,
                "the layout; without one, panel/panel.json here or beside the build")
      ->type_name("LAYOUT");
  c->add_option("--port", o->port, "the port; 0 takes any free port")
      ->type_name("N")
      ->transform(whole_number(0, 65535))
      ->capture_default_str();
  c->add_option("--bind", o->bind,
                "the address: 127.0.0.1 is this computer only; 0.0.0.0 lets other computers in")
      ->type_name("ADDR")
      ->capture_default_str();
  c->add_option("--scenarios", o->scenarios,
                "the scenarios the page can run; without one, scenarios/ beside the layout")
      ->type_name("DIR");
  add_module_path(*c, o->dirs);
  return {c, [o] { return serve(*o); }};
}

}  // namespace cli
