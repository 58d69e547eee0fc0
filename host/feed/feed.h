// A live feed: the simulator's packets from a UDP port of this computer (or a recording),
// read by a mapping into the panel's variables; the panel's key events back to the
// simulator's property server. Counts what it drops and says how it is doing.
//
// Threads: the feed's sockets and timer (the packets, the controls' connection, a status four
// times a second) run on one thread: its own, or the one that runs the io_context it is
// given (a server's, so that a packet's values reach the page's socket in that thread's
// turn, with no other thread woken). `apply` and `report` are called on it; event() and
// status() may be called from any thread. A replay reads its file on a thread of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/feed/mapping.h"

namespace boost::asio {
class io_context;
}

namespace feed {

// Where FlightGear sends its generic output, and where its property server listens: the
// defaults of --print-fgfs-options.
inline constexpr uint16_t flightgear_port = 5500;
inline constexpr uint16_t property_server_port = 5401;

// --feed: "flightgear", "flightgear:PORT", "udp:PORT" or "replay:FILE".
struct Source {
  enum class Kind { FlightGear, Udp, Replay } kind = Kind::FlightGear;
  uint16_t port = flightgear_port;
  std::string file;
  std::string bind = "127.0.0.1";  // the address listened on
  std::string from;                // the only sender taken ("" for any on this computer)
  std::string describe() const;
};
// Throws std::invalid_argument with a one-line reason.
Source parse_source(std::string_view text);

// --controls: "none", "flightgear" (its property server on this computer), "telnet:HOST:PORT"
// or "udp:HOST:PORT" (a datagram "PROPERTY=VALUE" each).
struct Destination {
  enum class Kind { None, PropertyServer, Udp } kind = Kind::None;
  std::string host = "127.0.0.1";
  uint16_t port = 0;
  std::string describe() const;
};
Destination parse_destination(std::string_view text);

// Whether `text` is an IPv4 or IPv6 address (--feed-bind, --feed-from).
bool is_address(const std::string& text);

// A recording's first line says how its packets are laid out ("flightgear" or "plain").
std::string recorded_source(const std::string& file);

class Feed {
 public:
  using json = nlohmann::ordered_json;
  // Variables to set, in their units.
  using Apply = std::function<void(const std::vector<std::pair<uint32_t, double>>&)>;
  // The feed's state: source, state, rate, age, counts (see status()).
  using Report = std::function<void(const json&)>;
  // Every datagram as it came, with its time in seconds since start() (feed record).
  using Tap = std::function<void(double, std::string_view)>;

  // With a `context`, the feed runs on the thread that runs it (which must run it until
  // stop()); with none, on a thread of its own.
  Feed(Source source, Mapping mapping, Destination controls, Apply apply, Report report,
       boost::asio::io_context* context = nullptr);
  ~Feed();
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;

  void set_tap(Tap tap);
  // Binds the port (throws std::runtime_error "port 5500 is in use ...") and starts.
  void start();
  // Closes the sockets. On a thread of its own, it returns when the feed has stopped; on a
  // context, the close is posted to it, and what runs there after stop() calls nothing.
  void stop();
  // The UDP port listened on (the one the system chose for port 0); 0 for a replay.
  uint16_t port() const;
  // A key event of the panel: a property change if the mapping has one for it.
  void event(uint32_t id, double value);
  // {"source", "state": "waiting"|"start-up"|"live"|"lost"|"ended", "rate" (packets in
  //  the last second), "age" (seconds since the last packet, null before one), "packets",
  //  "dropped": {why: count}, "controls", "sent"}
  json status();
  // After this long without a packet, the feed is lost and the needles hold.
  static constexpr double lost_after = 1.0;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace feed
