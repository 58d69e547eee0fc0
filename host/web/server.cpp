#include "host/web/server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <optional>

#include "host/core/text_file.h"
#include "host/web/assets.h"

namespace web {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// ---- what each request is answered

Answer refusal(int status, const std::string& why) {
  Answer a;
  a.status = status;
  a.body = wire(json{{"error", why}});
  return a;
}

namespace {

bool all_digits(std::string_view s, size_t max) {
  if (s.empty() || s.size() > max) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The value of `key` in a query string ("a=1&b=2"), or "".
std::string_view query_value(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const size_t eq = pair.find('=');
    if (pair.substr(0, eq) == key) return eq == std::string_view::npos ? "" : pair.substr(eq + 1);
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

Answer bitmap(LivePanel& panel, std::string_view rest, std::string_view query) {
  // <module>/<id>.png; the page asks with the server's instance and the panel's version in
  // the query, so that the answer may be kept for good.
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos || rest.size() < 4 || rest.substr(rest.size() - 4) != ".png")
    return refusal(404, "no such bitmap");
  const std::string_view module = rest.substr(0, slash);
  std::string_view id = rest.substr(slash + 1, rest.size() - slash - 5);
  const bool negative = !id.empty() && id[0] == '-';
  if (negative) id.remove_prefix(1);
  if (!all_digits(module, 6) || !all_digits(id, 10)) return refusal(404, "no such bitmap");
  const long long n = std::stoll(std::string(id)) * (negative ? -1 : 1);
  if (n < INT32_MIN || n > INT32_MAX) return refusal(404, "no such bitmap");
  const auto png =
      panel.runner().bitmap_png(std::stoul(std::string(module)), static_cast<int32_t>(n),
                                query_value(query, "transparent") == "1");
  if (!png) return refusal(404, "no such bitmap");
  Answer a{200, "image/png", *png, {{"Cache-Control", "public, max-age=31536000, immutable"}}};
  return a;
}

Answer font(LivePanel& panel, std::string_view rest) {
  if (!all_digits(rest, 3)) return refusal(404, "no such font");
  const auto path = panel.runner().font_path(std::stoul(std::string(rest)));
  std::string bytes;
  try {
    if (path) bytes = host::read_file(*path, "the font file", 64 << 20);
  } catch (const std::runtime_error&) {
    // as if there were none
  }
  if (bytes.empty()) return refusal(404, "no such font");
  return {200, "font/ttf", std::move(bytes), {{"Cache-Control", "public, max-age=86400"}}};
}

using Handler = Answer (*)(LivePanel&, std::string_view rest, std::string_view query,
                           const std::string& body);

struct Route {
  std::string_view path;  // a whole path, or a prefix when it ends in '/'
  std::string_view method;
  Handler handler;
};

// An API call that answers JSON: BadRequest becomes its 4xx answer.
template <json (*f)(LivePanel&, const std::string&)>
Answer api(LivePanel& panel, std::string_view, std::string_view, const std::string& body) {
  try {
    Answer a;
    a.body = wire(f(panel, body));
    return a;
  } catch (const BadRequest& e) {
    return refusal(e.status, e.what());
  } catch (const std::exception& e) {
    return refusal(500, e.what());
  }
}

const Route routes[] = {
    {"/api/panel", "GET", api<[](LivePanel& p, const std::string&) { return p.panel(); }>},
    {"/api/scenarios", "GET",
     api<[](LivePanel& p, const std::string&) { return p.scenarios().list(); }>},
    {"/api/mouse", "POST", api<[](LivePanel& p, const std::string& b) {
       return p.runner().press(read_mouse(parse_body(b)));
     }>},
    {"/api/vars", "POST", api<[](LivePanel& p, const std::string& b) {
       return p.runner().set_variables(read_variables(parse_body(b)));
     }>},
    {"/api/model", "POST", api<[](LivePanel& p, const std::string& b) {
       return p.runner().set_model(read_model_running(parse_body(b)));
     }>},
    {"/api/scenario", "POST", api<[](LivePanel& p, const std::string& b) {
       return p.scenarios().run(read_scenario(parse_body(b)));
     }>},
    {"/api/scenario/stop", "POST",
     api<[](LivePanel& p, const std::string&) { return p.scenarios().stop(); }>},
    {"/api/reset", "POST",
     api<[](LivePanel& p, const std::string&) { return p.runner().reset(); }>},
    {"/api/edit/open", "POST", api<[](LivePanel& p, const std::string& b) {
       return p.editing().open(read_edit_open(parse_body(b)));
     }>},
    {"/api/edit", "POST",
     api<[](LivePanel& p, const std::string& b) { return p.editing().edit(parse_body(b)); }>},
    {"/api/edit/save", "POST",
     api<[](LivePanel& p, const std::string& b) { return p.editing().save(parse_body(b)); }>},
    {"/api/edit/reload", "POST",
     api<[](LivePanel& p, const std::string& b) { return p.editing().reload(parse_body(b)); }>},
    {"/api/edit/palette", "GET",
     api<[](LivePanel& p, const std::string&) { return p.editing().palette(); }>},
    {"/api/edit/palette/", "GET",
     [](LivePanel& p, std::string_view rest, std::string_view, const std::string&) {
       if (rest.size() < 5 || rest.substr(rest.size() - 4) != ".png")
         return refusal(404, "no such module");
       const auto png = p.editable()
                            ? p.editing().palette_png(std::string(rest.substr(0, rest.size() - 4)))
                            : std::nullopt;
       if (!png) return refusal(404, "no such module on the module path");
       return Answer{200, "image/png", *png, {{"Cache-Control", "no-cache"}}};
     }},
    {"/api/bitmap/", "GET",
     [](LivePanel& p, std::string_view rest, std::string_view query, const std::string&) {
       return bitmap(p, rest, query);
     }},
    {"/api/font/", "GET",
     [](LivePanel& p, std::string_view rest, std::string_view, const std::string&) {
       return font(p, rest);
     }},
    // The streams are served by the connection itself; here only when asked wrongly.
    {"/api/stream", "GET",
     [](LivePanel&, std::string_view, std::string_view, const std::string&) {
       return refusal(400, "the stream is served on a connection of its own");
     }},
    {"/api/ws", "GET",
     [](LivePanel&, std::string_view, std::string_view, const std::string&) {
       Answer a = refusal(426, "this is a WebSocket: ask with Upgrade: websocket");
       a.headers.emplace_back("Upgrade", "websocket");
       return a;
     }},
};

}  // namespace

Answer answer(LivePanel& panel, std::string_view method, std::string_view target,
              const std::string& body) {
  const size_t q = target.find('?');
  const std::string_view path = target.substr(0, q);
  const std::string_view query = q == std::string_view::npos ? "" : target.substr(q + 1);
  if (method == "HEAD") method = "GET";

  for (const Asset& a : assets()) {
    // The icon is also where browsers and tools look for one without asking the page.
    const bool icon = a.name == "favicon.svg" && path == "/favicon.ico";
    if (!icon && path != (a.name == "index.html" ? "/" : "/" + std::string(a.name))) continue;
    if (method != "GET") {
      Answer r = refusal(405, std::string(method) + " is not served here: GET is");
      r.headers.emplace_back("Allow", "GET");
      return r;
    }
    return {200, std::string(a.type), std::string(a.content), {{"Cache-Control", "no-cache"}}};
  }
  for (const Route& r : routes) {
    const bool prefix = r.path.back() == '/';
    if (prefix ? path.substr(0, r.path.size()) != r.path : path != r.path) continue;
    if (method != r.method) {
      Answer a = refusal(
          405, std::string(method) + " is not served here: " + std::string(r.method) + " is");
      a.headers.emplace_back("Allow", std::string(r.method));
      return a;
    }
    return r.handler(panel, prefix ? path.substr(r.path.size()) : "", query, body);
  }
  return refusal(404, "no such page or API: " + std::string(method) + " " + std::string(path));
}

// ---- the connections

namespace {

// Whether a Host header names this computer: localhost, 127.x.x.x or [::1], with a port
// or without.
bool loopback_name(std::string_view h) {
  if (h.rfind("[::1]", 0) == 0) return h.size() == 5 || h[5] == ':';
  const std::string_view name = h.substr(0, h.find(':'));
  if (name == "localhost") return true;
  boost::system::error_code ec;
  const auto a = net::ip::make_address_v4(std::string(name), ec);
  return !ec && a.is_loopback();
}

// Whether a Host header names this computer on a server open to the network: an address
// (any: it is how a tablet finds the panel), localhost, or this computer's own name (also
// with ".local"), with a port or without. Any other name may be a rebinding site's.
bool address_or_own_name(std::string_view h) {
  if (h.rfind('[', 0) == 0) {
    const size_t end = h.find(']');
    if (end == std::string_view::npos || (end + 1 < h.size() && h[end + 1] != ':')) return false;
    boost::system::error_code ec;
    net::ip::make_address_v6(std::string(h.substr(1, end - 1)), ec);
    return !ec;
  }
  const auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::string name = lower(std::string(h.substr(0, h.find(':'))));
  boost::system::error_code ec;
  net::ip::make_address_v4(name, ec);
  if (!ec || loopback_name(h)) return true;
  if (name.size() > 6 && name.ends_with(".local")) name.resize(name.size() - 6);
  const std::string own = lower(net::ip::host_name(ec));
  return !ec && !own.empty() && name == own;
}

// Why a request is refused for where it comes from, or "" if it is not.
std::string forbidden(const http::request<http::string_body>& req, bool loopback) {
  const auto host = req[http::field::host];
  const std::string_view h(host.data(), host.size());
  // A browser says which site a request comes from: a page of another site (or of another
  // port of this computer) neither acts on the panel nor loads its API; following a link
  // to the page is fine.
  const auto site = req["Sec-Fetch-Site"];
  if ((site == "cross-site" || site == "same-site") && req["Sec-Fetch-Mode"] != "navigate")
    return "a page of another site may not use this panel";
  // A page of another site may not drive the panel: a browser names the page's origin,
  // and only the panel's own page may press, set or run anything. (Scripts send none.)
  if (req.count(http::field::origin) > 0) {
    const auto origin = req[http::field::origin];
    const std::string_view o(origin.data(), origin.size());
    const size_t scheme = o.find("://");
    if (scheme == std::string_view::npos || o.substr(scheme + 3) != h)
      return "a page from " + std::string(o) + " may not use this panel";
  }
  // A server of this computer only is reached by a name of this computer: a site whose
  // name was made to point here (DNS rebinding) would otherwise pass the Origin check.
  if (loopback && !loopback_name(h))
    return "this panel answers to 127.0.0.1, localhost or [::1] only, not to " + std::string(h);
  if (!loopback && !address_or_own_name(h))
    return "this panel answers to its addresses, localhost and this computer's name only, not "
           "to " +
           std::string(h);
  return "";
}

// While set, news from the panel on this thread wakes no stream yet (see SocketStream).
thread_local bool holding_wakes = false;
thread_local bool wakes_held = false;
struct HoldWakes {
  HoldWakes() { holding_wakes = true; }
  ~HoldWakes() { holding_wakes = false; }
  HoldWakes(const HoldWakes&) = delete;
  HoldWakes& operator=(const HoldWakes&) = delete;
};

}  // namespace

class Stream;
class Connection;

// Where a connection comes from: another computer's are counted per address.
struct Peer {
  net::ip::address address;
  bool remote = false;  // not this computer (its address is not the one it reached us at)
};

struct Server::Impl {
  explicit Impl(LivePanel& p) : panel(p) {}
  LivePanel& panel;
  std::atomic<size_t> connections{0};
  std::atomic<uint64_t> pressers{0};
  bool loopback = false;  // bound to this computer only

  // Who gets in. A connection with no request in hand (idle between requests, its header
  // still coming, or done and closing) is "waiting"; the oldest waiting one is closed to
  // make room for a new one, so that idle and slow connections never lock a page out. Only
  // when every connection is busy or a stream is a new one refused.
  std::mutex admission_m;
  std::map<net::ip::address, size_t> remote_connections;
  std::list<std::weak_ptr<Connection>> waiting;  // oldest first
  // Room for a connection from `peer`, made by closing a waiting one if need be.
  bool admit(const Peer& peer);
  void count(const Peer& peer, int by);
  size_t remote_connections_of(const Peer& peer);
  std::mutex streams_m;
  std::vector<std::weak_ptr<Stream>> streams;
  net::io_context ioc;
  net::thread_pool answers{3};  // see Connection::respond
  tcp::acceptor acceptor{ioc};
  net::steady_timer accept_pause{ioc};

  void accept();
  void add(const std::shared_ptr<Stream>& s);
  void wake_streams();
};

// An open connection, counted while it lives (in all, and per address for another
// computer's).
struct Counted {
  Counted(Server::Impl& s, Peer peer) : s_(s), peer_(std::move(peer)) { s_.count(peer_, 1); }
  ~Counted() { s_.count(peer_, -1); }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  Server::Impl& s_;
  const Peer peer_;
};

// A client following the stream: it takes every message after the last it got, one write
// at a time, whenever the panel has news. A client that reads slowly skips ahead (it gets a
// snapshot) instead of piling messages up here.
class Stream : public std::enable_shared_from_this<Stream> {
 public:
  Stream(Server::Impl& s, const Peer& peer, net::any_io_executor ex)
      : s_(s), count_(s, peer), ex_(ex) {}
  virtual ~Stream() = default;
  void wake() {
    net::post(ex_, [self = shared_from_this()] { self->pump(); });
  }

 protected:
  // Puts one text on the wire and calls written() when it is there.
  virtual void write(std::shared_ptr<const std::string> text) = 0;
  virtual std::string frame(const std::string& messages) = 0;
  virtual void end() = 0;

  // Writes whatever waits: what goes before the messages (the head, a keep-alive
  // comment), the messages since the last write, then the replies; one write at a time.
  void pump() {
    if (writing_ || ended_) return;
    std::string out;
    if (!s_.panel.stream().next(seq_, out, 0)) {
      ended_ = true;
      return end();
    }
    std::string text = std::move(head_);
    head_.clear();
    if (!out.empty()) text += frame(out);
    for (std::string& t : tail_) {
      if (!text.empty()) text += separator();
      text += t;
    }
    tail_.clear();
    if (text.empty()) return;
    writing_ = true;
    write(std::make_shared<const std::string>(std::move(text)));
  }
  void written(beast::error_code ec) {
    writing_ = false;
    if (ec) {
      ended_ = true;
      return end();
    }
    pump();
  }
  virtual std::string separator() { return {}; }

  Server::Impl& s_;
  Counted count_;
  net::any_io_executor ex_;
  uint64_t seq_ = 0;
  bool writing_ = false;
  bool ended_ = false;
  std::string head_;
  std::vector<std::string> tail_;
};

// Server-Sent Events: the body runs until the connection closes; a comment every few
// seconds tells a dead connection from a quiet panel. Not compressed: the messages are
// small, and on loopback or a home network compressing costs more time than it saves.
class EventStream : public Stream {
 public:
  EventStream(Server::Impl& s, const Peer& peer, beast::tcp_stream&& stream)
      : Stream(s, peer, stream.get_executor()),
        stream_(std::move(stream)),
        timer_(stream_.get_executor()) {}
  void start(unsigned version) {
    head_ = ("HTTP/1." + std::to_string(version % 10) +
             " 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
             "Connection: close\r\n\r\n"
             // The page tries again half a second after losing the server.
             "retry: 500\n\n");
    tick();
    pump();
  }

 private:
  void tick() {
    timer_.expires_after(10s);
    timer_.async_wait(
        [self = std::static_pointer_cast<EventStream>(shared_from_this())](beast::error_code ec) {
          if (ec || self->ended_) return;
          if (!self->writing_) {
            self->head_ = ": still here\n\n";
            self->pump();
          }
          self->tick();
        });
  }
  std::string frame(const std::string& out) override {
    std::string event;
    size_t at = 0;
    while (at < out.size()) {
      size_t end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      event.append("data: ").append(out, at, end - at).append("\n\n");
      at = end + 1;
    }
    return event;
  }
  void write(std::shared_ptr<const std::string> text) override {
    stream_.expires_after(10s);  // a client that stopped reading is let go
    net::async_write(stream_, net::buffer(*text),
                     [self = std::static_pointer_cast<EventStream>(shared_from_this()), text](
                         beast::error_code ec, size_t) { self->written(ec); });
  }
  void end() override {
    timer_.cancel();
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

  beast::tcp_stream stream_;
  net::steady_timer timer_;
};

// The page's WebSocket: the stream's messages out (each frame one or more JSON lines), the
// mouse in ({"id": n, "mouse": {...}}, answered {"reply": n, "result" or "error"}).
class SocketStream : public Stream {
 public:
  SocketStream(Server::Impl& s, const Peer& peer, beast::tcp_stream&& stream)
      : Stream(s, peer, stream.get_executor()), ws_(std::move(stream)) {}
  void start(http::request<http::string_body> req) {
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout t =
        websocket::stream_base::timeout::suggested(beast::role_type::server);
    // Pings when quiet, so that a client gone without a word (and what it held) is let go
    // within 10 s.
    t.idle_timeout = 10s;
    t.keep_alive_pings = true;
    ws_.set_option(t);
    ws_.read_message_max(max_request_bytes);
    ws_.text(true);
    ws_.async_accept(req, [self = self()](beast::error_code ec) {
      if (ec) return;
      self->s_.add(self);
      self->read();
      self->pump();
    });
  }

 private:
  std::shared_ptr<SocketStream> self() {
    return std::static_pointer_cast<SocketStream>(shared_from_this());
  }
  void read() {
    ws_.async_read(in_, [self = self()](beast::error_code ec, size_t) {
      if (ec) {
        // Closed, reset or silent past its pings: the page is gone, and so is its press.
        self->ended_ = true;
        self->s_.panel.runner().let_go(self->presser_);
        return;
      }
      self->request(beast::buffers_to_string(self->in_.data()));
      self->in_.consume(self->in_.size());
      self->read();
    });
  }
  // A mouse request. The page that pressed sees the result first: the other clients are
  // woken once its answer (the new states and the reply, one frame) is on its way.
  void request(const std::string& text) {
    json reply = {{"reply", nullptr}};
    {
      const HoldWakes hold;
      try {
        const json r = json::parse(text, nullptr, false);
        if (r.is_discarded()) throw BadRequest(400, "the message is not JSON");
        if (!r.is_object() || !r.contains("mouse"))
          throw BadRequest(400, "expected {\"id\": ..., \"mouse\": {...}}");
        if (r.contains("id")) reply["reply"] = r["id"];
        reply["result"] = s_.panel.runner().press(read_mouse(r["mouse"]), presser_);
      } catch (const BadRequest& e) {
        reply["status"] = e.status;
        reply["error"] = e.what();
      } catch (const std::exception& e) {
        reply["status"] = 500;
        reply["error"] = e.what();
      }
    }
    tail_.push_back(wire(reply));
    pump();
    if (std::exchange(wakes_held, false)) s_.wake_streams();
  }
  std::string frame(const std::string& out) override { return out; }
  std::string separator() override { return "\n"; }
  void write(std::shared_ptr<const std::string> text) override {
    ws_.async_write(net::buffer(*text),
                    [self = self(), text](beast::error_code ec, size_t) { self->written(ec); });
  }
  void end() override {
    ws_.async_close(websocket::close_code::going_away, [self = self()](beast::error_code) {});
  }

  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer in_;
  // This page's number as a presser: what it holds is let go when it goes.
  const uint64_t presser_ = ++s_.pressers;
};

// One HTTP connection: requests one after another (keep-alive), until it turns into a
// stream or closes.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Server::Impl& s, tcp::socket&& socket, Peer peer)
      : s_(s), stream_(std::move(socket)), peer_(std::move(peer)) {}
  ~Connection() {
    std::lock_guard<std::mutex> lk(s_.admission_m);
    leave(s_.waiting);
  }

  void start() {
    // Counted from here; with no room to be made, only a 503.
    if (!s_.admit(peer_))
      return refuse(503, peer_.remote && s_.remote_connections_of(peer_) >= max_per_address
                             ? "this address has " + std::to_string(max_per_address) +
                                   " connections open; try again soon"
                             : "the server has " + std::to_string(max_connections) +
                                   " connections open; try again soon");
    count_.emplace(s_, peer_);
    read();
  }

  const Peer& peer() const { return peer_; }
  // Out of the server's list of waiting connections (its admission lock held).
  void leave(std::list<std::weak_ptr<Connection>>& list) {
    if (in_list_) list.erase(*in_list_);
    in_list_.reset();
  }
  // Closes the connection if it is still waiting for a request (on its own strand).
  void evict() {
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      if (self->waiting_) self->close();
    });
  }

 private:
  // Waiting for a request (evictable) or not; kept in the server's list of waiting ones.
  void wait(bool on) {
    waiting_ = on;
    std::lock_guard<std::mutex> lk(s_.admission_m);
    leave(s_.waiting);
    if (on) in_list_ = s_.waiting.insert(s_.waiting.end(), weak_from_this());
  }

  void read() {
    wait(true);
    parser_.emplace();
    parser_->body_limit(max_request_bytes);
    parser_->header_limit(16 * 1024);
    // An idle keep-alive connection closes after 2 s; a first request gets 5 s to arrive.
    stream_.expires_after(first_ ? 5s : 2s);
    first_ = false;
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->header(ec); });
  }

  void header(beast::error_code ec) {
    wait(false);
    if (quiet_end(ec)) return close();
    if (ec) return malformed(ec);
    const auto& req = parser_->get();
    // Before any body is read: two lengths leave the body's end in doubt (RFC 9112, 6.3),
    // and a POST without a length would be read until the timeout.
    if (req.count(http::field::content_length) > 1)
      return refuse(400, "more than one Content-Length");
    if (req.method() == http::verb::post && !parser_->content_length() && !parser_->chunked())
      return refuse(411, "a POST needs a Content-Length");
    const std::string_view target(req.target().data(), req.target().size());
    const std::string_view path = target.substr(0, target.find('?'));
    const bool upgrade =
        req.method() == http::verb::get && path == "/api/ws" && websocket::is_upgrade(req);
    // Reading as well as acting: a rebinding site must not read the panel's state either.
    if (const std::string why = forbidden(req, s_.loopback); !why.empty()) return refuse(403, why);
    if (upgrade) {
      auto ws = std::make_shared<SocketStream>(s_, peer_, std::move(stream_));
      count_.reset();  // the stream counts itself
      return ws->start(parser_->release());
    }
    if (req.method() == http::verb::get && path == "/api/stream") {
      auto sse = std::make_shared<EventStream>(s_, peer_, std::move(stream_));
      count_.reset();
      sse->start(req.version());
      return s_.add(sse);
    }
    if (req[http::field::expect] == "100-continue") {
      auto go_on = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                      req.version());
      return http::async_write(stream_, *go_on,
                               [self = shared_from_this(), go_on](beast::error_code ec, size_t) {
                                 if (ec) return self->close();
                                 self->body();
                               });
    }
    body();
  }

  void body() {
    stream_.expires_after(5s);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       if (self->quiet_end(ec)) return self->close();
                       if (ec) return self->malformed(ec);
                       self->respond();
                     });
  }

  // Worked out on the answers' pool: a request that waits for the panel's lock (a frame
  // being drawn) or takes long (a scenario's start, a save) holds up no socket; the answer
  // goes back to the connection's own executor.
  void respond() {
    net::post(s_.answers, [self = shared_from_this()] {
      const auto& req = self->parser_->get();
      const std::string_view method(req.method_string().data(), req.method_string().size());
      const std::string_view target(req.target().data(), req.target().size());
      Answer a = answer(self->s_.panel, method, target, req.body());
      net::post(self->stream_.get_executor(),
                [self, a = std::move(a), keep_alive = req.keep_alive(),
                 head = req.method() == http::verb::head, version = req.version()]() mutable {
                  self->send(std::move(a), keep_alive, head, version);
                });
    });
  }

  void send(Answer a, bool keep_alive, bool head, unsigned version) {
    auto res = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(a.status), version);
    res->set(http::field::content_type, a.type);
    for (auto& [name, value] : a.headers) res->set(name, value);
    res->keep_alive(keep_alive);
    res->body() = std::move(a.body);
    res->prepare_payload();
    if (head) {
      // The length the body would have, and no body.
      const auto length = res->body().size();
      res->body().clear();
      res->content_length(length);
    }
    stream_.expires_after(10s);
    http::async_write(stream_, *res,
                      [self = shared_from_this(), res, keep_alive](beast::error_code ec, size_t) {
                        if (ec) return self->close();
                        if (keep_alive) return self->read();
                        self->linger();
                      });
  }

  // The request cannot be read as HTTP: a reason, and the connection closes.
  void malformed(beast::error_code ec) {
    if (ec == http::error::body_limit)
      return refuse(413,
                    "the request is larger than " + std::to_string(max_request_bytes) + " bytes");
    if (ec == http::error::header_limit) return refuse(431, "the request's header is too large");
    refuse(400, "a malformed request: " + ec.message());
  }

  void refuse(int status, const std::string& why) { send(refusal(status, why), false, false, 11); }

  // After the last answer: no more sending, and what the client still sends is read and
  // dropped for a moment, so that closing does not reset the connection before the
  // client has read the answer.
  void linger() {
    wait(true);  // nothing more to do here: it makes room first
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(1s);
    drain_ = std::make_shared<std::array<char, 16384>>();
    drain();
  }
  void drain() {
    stream_.async_read_some(net::buffer(*drain_),
                            [self = shared_from_this()](beast::error_code ec, size_t) {
                              if (ec || (self->drained_ += 16384) > 1024 * 1024)
                                return self->close();
                              self->drain();
                            });
  }

  static bool quiet_end(beast::error_code ec) {
    return ec == http::error::end_of_stream || ec == net::error::eof ||
           ec == beast::error::timeout || ec == net::error::operation_aborted ||
           ec == net::error::connection_reset;
  }
  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  Server::Impl& s_;
  beast::tcp_stream stream_;
  const Peer peer_;
  bool waiting_ = false;                                                   // on the strand
  std::optional<std::list<std::weak_ptr<Connection>>::iterator> in_list_;  // admission_m
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<Counted> count_;
  std::shared_ptr<std::array<char, 16384>> drain_;
  size_t drained_ = 0;
  bool first_ = true;
};

void Server::Impl::accept() {
  acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors, say: try again shortly rather than spin.
      accept_pause.expires_after(100ms);
      accept_pause.async_wait([this](beast::error_code e) {
        if (!e) accept();
      });
      return;
    }
    socket.set_option(tcp::no_delay(true));  // small messages go out at once
    Peer peer;
    beast::error_code e;
    peer.address = socket.remote_endpoint(e).address();
    peer.remote = !e && peer.address != socket.local_endpoint(e).address();
    if (e) return accept();  // gone already
    std::make_shared<Connection>(*this, std::move(socket), std::move(peer))->start();
    accept();
  });
}

void Server::Impl::count(const Peer& peer, int by) {
  connections += by;
  if (!peer.remote) return;
  std::lock_guard<std::mutex> lk(admission_m);
  size_t& n = remote_connections[peer.address];
  n += by;
  if (n == 0) remote_connections.erase(peer.address);
}

size_t Server::Impl::remote_connections_of(const Peer& peer) {
  std::lock_guard<std::mutex> lk(admission_m);
  const auto it = remote_connections.find(peer.address);
  return it == remote_connections.end() ? 0 : it->second;
}

bool Server::Impl::admit(const Peer& peer) {
  // Connections looked at here are let go after the lock: a last owner's destructor takes it.
  std::vector<std::shared_ptr<Connection>> seen;
  std::lock_guard<std::mutex> lk(admission_m);
  const auto mine = remote_connections.find(peer.address);
  const bool address_full =
      peer.remote && mine != remote_connections.end() && mine->second >= max_per_address;
  if (!address_full && connections < max_connections) return true;
  // The oldest waiting connection (of the same address, when that address is what is
  // full) makes room. It is counted until it has closed, a moment later.
  for (auto it = waiting.begin(); it != waiting.end();) {
    // (One whose last owner is gone is passed over: its destructor takes it out.)
    const std::shared_ptr<Connection>& c = seen.emplace_back(it->lock());
    if (!c || (address_full && c->peer().address != peer.address)) {
      ++it;
      continue;
    }
    c->leave(waiting);
    c->evict();
    return true;
  }
  return false;
}

void Server::Impl::add(const std::shared_ptr<Stream>& s) {
  std::lock_guard<std::mutex> lk(streams_m);
  std::erase_if(streams, [](const std::weak_ptr<Stream>& w) { return w.expired(); });
  streams.push_back(s);
}

void Server::Impl::wake_streams() {
  if (holding_wakes) {
    wakes_held = true;
    return;
  }
  std::lock_guard<std::mutex> lk(streams_m);
  for (const auto& w : streams)
    if (auto s = w.lock()) s->wake();
}

Server::Server(LivePanel& panel) : impl_(std::make_unique<Impl>(panel)) {
  panel.stream().on_message([impl = impl_.get()] { impl->wake_streams(); });
  panel.serve_feed_on(&impl_->ioc);
}

Server::~Server() {
  stop();
  impl_->panel.serve_feed_on(nullptr);  // its sockets go before the context they are on
  impl_->panel.stream().on_message(nullptr);
}

namespace {

// The other loopback address: "localhost" in a browser may reach either.
std::optional<net::ip::address> other_loopback(const net::ip::address& ip) {
  if (ip == net::ip::address_v4::loopback()) return net::ip::address_v6::loopback();
  if (ip == net::ip::address_v6::loopback()) return net::ip::address_v4::loopback();
  return std::nullopt;
}

// Whether some program listens on `ip`, `port` (an address this computer lacks: no).
bool in_use(net::io_context& ioc, const net::ip::address& ip, uint16_t port) {
  tcp::acceptor probe(ioc);
  beast::error_code ec;
  probe.open(tcp::endpoint(ip, port).protocol(), ec);
#if !defined(_WIN32)
  if (!ec) probe.set_option(net::socket_base::reuse_address(true), ec);
#endif
  if (!ec) probe.bind(tcp::endpoint(ip, port), ec);
  return ec == net::error::address_in_use;
}

}  // namespace

int Server::bind(const std::string& address, int port) {
  beast::error_code ec;
  const auto ip = net::ip::make_address(address, ec);
  if (ec) return -1;
  impl_->loopback = ip.is_loopback();
  // A port that a server on the other loopback address has is in use too: a browser's
  // "localhost" would reach one or the other. Any free port (0) is tried a few times.
  const auto other = other_loopback(ip);
  for (int tries = 0; tries < (port == 0 ? 8 : 1); ++tries) {
    tcp::acceptor& a = impl_->acceptor;
    a.open(tcp::endpoint(ip, 0).protocol(), ec);
#if defined(_WIN32)
    // Windows' SO_REUSEADDR would let a second server take a port in use; exclusive use
    // keeps it ours (and Windows binds a restarted server's port at once without it).
    using exclusive_use = net::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
    beast::error_code not_needed;
    if (!ec) a.set_option(exclusive_use(true), not_needed);
#else
    // SO_REUSEADDR (a restarted server binds at once), never SO_REUSEPORT: a second server
    // on a port in use must fail, not share the port.
    if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
#endif
    if (!ec) a.bind(tcp::endpoint(ip, static_cast<uint16_t>(port)), ec);
    if (!ec && other && in_use(impl_->ioc, *other, a.local_endpoint().port()))
      ec = net::error::address_in_use;
    if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
    if (!ec) return a.local_endpoint().port();
    beast::error_code ignored;
    a.close(ignored);
  }
  return -1;
}

void Server::run() {
  impl_->accept();
  // One thread for every socket: the panel's news, the feed's packets and the pages'
  // presses go from one to the other without waking another thread. Requests are answered
  // on the pool (Connection::respond).
  impl_->ioc.run();
}

void Server::stop() {
  impl_->panel.stream().close();
  net::post(impl_->ioc, [impl = impl_.get()] {
    beast::error_code ignored;
    impl->acceptor.close(ignored);
  });
  impl_->ioc.stop();
}

}  // namespace web
