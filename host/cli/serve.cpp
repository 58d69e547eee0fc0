#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <winsock2.h>
#include <ws2tcpip.h>
// (after winsock2.h)
#include <windows.h>
// (after windows.h)
#include <shellapi.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "host/cli/commands.h"
#include "host/cli/feed.h"
#include "host/core/crash_report.h"
#include "host/core/module_path.h"
#include "host/core/paths.h"
#include "host/web/server.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

struct Options {
  std::string layout, edit, bind = "127.0.0.1", scenarios;
  int port = 8018;
  bool open = false;
  std::vector<std::string> dirs;
  FeedArgs feed;
};

#if defined(_WIN32)
using Socket = SOCKET;
constexpr Socket no_socket = INVALID_SOCKET;
int socket_error() { return WSAGetLastError(); }
constexpr int in_use_error = WSAEADDRINUSE, not_here_error = WSAEADDRNOTAVAIL;
std::string socket_error_text(int e) { return host::windows_error_text(e); }
void close_socket(Socket s) { closesocket(s); }
// Winsock is started once, for the probes before the server starts it too.
void start_sockets() {
  static const bool started = [] {
    WSADATA d;
    return WSAStartup(MAKEWORD(2, 2), &d) == 0;
  }();
  (void)started;
}
#else
using Socket = int;
constexpr Socket no_socket = -1;
int socket_error() { return errno; }
constexpr int in_use_error = EADDRINUSE, not_here_error = EADDRNOTAVAIL;
std::string socket_error_text(int e) { return std::strerror(e); }
void close_socket(Socket s) { close(s); }
void start_sockets() {}
#endif

// Why the address and port cannot be bound, or nothing: tried on a socket of our own.
std::optional<std::string> cannot_bind(const std::string& address, int port) {
  start_sockets();
  sockaddr_storage sa{};
  socklen_t len = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&sa);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&sa);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    len = sizeof *v4;
  } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    len = sizeof *v6;
  } else {
    return "--bind " + address + " is not an IPv4 or IPv6 address";
  }
  const Socket sock = socket(sa.ss_family, SOCK_STREAM, 0);
  if (sock == no_socket)
    return std::string("cannot make a socket: ") + socket_error_text(socket_error());
#if !defined(_WIN32)
  // (As the server binds: a port a stopped server left in TIME_WAIT is free. Windows'
  // SO_REUSEADDR would take a port in use, and is not needed there for this.)
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
  std::optional<std::string> why;
  if (::bind(sock, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
    const int e = socket_error();
    if (e == in_use_error)
      why = "port " + std::to_string(port) + " is in use";
    else if (e == not_here_error)
      why = "--bind " + address + " is not an address of this computer";
    else
      why = "cannot listen on " + address + " port " + std::to_string(port) + ": " +
            socket_error_text(e);
  }
  close_socket(sock);
  return why;
}

// Why the address and port cannot be listened on, or nothing: tried on sockets of our
// own first, so that the message says which (the server's bind only says no).
std::optional<std::string> cannot_listen(const std::string& address, int port) {
  if (auto why = cannot_bind(address, port)) return why;
  // The other loopback address's server would answer "localhost" on this port too.
  const std::string other = address == "::1" ? "127.0.0.1" : address == "127.0.0.1" ? "::1" : "";
  const std::string in_use = "port " + std::to_string(port) + " is in use";
  if (!other.empty() && cannot_bind(other, port) == in_use)
    return in_use + " on " + other + ", which \"localhost\" reaches too";
  return std::nullopt;
}

#if defined(_WIN32)
// Ctrl-C, Ctrl-Break and closing the console window: Windows calls the handler on a
// thread of its own, where stopping may take locks.
std::function<void()>* stop_server = nullptr;
BOOL WINAPI on_console_stop(DWORD) {
  if (stop_server != nullptr) (*stop_server)();
  return TRUE;
}
#endif

// Opens a page in the user's browser; says so on standard error when it cannot.
void open_in_browser(const std::string& url) {
#if defined(_WIN32)
  const auto done = reinterpret_cast<intptr_t>(
      ShellExecuteW(nullptr, L"open", host::wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (done <= 32)
    std::fprintf(stderr, "gaugehost: could not open a browser: open %s\n", url.c_str());
#else
  // (Not waited for: the server serves meanwhile.)
  pid_t pid = 0;
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    std::fprintf(stderr, "gaugehost: could not open a browser (xdg-open): open %s\n", url.c_str());
#endif
}

int serve(const Options& o) {
  if (o.feed.print_fgfs_options) {
    std::fputs(fgfs_options(o.feed).c_str(), stdout);
    return 0;
  }
  std::optional<web::FeedOptions> feed;
  if (!o.feed.source.empty()) feed = feed_options(o.feed);
  host::report_crashes();
#if !defined(_WIN32)
  // Ctrl-C and SIGTERM are taken by one thread of ours, not by whichever thread they
  // land on: stopping takes locks, which a signal handler must not.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
#endif
  if (o.port != 0)
    if (auto why = cannot_listen(o.bind, o.port)) throw std::runtime_error(*why);
  const std::string layout = !o.edit.empty()    ? o.edit
                             : o.layout.empty() ? default_layout()
                                                : o.layout;
  std::string scenarios = o.scenarios;
  if (scenarios.empty()) {
    // Beside the layout, if there are any.
    const fs::path beside = host::file_path(layout).parent_path() / "scenarios";
    std::error_code ec;
    if (fs::is_directory(beside, ec)) scenarios = host::utf8(beside);
  }
  web::LivePanel panel({layout, host::module_path(o.dirs), scenarios, !o.edit.empty(), feed});
  web::Server server(panel);
  const int bound = server.bind(o.bind, o.port);
  if (bound < 0) {
    if (auto why = cannot_listen(o.bind, o.port)) throw std::runtime_error(*why);
    throw std::runtime_error("cannot listen on " + o.bind + " port " + std::to_string(o.port));
  }
  panel.start();
#if defined(_WIN32)
  std::function<void()> stop = [&server] { server.stop(); };
  stop_server = &stop;
  SetConsoleCtrlHandler(on_console_stop, TRUE);
#else
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    server.stop();
  });
#endif
  // An IPv6 address goes in brackets in a URL.
  const std::string host = o.bind.find(':') != std::string::npos ? "[" + o.bind + "]" : o.bind;
  std::printf("gaugehost: serving the panel at http://%s:%d/%s (Ctrl-C stops)\n", host.c_str(),
              bound, o.edit.empty() ? "" : "?edit=1");
  if (feed)
    std::printf("gaugehost: the feed: %s; the controls go to %s\n", feed->source.describe().c_str(),
                feed->controls.describe().c_str());
  std::fflush(stdout);
  if (o.open) {
    // Every address is served: this computer's own is the one to open.
    const std::string shown = o.bind == "0.0.0.0" ? "127.0.0.1" : o.bind == "::" ? "[::1]" : host;
    open_in_browser("http://" + shown + ":" + std::to_string(bound) + "/" +
                    (o.edit.empty() ? "" : "?edit=1"));
  }
  server.run();
#if defined(_WIN32)
  SetConsoleCtrlHandler(on_console_stop, FALSE);
  stop_server = nullptr;
#else
  pthread_kill(waiter.native_handle(), SIGTERM);  // if the server ended on its own
  waiter.join();
#endif
  panel.stop();
  return 0;
}
}  // namespace

Command add_serve(CLI::App& program) {
  auto o = std::make_shared<Options>();
  CLI::App* c = program.add_subcommand("serve", "the live panel in a browser");
  c->footer(
      "Serves the live panel to a browser: the systems model runs in real time and the page\n"
      "draws every gauge on a canvas from the element states the host streams to it (each\n"
      "gauge's bitmaps fetched once). The mouse, a pen or a finger reaches the gauges (left\n"
      "button, repeat while held); a side panel shows the variables (set one with Enter),\n"
      "the key events, the mouse areas, and runs the scenarios of the scenarios folder in a\n"
      "host of their own. Add ?view=panel to the URL for the panel alone, ?gauges=A,B for\n"
      "some gauges, ?zoom=1 for its own size. Another server on the port is an error.\n"
      "The interface for scripts: docs/live-panel.md (the stream: /api/ws as a WebSocket,\n"
      "/api/stream as Server-Sent Events).\n"
      "With --edit the page can also change the layout while the panel runs: drag, scale, add\n"
      "and remove gauges, change the panel's size and colour, see the host's warnings (gauges\n"
      "overlapping or off the panel, mouse areas covered, state nobody publishes), undo, and\n"
      "save to the file; docs/panel-layout.md says how.\n"
      "With --feed a running simulator supplies the variables its mapping names (the model\n"
      "computes the rest) and the panel's switches and knobs go back to it; the side panel\n"
      "shows the feed's state. For FlightGear: gaugehost serve --feed flightgear\n"
      "--print-fgfs-options prints what to start it with; docs/feeds.md tells the rest.");
  auto* panel =
      c->add_option("--panel", o->layout,
                    "the layout; without one, panel/panel.json here or beside the program")
          ->type_name("LAYOUT");
  c->add_option("--edit", o->edit,
                "the layout to edit in the page and save (a new file if there is none; the "
                "panel then starts empty)")
      ->type_name("LAYOUT")
      ->excludes(panel);
  c->add_option("--port", o->port, "the port; 0 takes any free port")
      ->type_name("N")
      ->transform(whole_number(0, 65535))
      ->capture_default_str();
  c->add_option("--bind", o->bind,
                "the address: 127.0.0.1 is this computer only; 0.0.0.0 lets other computers in")
      ->type_name("ADDR")
      ->capture_default_str();
  c->add_option("--scenarios", o->scenarios,
                "the scenarios the page can run; without one, scenarios/ beside the layout if "
                "there is one")
      ->type_name("DIR");
  c->add_flag("--open", o->open, "open the page in the browser once it is served");
  add_feed_options(*c, o->feed, true);
  add_module_path(*c, o->dirs);
  return {c, [o] { return serve(*o); }};
}

}  // namespace cli
