/*
 * Receives flight data as UDP datagrams, or replays a recording on its own thread and posts each
 * line to the io_context. take() turns datagrams into variable settings through read_packets and
 * Readings and hands them to Apply. A 250 ms timer sends control changes that fall due and reports
 * the status. Controls go nowhere, out as UDP lines, or to a property server over TCP through a
 * queued outbox with a two-second retry. Sockets, controls and connection state are touched only
 * by handlers on the io_context; counters and state strings read by status() live under the mutex
 * m.
 */
#include "host/feed/feed.h"

#include <atomic>
#include <boost/asio.hpp>
#include <charconv>
#include <chrono>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "host/core/paths.h"
#include "host/feed/reading.h"

namespace feed {
namespace {

namespace net = boost::asio;
using udp = net::ip::udp;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using json = nlohmann::ordered_json;

// from_chars must consume the whole text: "80x", "", "0" and "70000" are all rejected.
uint16_t port_of(std::string_view text, std::string_view whole) {
  unsigned v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || v == 0 ||
      v > 65535)
    throw std::invalid_argument("\"" + std::string(whole) +
                                "\": a port is a number from 1 to 65535");
  return static_cast<uint16_t>(v);
}

}  // namespace

std::string Source::describe() const {
  switch (kind) {
    case Kind::FlightGear:
      return "FlightGear on udp " + bind + ":" + std::to_string(port);
    case Kind::Udp:
      return "udp " + bind + ":" + std::to_string(port);
    case Kind::Replay:
      return "the recording " + file;
  }
  return "";
}

Source parse_source(std::string_view text) {
  Source s;
  if (text == "flightgear") return s;
  if (text.starts_with("flightgear:")) {
    // The 11 characters of "flightgear:" are skipped, so "flightgear:" with nothing after it fails
    // in port_of.
    s.port = port_of(text.substr(11), text);
    return s;
  }
  if (text.starts_with("udp:")) {
    s.kind = Source::Kind::Udp;
    s.port = port_of(text.substr(4), text);
    return s;
  }
  // The size test sends a bare "replay:" to the error below.
  if (text.starts_with("replay:") && text.size() > 7) {
    s.kind = Source::Kind::Replay;
    s.file = std::string(text.substr(7));
    return s;
  }
  throw std::invalid_argument("\"" + std::string(text) +
                              "\" is not a feed: flightgear, flightgear:PORT, udp:PORT or "
                              "replay:FILE");
}

std::string Destination::describe() const {
  switch (kind) {
    case Kind::None:
      return "none";
    case Kind::PropertyServer:
      return "the property server at " + host + ":" + std::to_string(port);
    case Kind::Udp:
      return "udp " + host + ":" + std::to_string(port);
  }
  return "";
}

Destination parse_destination(std::string_view text) {
  Destination d;
  if (text == "none") return d;
  if (text == "flightgear") {
    d.kind = Destination::Kind::PropertyServer;
    d.port = property_server_port;
    return d;
  }
  const bool telnet = text.starts_with("telnet:"), datagrams = text.starts_with("udp:");
  if (telnet || datagrams) {
    const std::string_view rest = text.substr(telnet ? 7 : 4);
    // The last colon splits host from port, so "udp:::1:5500" gives host "::1"; colon > 0 requires
    // a host.
    const size_t colon = rest.rfind(':');
    if (colon != std::string_view::npos && colon > 0) {
      d.kind = telnet ? Destination::Kind::PropertyServer : Destination::Kind::Udp;
      d.host = std::string(rest.substr(0, colon));
      d.port = port_of(rest.substr(colon + 1), text);
      return d;
    }
  }
  throw std::invalid_argument("\"" + std::string(text) +
                              "\" is not a destination for the controls: none, flightgear, "
                              "telnet:HOST:PORT or udp:HOST:PORT");
}

bool is_address(const std::string& text) {
  boost::system::error_code ec;
  net::ip::make_address(text, ec);
  return !ec;
}

std::string recorded_source(const std::string& file) {
  std::ifstream in(host::file_path(file), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the recording " + file);
  std::string line;
  std::getline(in, line);
  // Only the first line is parsed; a line that is not JSON comes back discarded and is rejected.
  const json head = json::parse(line, nullptr, false);
  if (head.is_discarded() || !head.is_object() || !head.contains("recording") ||
      !head["recording"].is_string())
    throw std::runtime_error(file + ":1: not a feed recording (gaugehost feed record makes one)");
  const std::string s = head["recording"].get<std::string>();
  if (s != "flightgear" && s != "plain")
    throw std::runtime_error(file + ":1: a recording of \"" + s + "\", not of flightgear or plain");
  return s;
}

struct Feed::Impl {
  // own is declared before ioc and so initialized first; ioc can refer to *own only because of
  // that order.
  Impl(Source s, Mapping m, Destination d, Apply a, Report r, net::io_context* context)
      : own(context == nullptr ? std::make_unique<net::io_context>() : nullptr),
        ioc(context == nullptr ? *own : *context),
        source(std::move(s)),
        mapping(std::move(m)),
        controls_to(std::move(d)),
        apply(std::move(a)),
        report(std::move(r)),
        readings(mapping),
        controls(mapping) {}

  std::unique_ptr<net::io_context> own;  // with no context given
  net::io_context& ioc;
  const Source source;
  const Mapping mapping;
  const Destination controls_to;
  Apply apply;
  Report report;
  Tap tap;

  // Constructed with ioc, which is declared above them and so already bound.
  udp::socket socket{ioc};
  udp::socket controls_socket{ioc};  // the controls' datagrams, from any address of this computer
  tcp::socket property_server{ioc};
  net::steady_timer tick{ioc};
  std::thread thread, replay_thread;
  std::atomic<bool> stopping{false};
  Clock::time_point started;

  // The feed thread's own.
  Readings readings;
  Controls controls;
  std::array<char, largest_packet + 1> buffer{};
  udp::endpoint sender;
  std::optional<net::ip::address> from;  // the only sender taken, if one is set
  bool connecting = false, connected = false;
  Clock::time_point retry_at{};
  std::deque<std::string> outbox;  // lines waiting for the property server
  bool writing = false;

  // The status, under its own lock.
  std::mutex m;
  std::deque<Clock::time_point> recent;  // packets of the last second
  std::optional<Clock::time_point> last;
  uint64_t packets = 0, sent = 0;
  std::map<std::string, uint64_t> dropped;
  std::string state = "waiting", controls_state;
  bool ended = false;

  double now() const { return std::chrono::duration<double>(Clock::now() - started).count(); }

  void drop(const std::string& why) {
    std::lock_guard<std::mutex> lk(m);
    ++dropped[why];
  }

  // The tap sees each raw datagram before it is parsed, for recording.
  void take(std::string_view datagram) {
    if (tap) tap(now(), datagram);
    for (const Packet& p : read_packets(mapping, datagram)) {
      const Taken t = readings.take(p);
      {
        std::lock_guard<std::mutex> lk(m);
        const auto at = Clock::now();
        last = at;
        recent.push_back(at);
        ++packets;
        // Values held or clamped, and unknown names, are counted per packet even when the packet
        // is applied.
        if (t.held) dropped["values held"] += t.held;
        if (t.clamped) dropped["values clamped"] += t.clamped;
        if (p.unknown) dropped["unknown names"] += p.unknown;
        switch (t.kind) {
          case Taken::Kind::Applied:
            state = "live";
            break;
          case Taken::Kind::StartUp:
            ++dropped["start-up frames"];
            state = "start-up";
            break;
          case Taken::Kind::Ignored:
            ++dropped["packets ignored (" + t.why + ")"];
            break;
          case Taken::Kind::Malformed:
            ++dropped["malformed packets"];
            break;
        }
      }
      // apply runs outside the lock, so a slow apply never holds up status().
      if (t.kind == Taken::Kind::Applied && !t.sets.empty()) apply(t.sets);
    }
  }

  void receive() {
    socket.async_receive_from(net::buffer(buffer), sender,
                              [this](boost::system::error_code ec, size_t n) {
                                if (stopping) return;
                                // The buffer has one byte more than largest_packet, so a longer
                                // datagram fills it to largest_packet + 1 and is caught here as
                                // oversized.
                                if (ec == net::error::message_size || (!ec && n > largest_packet)) {
                                  drop("oversized packets");
                                } else if (ec == net::error::operation_aborted) {
                                  // Aborted means the socket was closed: no new receive.
                                  return;
                                } else if (ec) {
                                  // A datagram our earlier send could not deliver (Windows reports
                                  // it here) or a passing fault: the socket goes on.
                                } else if (from && sender.address() != *from) {
                                  drop("packets from another address");
                                } else {
                                  take(std::string_view(buffer.data(), n));
                                }
                                // Every other outcome arms the next receive.
                                receive();
                              });
  }

  void on_tick() {
    // Re-armed after each run, so due controls are sent and status is reported about four times a
    // second.
    tick.expires_after(std::chrono::milliseconds(250));
    tick.async_wait([this](boost::system::error_code ec) {
      if (ec || stopping) return;
      for (const Change& c : controls.due(now())) send(c);
      if (report) report(status());
      on_tick();
    });
  }

  // ---- the controls
  void send(const Change& c) {
    switch (controls_to.kind) {
      case Destination::Kind::None:
        return;
      case Destination::Kind::Udp: {
        boost::system::error_code ec;
        udp::endpoint to(net::ip::make_address(controls_to.host, ec), controls_to.port);
        // The address is parsed on each send; a bad one only sets the controls state.
        if (ec) return set_controls("not an address: " + controls_to.host);
        const std::string line = c.property + "=" + c.value + "\n";
        // Opened lazily, in the destination's address family.
        if (!controls_socket.is_open()) controls_socket.open(to.protocol(), ec);
        controls_socket.send_to(net::buffer(line), to, 0, ec);
        if (ec) return set_controls(ec.message());
        count_sent();
        return;
      }
      case Destination::Kind::PropertyServer:
        // FlightGear's property server takes one "set PATH VALUE" a line and sets only
        // that property; "data" first turns its prompts off.
        outbox.push_back("set " + c.property + " " + c.value + "\r\n");
        // At most 256 lines wait; beyond that the oldest is dropped and counted.
        if (outbox.size() > 256) {
          outbox.pop_front();
          drop("controls not sent (no property server)");
        }
        return flush();
    }
  }

  void set_controls(std::string s) {
    std::lock_guard<std::mutex> lk(m);
    controls_state = std::move(s);
  }
  void count_sent() {
    std::lock_guard<std::mutex> lk(m);
    ++sent;
  }

  void flush() {
    if (connected) return write_next();
    // Only one connect at a time, and none within two seconds of a failure.
    if (connecting || Clock::now() < retry_at) return;
    connecting = true;
    boost::system::error_code ec;
    const auto address = net::ip::make_address(controls_to.host, ec);
    if (ec) {
      connecting = false;
      retry_at = Clock::now() + std::chrono::seconds(2);
      return set_controls("not an address: " + controls_to.host);
    }
    property_server.async_connect(
        tcp::endpoint(address, controls_to.port), [this](boost::system::error_code ec) {
          connecting = false;
          if (stopping) return;
          if (ec) {
            retry_at = Clock::now() + std::chrono::seconds(2);
            // A failed connect drops every queued line, each counted as not sent.
            const size_t lost = outbox.size();
            outbox.clear();
            {
              std::lock_guard<std::mutex> lk(m);
              dropped["controls not sent (no property server)"] += lost;
            }
            boost::system::error_code ignored;
            property_server.close(ignored);
            return set_controls("cannot reach " + controls_to.describe() + ": " + ec.message());
          }
          connected = true;
          set_controls("connected to " + controls_to.describe());
          // Put at the front so "data" goes out before any queued set line.
          outbox.push_front("data\r\n");
          read_and_forget();
          write_next();
        });
  }

  // What the server says back (nothing in data mode) is read so that it never fills up.
  std::array<char, 512> ignored{};
  void read_and_forget() {
    property_server.async_read_some(net::buffer(ignored),
                                    [this](boost::system::error_code ec, size_t) {
                                      if (stopping) return;
                                      if (ec) return lost_server(ec);
                                      read_and_forget();
                                    });
  }

  void lost_server(boost::system::error_code ec) {
    // Both the reader and the writer can fail on one loss; only the first reports it.
    if (!connected) return;
    connected = false;
    // Reset so the next connection can write; lines still queued wait for that connection.
    writing = false;
    boost::system::error_code ignored_ec;
    property_server.close(ignored_ec);
    set_controls("lost " + controls_to.describe() + ": " + ec.message());
  }

  void write_next() {
    if (writing || outbox.empty() || !connected) return;
    writing = true;
    // The shared_ptr keeps the line alive until the asynchronous write completes.
    auto line = std::make_shared<std::string>(std::move(outbox.front()));
    outbox.pop_front();
    net::async_write(property_server, net::buffer(*line),
                     [this, line](boost::system::error_code ec, size_t) {
                       writing = false;
                       if (stopping) return;
                       if (ec) return lost_server(ec);
                       // Only set lines count as sent, not the opening "data".
                       if (line->starts_with("set ")) count_sent();
                       write_next();
                     });
  }

  json status() {
    std::lock_guard<std::mutex> lk(m);
    const auto at = Clock::now();
    while (!recent.empty() && at - recent.front() > std::chrono::seconds(1)) recent.pop_front();
    json s;
    s["source"] = source.describe();
    const double age = last ? std::chrono::duration<double>(at - *last).count() : -1;
    // ended wins over lost, and lost over the state last set: a feed silent for more than
    // lost_after seconds reads "lost".
    s["state"] = ended ? "ended" : last && age > lost_after ? "lost" : state;
    s["rate"] = recent.size();
    // The age in seconds, rounded to the millisecond; null before the first packet.
    s["age"] = last ? json(std::round(age * 1000) / 1000) : json(nullptr);
    s["packets"] = packets;
    s["dropped"] = json::object();
    for (const auto& [why, n] : dropped) s["dropped"][why] = n;
    s["controls"] = controls_to.kind == Destination::Kind::None ? "not sent anywhere"
                    : controls_state.empty()                    ? controls_to.describe()
                                                                : controls_state;
    s["sent"] = sent;
    return s;
  }

  // A recording, played with its timing: each datagram handed to the feed's thread at
  // the time it came.
  void replay() {
    std::ifstream in(host::file_path(source.file), std::ios::binary);
    std::string line;
    std::getline(in, line);  // the head, read by recorded_source()
    size_t number = 1;
    const auto start = Clock::now();
    while (!stopping && std::getline(in, line)) {
      ++number;
      const json j = json::parse(line, nullptr, false);
      if (j.is_discarded() || !j.is_object() || !j.contains("t") || !j["t"].is_number() ||
          !j.contains("data") || !j["data"].is_string()) {
        drop("malformed recording lines");
        continue;
      }
      // t is seconds from the start of the replay; a negative t is played at once.
      const auto due =
          start + std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double>(std::max(0.0, j["t"].get<double>())));
      // Sleeps in steps of at most 50 ms so that stop() is noticed quickly.
      while (!stopping && Clock::now() < due)
        std::this_thread::sleep_for(
            std::min<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(50)));
      // take() runs on the io_context, not this thread, so Readings and the tap are used from one
      // place only.
      net::post(ioc, [this, data = j["data"].get<std::string>()] { take(data); });
    }
    net::post(ioc, [this] {
      std::lock_guard<std::mutex> lk(m);
      ended = true;
    });
  }
};

Feed::Feed(Source source, Mapping mapping, Destination controls, Apply apply, Report report,
           net::io_context* context)
    : impl_(std::make_unique<Impl>(std::move(source), std::move(mapping), std::move(controls),
                                   std::move(apply), std::move(report), context)) {}

Feed::~Feed() { stop(); }

void Feed::set_tap(Tap tap) { impl_->tap = std::move(tap); }

void Feed::start() {
  Impl& i = *impl_;
  i.started = Clock::now();
  if (i.source.kind == Source::Kind::Replay) {
    // Checked here so that a file which is no recording throws from start() instead of failing
    // later on the replay thread.
    recorded_source(i.source.file);  // a file that is no recording fails here, at once
    // Captures the Impl by reference; it is held by unique_ptr, so its address stays fixed while
    // the thread runs.
    i.replay_thread = std::thread([&i] { i.replay(); });
  } else {
    boost::system::error_code ec;
    const auto address = net::ip::make_address(i.source.bind, ec);
    if (ec) throw std::runtime_error("--feed-bind: " + i.source.bind + " is not an address");
    if (!i.source.from.empty()) {
      i.from = net::ip::make_address(i.source.from, ec);
      if (ec) throw std::runtime_error("--feed-from: " + i.source.from + " is not an address");
    }
    // The socket's family follows the bind address, v6 or v4.
    i.socket.open(address.is_v6() ? udp::v6() : udp::v4());
    i.socket.bind(udp::endpoint(address, i.source.port), ec);
    if (ec)
      throw std::runtime_error("cannot listen for the feed on udp " + i.source.bind + ":" +
                               std::to_string(i.source.port) + ": " + ec.message());
    i.receive();
  }
  i.on_tick();
  // A thread is started only for a context of the feed's own; a given context is run by its
  // caller.
  if (i.own) i.thread = std::thread([&i] { i.ioc.run(); });
}

void Feed::stop() {
  Impl& i = *impl_;
  // exchange makes stop run once, so the destructor's call after an explicit stop() does nothing.
  if (i.stopping.exchange(true)) return;
  // The closes are posted so they run on the io_context; the handlers then see stopping and do not
  // re-arm.
  net::post(i.ioc, [&i] {
    boost::system::error_code ec;
    i.socket.close(ec);
    i.controls_socket.close(ec);
    i.property_server.close(ec);
    i.tick.cancel();
  });
  if (i.replay_thread.joinable()) i.replay_thread.join();
  if (i.thread.joinable()) i.thread.join();
}

uint16_t Feed::port() const {
  boost::system::error_code ec;
  // 0 for a replay or a socket that is not open.
  return impl_->socket.is_open() && impl_->source.kind != Source::Kind::Replay
             ? impl_->socket.local_endpoint(ec).port()
             : 0;
}

void Feed::event(uint32_t id, double value) {
  // Posted, so controls and readings are only touched on the io_context, and any change that falls
  // due is sent from there.
  net::post(impl_->ioc, [this, id, value] {
    Impl& i = *impl_;
    if (const auto c = i.controls.event(id, value, i.readings, i.now())) i.send(*c);
  });
}

Feed::json Feed::status() { return impl_->status(); }

}  // namespace feed
