#include "host/web/server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <fstream>
#include <iterator>
#include <string_view>

#include "host/web/assets.h"

namespace web {
namespace {

void answer(httplib::Response& res, const json& j) {
  res.set_content(j.dump(), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& why) {
  res.status = status;
  res.set_content(json{{"error", why}}.dump(), "application/json");
}

json body(const httplib::Request& req) {
  try {
    return json::parse(req.body);
  } catch (const json::exception& e) {
    throw BadRequest(400, std::string("the body is not JSON: ") + e.what());
  }
}

}  // namespace

Server::Server(LivePanel& panel) : panel_(panel), http_(std::make_unique<httplib::Server>()) {
  httplib::Server& s = *http_;
  s.set_payload_max_length(max_request_bytes);
  // Small answers go out at once: Nagle and delayed ACKs would hold a message back ~40 ms.
  s.set_tcp_nodelay(true);
  s.set_read_timeout(5, 0);
  s.set_write_timeout(5, 0);
  // One worker per open connection: each page holds its stream and a connection or two
  // for requests. Enough for many screens, so that an idle connection never holds up a
  // live one; idle connections close after a few seconds.
  s.new_task_queue = [] { return new httplib::ThreadPool(max_connections); };
  s.set_keep_alive_max_count(100000);
  s.set_keep_alive_timeout(2);
  // Not SO_REUSEPORT (the library's default): a second server on a port in use must fail,
  // not share the port and answer every other request.
  s.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });

  // Before any body is read: a POST without a length would be read until the read
  // timeout, and two lengths leave the body's end in doubt (RFC 9112, 6.3).
  s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    const size_t lengths = req.get_header_value_count("Content-Length");
    if (lengths > 1) {
      res.set_header("Connection", "close");
      refuse(res, 400, "more than one Content-Length");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.method == "POST" && lengths == 0 && !req.has_header("Transfer-Encoding")) {
      res.set_header("Connection", "close");
      refuse(res, 411, "a POST needs a Content-Length");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  for (const Asset& a : assets()) {
    const std::string path = a.name == "index.html" ? "/" : "/" + std::string(a.name);
    s.Get(path, [a](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(a.content), std::string(a.type));
      res.set_header("Cache-Control", "no-cache");
    });
  }
  // Every API call: BadRequest becomes its 4xx answer.
  auto api = [](auto f) {
    return [f](const httplib::Request& req, httplib::Response& res) {
      try {
        answer(res, f(req));
      } catch (const BadRequest& e) {
        refuse(res, e.status, e.what());
      } catch (const std::exception& e) {
        refuse(res, 500, e.what());
      }
    };
  };
  // path -> the method it takes; any other method gets 405 with Allow.
  std::vector<std::pair<std::string, std::string>> routes;
  auto get = [&](const std::string& path, httplib::Server::Handler h) {
    s.Get(path, std::move(h));
    routes.emplace_back(path, "GET");
  };
  auto post = [&](const std::string& path, httplib::Server::Handler h) {
    s.Post(path, std::move(h));
    routes.emplace_back(path, "POST");
  };
  get("/api/panel", api([this](const httplib::Request&) { return panel_.panel(); }));
  get("/api/scenarios", api([this](const httplib::Request&) { return panel_.scenarios(); }));
  post("/api/mouse", api([this](const httplib::Request& req) { return panel_.mouse(body(req)); }));
  post("/api/vars",
       api([this](const httplib::Request& req) { return panel_.set_variable(body(req)); }));
  post("/api/model",
       api([this](const httplib::Request& req) { return panel_.set_model(body(req)); }));
  post("/api/scenario",
       api([this](const httplib::Request& req) { return panel_.run_scenario(body(req)); }));
  post("/api/scenario/stop",
       api([this](const httplib::Request&) { return panel_.stop_scenario(); }));
  post("/api/reset", api([this](const httplib::Request&) { return panel_.reset(); }));

  // A bitmap as the page draws it; the page asks with the server's instance and the
  // panel's version in the query, so that the answer may be kept for good.
  get(R"(/api/bitmap/(\d{1,6})/(-?\d{1,10})\.png)",
      [this](const httplib::Request& req, httplib::Response& res) {
        const auto png = panel_.bitmap_png(std::stoul(req.matches[1].str()),
                                           static_cast<int32_t>(std::stoll(req.matches[2].str())),
                                           req.get_param_value("transparent") == "1");
        if (!png) return refuse(res, 404, "no such bitmap");
        res.set_content(*png, "image/png");
        res.set_header("Cache-Control", "public, max-age=31536000, immutable");
      });
  get(R"(/api/font/(\d{1,3}))", [this](const httplib::Request& req, httplib::Response& res) {
    const auto path = panel_.font_path(std::stoul(req.matches[1].str()));
    std::string bytes;
    if (path) {
      std::ifstream in(*path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (bytes.empty()) return refuse(res, 404, "no such font");
    res.set_content(bytes, "font/ttf");
    res.set_header("Cache-Control", "public, max-age=86400");
  });

  // The stream: Server-Sent Events, one message per event, a comment every few seconds
  // so that a connection that died is noticed. Not compressed: the library leaves
  // text/event-stream alone, and the messages are small.
  get("/api/stream", [this](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-cache");
    auto seq = std::make_shared<uint64_t>(0);
    auto first = std::make_shared<bool>(true);
    res.set_chunked_content_provider(
        "text/event-stream", [this, seq, first](size_t, httplib::DataSink& sink) {
          if (*first) {
            *first = false;
            // The page tries again half a second after losing the server.
            const std::string retry = "retry: 500\n\n";
            if (!sink.write(retry.data(), retry.size())) return false;
          }
          std::string out;
          if (!panel_.next(*seq, out, 10000)) {
            sink.done();
            return true;
          }
          std::string event = out.empty() ? std::string(": still here\n\n") : std::string();
          size_t at = 0;
          while (at < out.size()) {
            size_t end = out.find('\n', at);
            if (end == std::string::npos) end = out.size();
            event.append("data: ").append(out, at, end - at).append("\n\n");
            at = end + 1;
          }
          return sink.write(event.data(), event.size());
        });
  });

  for (const std::string method : {"GET", "POST", "PUT", "DELETE", "PATCH"}) {
    for (const auto& [path, allowed] : routes) {
      if (method == allowed) continue;
      auto refuse405 = [allowed = allowed](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Allow", allowed);
        refuse(res, 405, req.method + " is not served here: " + allowed + " is");
      };
      if (method == "GET") s.Get(path, refuse405);
      if (method == "POST") s.Post(path, refuse405);
      if (method == "PUT") s.Put(path, refuse405);
      if (method == "DELETE") s.Delete(path, refuse405);
      if (method == "PATCH") s.Patch(path, refuse405);
    }
  }

  // Everything else: a reason with the status (unknown paths and methods, a body too large).
  s.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return;
    std::string why;
    switch (res.status) {
      case 404:
        why = "no such page or API: " + req.method + " " + req.path;
        break;
      case 413:
        why = "the request is larger than " + std::to_string(max_request_bytes) + " bytes";
        break;
      case 400:
        why = "a malformed request";
        break;
      default:
        why = "the request cannot be served";
        break;
    }
    res.set_content(json{{"error", why}}.dump(), "application/json");
  });
}

Server::~Server() { stop(); }

int Server::bind(const std::string& address, int port) {
  if (port == 0) return http_->bind_to_any_port(address);
  return http_->bind_to_port(address, port) ? port : -1;
}

void Server::run() { http_->listen_after_bind(); }

void Server::stop() {
  panel_.close_streams();
  if (http_) http_->stop();
}

}  // namespace web
