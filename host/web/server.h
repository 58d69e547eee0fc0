// The HTTP side of the live panel: the page (HTML, CSS and JavaScript served from the
// program itself), the JSON API over a LivePanel, and its stream of messages, both as a
// WebSocket (which also takes the page's mouse presses: the quickest way from a press to
// the host and back) and as Server-Sent Events for simple clients. Bad requests get a 4xx
// answer with a reason, as JSON {"error": "..."}.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/web/live_panel.h"

namespace web {

inline constexpr size_t max_request_bytes = 64 * 1024;
// Open connections served at once: streams, requests and idle keep-alive ones. A new one
// beyond it closes the connection that has waited longest without a request in hand
// (idle, or its header still coming); only when none waits does it get 503.
inline constexpr size_t max_connections = 256;
// Connections from one address of another computer (a tablet, or an attacker on the
// network); this computer's own are limited by max_connections only.
inline constexpr size_t max_per_address = 64;

// One request's answer, before it is put on the wire.
struct Answer {
  int status = 200;
  std::string type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Answers a request to the page or the API (all but the streams): the route, its method,
// the body parsed as JSON where the route takes one; a reason with every 4xx.
Answer answer(LivePanel& panel, std::string_view method, std::string_view target,
              const std::string& body);
// The JSON {"error": why} answer with this status.
Answer refusal(int status, const std::string& why);

class Server {
 public:
  explicit Server(LivePanel& panel);
  ~Server();
  // Binds (port 0: any free port) and returns the port, or -1.
  int bind(const std::string& address, int port);
  // Serves until stop(); call after bind().
  void run();
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace web
