// Outside feeds: the mapping file's rules and mistakes, packets read into variables, the
// panel's key events into property changes, and the feed over real sockets (a simulator's
// datagrams in, a property server's lines out). Built and run on both systems.
#include "host/feed/feed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "host/feed/reading.h"

namespace {

using feed::Mapping;
namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

// Simulator variables by their numbers, typed here as the panel's list gives them.
constexpr uint32_t engine_1_rpm = 0x2BC, engine_1_tgt = 0x277, engine_1_oil_pressure = 0x232,
                   engine_1_fuel_flow = 0x27E, flap_handle = 0x148, altimeter_setting = 0x6D,
                   battery_master = 0x16C;
constexpr uint32_t battery_master_toggle = 0x102C1, heading_bug_up = 0x10157,
                   heading_bug_down = 0x10158, engine_1_start = 0x102FC,
                   engine_1_hp_cock_set = 0x1017F, gear_toggle = 0x10022;

// A small FlightGear mapping: a start-up guard, four inputs with their rules, controls.
const char* const small = R"({
  "source": "flightgear",
  "fuel_density": 6.0,
  "inputs": [
    {"property": "/sim/time/elapsed-sec"},
    {"property": "/engines/engine[0]/rpm", "variable": "engine_1_rpm", "range": [0, 3000], "out_of_range": "hold"},
    {"property": "/engines/engine[0]/egt-degf", "variable": "engine_1_tgt", "unit": "degF", "range": [400, 2700]},
    {"property": "/controls/switches/master-bat", "variable": "battery_master", "unit": "bool"},
    {"property": "/autopilot/settings/heading-bug-deg", "variable": "heading_bug", "unit": "deg", "not_a_number": "ignore"}
  ],
  "startup": [{"property": "/sim/time/elapsed-sec", "at_most": 0}],
  "controls": [
    {"event": "battery_master_toggle", "property": "/controls/switches/master-bat", "action": "toggle"},
    {"event": "heading_bug_up", "property": "/autopilot/settings/heading-bug-deg", "action": "step", "by": 1, "wrap": [0, 360]},
    {"event": "heading_bug_down", "property": "/autopilot/settings/heading-bug-deg", "action": "step", "by": -1, "wrap": [0, 360]},
    {"event": "engine_1_start", "property": "/controls/engines/engine[0]/starter", "action": "set", "value": 1, "release_after": 1.0, "release_value": 0},
    {"event": "engine_1_hp_cock_set", "property": "/controls/engines/engine[0]/mixture", "action": "from_value", "scale": 0.000244140625, "range": [0, 1]},
    {"event": "gear_toggle", "property": "/autopilot/locks/heading", "action": "set", "value": "dg-heading-hold"}
  ]
})";

Mapping small_mapping() { return feed::parse_mapping(small, "small.json"); }

// ---- the mapping file

TEST(FeedMapping, UnitsConvertToTheVariablesUnits) {
  // From the units a simulator sends to the panel's, worked by hand.
  struct Case {
    const char* unit;
    const char* variable;
    double in, out;
  } cases[] = {
      {"degF", "engine_1_tgt", 32, 491.67},          // freezing, in Rankine
      {"degC", "engine_1_tgt", 100, 671.67},         // boiling
      {"psi", "engine_1_oil_pressure", 40, 65520},   // 1638 per psi
      {"psi", "engine_1_psi", 250, 0.5},             // 500 psi a unit
      {"gal/h", "engine_1_fuel_flow", 10, 60},       // 6 pounds a gallon (this mapping's fuel)
      {"kg/h", "engine_1_fuel_flow", 100, 220.462},  // 2.20462 pounds a kilogram
      {"fraction", "flap_handle", 0.5, 8192},        // half travel: the middle detent
      {"fraction", "engine_1_rpm_lever", 1, 16384},  // full travel
      {"inHg", "altimeter_setting", 29.92, 1013.21},
      {"bool", "battery_master", 1, 1},
      {"rpm", "engine_1_rpm", 1234, 1234},  // the variable's own unit
  };
  for (const Case& c : cases) {
    const std::string text =
        std::string(R"({"source": "flightgear", "fuel_density": 6.0, "inputs": [)") +
        R"({"property": "/x", "variable": ")" + c.variable + R"(", "unit": ")" + c.unit + R"("}]})";
    const Mapping m = feed::parse_mapping(text, "m.json");
    EXPECT_NEAR(c.in * m.inputs[0].scale + m.inputs[0].offset, c.out, 0.01)
        << c.unit << " to " << c.variable;
  }
}

TEST(FeedMapping, EachMistakeIsNamedWithItsPlace) {
  const std::string head = R"({"source": "flightgear", "inputs": [)";
  const std::pair<std::string, std::string> cases[] = {
      {"{", "m.json: not JSON"},
      {R"({"source": "flightgear", "inputs": [{"property": "/a", "range": [1, 2e999]}]})",
       "m.json: not JSON"},
      {R"({"source": 5, "inputs": []})", R"(m.json: "source" is "flightgear" or "plain")"},
      {R"({"source": "flightgear", "inputs": [{"property": "/a"}], "controls": [{"event": "engine_1_start", "property": "/a", "action": 1}]})",
       R"("action" is "set", "toggle", "step" or "from_value")"},
      {R"({"source": "xplane", "inputs": []})", R"(m.json: "source" is "flightgear" or "plain")"},
      {head + R"({"property": "/a", "variable": "engine_9_rpm"}]})",
       R"(m.json: inputs[0] (/a): unknown variable "engine_9_rpm")"},
      {head + R"({"property": "/a", "variable": "engine_1_fuel_flow", "unit": "degF"}]})",
       "m.json: inputs[0] (/a): cannot convert degF to pounds per hour (engine_1_fuel_flow); it "
       "converts from \"pounds per hour\", \"gal/h\", \"lb/h\", \"kg/h\""},
      {head + R"({"property": "/a", "variable": "engine_1_rpm", "unit": "rpm", "scale": 2}]})",
       R"(give a "unit" or a "scale" and "offset", not both)"},
      {head + R"({"property": "/a", "varible": "engine_1_rpm"}]})",
       R"(inputs[0]: unknown key "varible")"},
      {head + R"({"property": "a b", "variable": "engine_1_rpm"}]})",
       "is not a name without blanks"},
      {head + R"({"property": "engines/rpm", "variable": "engine_1_rpm"}]})",
       "a property path that starts with /"},
      {head +
           R"({"property": "/a", "variable": "engine_1_rpm"}, {"property": "/b", "variable": "engine_1_rpm"}]})",
       "m.json: inputs[1]: (/b) sets engine_1_rpm, which an input before it sets"},
      {head + R"({"property": "/a", "variable": "engine_1_rpm", "range": [5, 1]}]})",
       R"("range": the lowest is not below the highest)"},
      {head + R"({"property": "/a", "variable": "engine_1_rpm", "out_of_range": "clamp"}]})",
       R"("out_of_range" needs a "range")"},
      {head +
           R"({"property": "/a"}], "controls": [{"event": "battery_master_toggle", "property": "/b", "action": "toggle"}]})",
       "m.json: controls[0] (/b): a toggle starts from the value last read: the property must be "
       "one of the inputs"},
      {head +
           R"({"property": "/a"}], "controls": [{"event": "no_such_event", "property": "/a", "action": "set", "value": 1}]})",
       R"(controls[0] (/a): unknown event "no_such_event")"},
      {head +
           R"({"property": "/a"}], "controls": [{"event": "engine_1_start", "property": "/a", "action": "step", "by": 1}]})",
       R"("step" needs a "range" to keep within or a "wrap" to wrap into)"},
      {head +
           R"({"property": "/a"}], "controls": [{"event": "engine_1_start", "property": "/a", "action": "set", "value": 1, "by": 2}]})",
       R"("by" does not go with "set")"},
      {head + R"({"property": "/a"}], "startup": [{"property": "/b", "below": 0}]})",
       "m.json: startup[0]: /b is not one of the inputs"},
  };
  for (const auto& [text, want] : cases) {
    try {
      feed::parse_mapping(text, "m.json");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(want), std::string::npos)
          << e.what() << "\nwanted: " << want;
    }
  }
}

TEST(FeedMapping, TheShippedFlightGearMappingReadsBothEnginesAndItsProtocolSendsItsInputsInOrder) {
  const Mapping m = feed::flightgear_mapping();
  const feed::Input* rpm2 = m.find_input("/engines/engine[1]/rpm");
  ASSERT_NE(rpm2, nullptr);
  EXPECT_EQ(*rpm2->var, 0x2C4u);  // engine_2_rpm
  const feed::Input* flow = m.find_input("/engines/engine[0]/fuel-flow-gph");
  ASSERT_NE(flow, nullptr);
  EXPECT_DOUBLE_EQ(flow->scale, 6.0);  // avgas: 6 pounds a gallon
  ASSERT_NE(m.find_control(battery_master_toggle), nullptr);
  const std::string xml = feed::flightgear_protocol(m);
  // One chunk a input, in the mapping's order: the elapsed time first, as the guard reads it.
  size_t chunks = 0;
  for (size_t at = xml.find("<chunk>"); at != std::string::npos; at = xml.find("<chunk>", at + 1))
    ++chunks;
  EXPECT_EQ(chunks, m.inputs.size());
  EXPECT_LT(xml.find("/sim/time/elapsed-sec"), xml.find("/engines/engine[0]/rpm"));
  EXPECT_NE(xml.find("<var_separator>,</var_separator>"), std::string::npos);
}

// ---- packets into variables

std::map<uint32_t, double> sets_of(const feed::Taken& t) { return {t.sets.begin(), t.sets.end()}; }

TEST(FeedReadings, APacketSetsItsVariablesByTheRulesOfEachValue) {
  const Mapping m = small_mapping();
  feed::Readings r(m);
  auto take = [&](const std::string& line) { return r.take(feed::read_packets(m, line).at(0)); };

  feed::Taken t = take("12.5,1500,1040.33,1,90\n");
  ASSERT_EQ(t.kind, feed::Taken::Kind::Applied);
  EXPECT_EQ(sets_of(t),
            (std::map<uint32_t, double>{
                {engine_1_rpm, 1500}, {engine_1_tgt, 1500}, {battery_master, 1}, {0x6B, 90}}));

  // A start-up frame (the simulator's clock at 0) sets nothing, whatever it says.
  EXPECT_EQ(take("0,9999,0,0,0").kind, feed::Taken::Kind::StartUp);
  // Out of range: the RPM holds (its rule), the TGT is clamped to 2700 R (the default).
  t = take("13,3500,5000,1,91");
  EXPECT_EQ(t.held, 1u);
  EXPECT_EQ(t.clamped, 1u);
  EXPECT_EQ(sets_of(t),
            (std::map<uint32_t, double>{{engine_1_tgt, 2700}, {battery_master, 1}, {0x6B, 91}}));
  // Not a number: the RPM holds its last value; a heading that is not a number drops the
  // whole packet (its rule says ignore).
  t = take("14,nan,1000,0,92");
  EXPECT_EQ(t.held, 1u);
  EXPECT_EQ(sets_of(t).count(engine_1_rpm), 0u);
  EXPECT_EQ(take("15,1600,1000,0,").kind, feed::Taken::Kind::Ignored);
  // 1e999 is beyond a double: as much a non-number as a word; an infinite temperature is
  // held too, not clamped to the top of the dial.
  EXPECT_EQ(take("16,1e999,1000,0,93").held, 1u);
  t = take("17,1500,inf,0,94");
  EXPECT_EQ(t.held, 1u);
  EXPECT_EQ(sets_of(t).count(engine_1_tgt), 0u);

  // Malformed: too few or too many values; a datagram too large.
  EXPECT_EQ(take("1,2,3").kind, feed::Taken::Kind::Malformed);
  EXPECT_EQ(take("1,2,3,4,5,6").why, "6 values where the mapping reads 5");
  EXPECT_EQ(feed::read_packets(m, std::string(9000, '1')).at(0).error, "larger than 8192 bytes");
}

TEST(FeedReadings, APlainFeedTakesNameValueLinesOrAJsonObject) {
  const Mapping m = feed::plain_mapping();
  feed::Readings r(m);
  feed::Taken t =
      r.take(feed::read_packets(m, "engine_1_rpm=1200\n battery_master = 1 \nnot_ours=3\n").at(0));
  EXPECT_EQ(sets_of(t), (std::map<uint32_t, double>{{engine_1_rpm, 1200}, {battery_master, 1}}));
  const feed::Packet p =
      feed::read_packets(m, R"({"engine_1_rpm": 900, "flap_handle": "4096", "x": 1})").at(0);
  EXPECT_EQ(p.unknown, 1u);
  EXPECT_EQ(sets_of(r.take(p)),
            (std::map<uint32_t, double>{{engine_1_rpm, 900}, {flap_handle, 4096}}));
  EXPECT_EQ(feed::read_packets(m, "engine_1_rpm 1200").at(0).error,
            "a line without '=': engine_1_rpm 1200");
  EXPECT_EQ(feed::read_packets(m, "[1, 2]").at(0).error, "a line without '=': [1, 2]");
  EXPECT_EQ(feed::read_packets(m, "{\"a\": ").at(0).error, "not a JSON object");
}

// ---- key events into property changes

TEST(FeedControls, AKeyEventSetsOnlyWhatItMeansFromTheValueLastRead) {
  const Mapping m = small_mapping();
  feed::Readings r(m);
  feed::Controls c(m);
  // Nothing read yet: a toggle has no state to change from, and sends nothing.
  EXPECT_FALSE(c.event(battery_master_toggle, 0, r, 0));
  r.take(feed::read_packets(m, "1,0,500,1,359").at(0));
  auto change = c.event(battery_master_toggle, 0, r, 10);
  ASSERT_TRUE(change);
  EXPECT_EQ(change->property, "/controls/switches/master-bat");
  EXPECT_EQ(change->value, "0");
  // Turned faster than packets come: each step starts from the value last sent, and 359
  // wraps to 0; once the simulator had time to answer, from what it reports again.
  EXPECT_EQ(c.event(heading_bug_up, 0, r, 20)->value, "0");
  EXPECT_EQ(c.event(heading_bug_up, 0, r, 20.1)->value, "1");
  EXPECT_EQ(c.event(heading_bug_up, 0, r, 22)->value, "0");  // 359 read, none sent for 1.9 s
  EXPECT_EQ(c.event(heading_bug_down, 0, r, 30)->value, "358");
  // A lever's value, scaled and kept within the property's range.
  EXPECT_EQ(c.event(engine_1_hp_cock_set, 4096, r, 31)->value, "1");
  EXPECT_EQ(c.event(engine_1_hp_cock_set, 2048, r, 31)->value, "0.5");
  EXPECT_EQ(c.event(engine_1_hp_cock_set, 16384, r, 31)->value, "1")
      << "LOCK OUT: the mixture's top";
  EXPECT_EQ(c.event(gear_toggle, 0, r, 32)->value, "dg-heading-hold");
  // An event the mapping has no control for sends nothing.
  EXPECT_FALSE(c.event(0x10018, 0, r, 33));
}

TEST(FeedControls, AHeldButtonIsLetGoWhenItsEventsStop) {
  const Mapping m = small_mapping();
  feed::Readings r(m);
  feed::Controls c(m);
  EXPECT_EQ(c.event(engine_1_start, 0, r, 0)->value, "1");
  EXPECT_TRUE(c.due(0.5).empty());
  EXPECT_EQ(c.event(engine_1_start, 0, r, 0.8)->value, "1");  // repeated while held
  EXPECT_TRUE(c.due(1.5).empty());
  const auto released = c.due(1.8);
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].property, "/controls/engines/engine[0]/starter");
  EXPECT_EQ(released[0].value, "0");
  EXPECT_TRUE(c.due(5).empty());
}

TEST(FeedControls, ValuesAreWrittenWithoutLocaleOrLoss) {
  EXPECT_EQ(feed::format_value(0.1), "0.1");
  EXPECT_EQ(feed::format_value(29.92), "29.92");
  EXPECT_EQ(feed::format_value(-1), "-1");
  EXPECT_EQ(feed::format_value(1e-7), "1e-07");
}

TEST(FeedOptions, FeedsAndDestinationsAreReadOrRefused) {
  EXPECT_EQ(feed::parse_source("flightgear").port, 5500);
  EXPECT_EQ(feed::parse_source("flightgear:6000").port, 6000);
  EXPECT_EQ(feed::parse_source("udp:7000").kind, feed::Source::Kind::Udp);
  EXPECT_EQ(feed::parse_source("replay:a b.jsonl").file, "a b.jsonl");
  for (const char* bad : {"udp:", "udp:0", "udp:65536", "udp:12x", "tcp:5", "replay:", ""})
    EXPECT_THROW(feed::parse_source(bad), std::invalid_argument) << bad;
  const feed::Destination d = feed::parse_destination("telnet:127.0.0.1:5402");
  EXPECT_EQ(d.kind, feed::Destination::Kind::PropertyServer);
  EXPECT_EQ(d.host, "127.0.0.1");
  EXPECT_EQ(d.port, 5402);
  EXPECT_EQ(d.describe(), "the property server at 127.0.0.1:5402");
  EXPECT_EQ(feed::parse_destination("flightgear").kind, feed::Destination::Kind::PropertyServer);
  EXPECT_EQ(feed::parse_destination("flightgear").port, 5401);
  EXPECT_EQ(feed::parse_destination("udp:10.0.0.2:5600").describe(), "udp 10.0.0.2:5600");
  EXPECT_EQ(feed::parse_destination("none").describe(), "none");
  for (const char* bad : {"telnet:5401", "udp:host:", "ftp:a:1"})
    EXPECT_THROW(feed::parse_destination(bad), std::invalid_argument) << bad;
}

// ---- over sockets

// A feed on a free port of this computer, what it applied, and its controls' property
// server: a listener that keeps every line it is sent.
struct Running {
  explicit Running(feed::Source s = {}, Mapping m = small_mapping()) {
    s.port = 0;
    server.bind({net::ip::make_address("127.0.0.1"), 0});
    server.listen();
    feed::Destination d;
    d.kind = feed::Destination::Kind::PropertyServer;
    d.port = server.local_endpoint().port();
    accepting = std::thread([this] {
      boost::system::error_code ec;
      net::ip::tcp::socket peer = server.accept(ec);
      if (ec) return;
      char buf[1024];
      for (size_t n; (n = peer.read_some(net::buffer(buf), ec)) > 0 && !ec;) {
        std::lock_guard<std::mutex> lk(m_);
        lines.append(buf, n);
      }
    });
    f = std::make_unique<feed::Feed>(
        s, std::move(m), d,
        [this](const std::vector<std::pair<uint32_t, double>>& sets) {
          std::lock_guard<std::mutex> lk(m_);
          for (const auto& [var, v] : sets) applied[var] = v;
        },
        nullptr);
    f->start();
  }
  ~Running() {
    f.reset();
    // A listener that was never called is woken by a connection of our own.
    boost::system::error_code ec;
    net::ip::tcp::socket wake(ioc);
    wake.connect(server.local_endpoint(), ec);
    wake.close(ec);
    if (accepting.joinable()) accepting.join();
  }
  void send(const std::string& datagram) {
    net::ip::udp::socket s(ioc, net::ip::udp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    s.send_to(net::buffer(datagram), {net::ip::make_address("127.0.0.1"), f->port()});
  }
  // Waits (up to 10 s) until `done` holds: nothing here depends on how fast the machine is.
  template <typename F>
  bool until(F done) {
    for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
      {
        std::lock_guard<std::mutex> lk(m_);
        if (done()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  uint64_t dropped(const std::string& why) {
    const auto s = f->status();
    return s["dropped"].contains(why) ? s["dropped"][why].get<uint64_t>() : 0;
  }

  net::io_context ioc;
  net::ip::tcp::acceptor server{ioc, net::ip::tcp::v4()};
  std::thread accepting;
  std::mutex m_;
  std::map<uint32_t, double> applied;
  std::string lines;
  std::unique_ptr<feed::Feed> f;
};

TEST(FeedOverSockets, PacketsSetVariablesAndKeyEventsReachThePropertyServer) {
  Running r;
  EXPECT_EQ(r.f->status()["state"], "waiting");
  r.send("0,0,0,0,0\n");  // start-up
  EXPECT_TRUE(r.until([&] { return r.f->status()["state"] == "start-up"; }));
  r.send("5,1250,1000,0,180\n");
  ASSERT_TRUE(r.until([&] { return r.applied.count(engine_1_rpm) == 1; }));
  EXPECT_EQ(r.applied[engine_1_rpm], 1250);
  EXPECT_EQ(r.f->status()["state"], "live");
  // The battery read 0: its toggle sets 1, and only that.
  r.f->event(battery_master_toggle, 0);
  ASSERT_TRUE(r.until([&] { return r.lines.find("master-bat") != std::string::npos; }));
  EXPECT_EQ(r.lines, "data\r\nset /controls/switches/master-bat 1\r\n");
  EXPECT_TRUE(r.until([&] { return r.f->status()["sent"] == 1; }));
  // A second without packets: the feed is lost, and the values hold.
  EXPECT_TRUE(r.until([&] { return r.f->status()["state"] == "lost"; }));
  EXPECT_EQ(r.applied[engine_1_rpm], 1250);
}

TEST(FeedOverSockets, BadPacketsAreCountedAndDroppedAndAFloodIsTaken) {
  Running r;
  r.send(std::string(9000, '7'));
  r.send("1,2,3\n");
  r.send("not,a,packet,at,all\n");  // five values, none a number: held
  EXPECT_TRUE(r.until([&] { return r.f->status()["packets"] == 2; }));
  EXPECT_EQ(r.dropped("oversized packets"), 1u);
  EXPECT_EQ(r.dropped("malformed packets"), 1u);
  EXPECT_TRUE(r.until([&] {
    return r.dropped("packets ignored (/autopilot/settings/heading-bug-deg is not a number)") == 1;
  }));
  // A flood: 1,000 packets a second for two seconds, every one taken.
  const auto start = Clock::now();
  for (int i = 0; i < 2000; ++i) {
    r.send("9," + std::to_string(1000 + i % 500) + ",1000,1,10\n");
    std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * (i + 1)));
  }
  EXPECT_TRUE(r.until([&] { return r.f->status()["packets"].get<uint64_t>() == 2 + 2000; }))
      << r.f->status().dump();
  // Still running: a packet after the flood is taken.
  r.send("10,1777,1000,1,10\n");
  EXPECT_TRUE(r.until([&] { return r.applied[engine_1_rpm] == 1777; }));
}

TEST(FeedOverSockets, ControlsGoAsDatagramsToABridge) {
  // A bridge that takes the controls as datagrams, and a plain feed that reads the battery.
  net::io_context ioc;
  net::ip::udp::socket bridge(ioc, {net::ip::make_address("127.0.0.1"), 0});
  feed::Destination d;
  d.kind = feed::Destination::Kind::Udp;
  d.port = bridge.local_endpoint().port();
  const Mapping m = feed::parse_mapping(
      R"({"source": "plain", "inputs": [{"name": "bat", "variable": "battery_master"}],
    "controls": [{"event": "battery_master_toggle", "name": "bat", "action": "toggle"}]})",
      "bridge.json");
  feed::Source s;
  s.kind = feed::Source::Kind::Udp;
  s.port = 0;
  std::atomic<int> applied{0};
  feed::Feed f(
      s, m, d, [&](const auto&) { ++applied; }, nullptr);
  f.start();
  net::ip::udp::socket out(ioc, {net::ip::make_address("127.0.0.1"), 0});
  out.send_to(net::buffer(std::string("bat=1")), {net::ip::make_address("127.0.0.1"), f.port()});
  for (auto end = Clock::now() + std::chrono::seconds(10); applied == 0 && Clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  f.event(battery_master_toggle, 0);
  char buf[256];
  net::ip::udp::endpoint from;
  bridge.non_blocking(true);
  size_t n = 0;
  boost::system::error_code ec = net::error::would_block;
  for (auto end = Clock::now() + std::chrono::seconds(10);
       ec == net::error::would_block && Clock::now() < end;) {
    n = bridge.receive_from(net::buffer(buf), from, 0, ec);
    if (ec == net::error::would_block) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(std::string(buf, ec ? 0 : n), "bat=0\n");
  // (Counted once the send returned, which may be after the bridge has it.)
  for (auto end = Clock::now() + std::chrono::seconds(10);
       f.status()["sent"] != 1 && Clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(f.status()["sent"], 1);
}

TEST(FeedReplay, ARecordingPlaysInItsOrderAndThenEnds) {
  // Three packets of a plain feed, a line that is no packet, and the end.
  const std::string file =
      testing::TempDir() + "feed-replay-" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".jsonl";
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(R"({"recording": "plain"})"
               "\n"
               R"({"t": 0.0, "data": "engine_1_rpm=100"})"
               "\n"
               R"({"t": 0.05, "data": "engine_1_rpm=200"})"
               "\n"
               "not a line of a recording\n"
               R"({"t": 0.1, "data": "engine_1_rpm=300"})"
               "\n",
               f);
    std::fclose(f);
  }
  EXPECT_EQ(feed::recorded_source(file), "plain");
  feed::Source s;
  s.kind = feed::Source::Kind::Replay;
  s.file = file;
  std::mutex m;
  std::vector<double> seen;
  feed::Feed f(
      s, feed::plain_mapping(), {},
      [&](const auto& sets) {
        std::lock_guard<std::mutex> lk(m);
        for (const auto& [var, v] : sets)
          if (var == engine_1_rpm) seen.push_back(v);
      },
      nullptr);
  f.start();
  for (auto end = Clock::now() + std::chrono::seconds(10);
       f.status()["state"] != "ended" && Clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(f.status()["state"], "ended");
  f.stop();
  EXPECT_EQ(seen, (std::vector<double>{100, 200, 300}));
  EXPECT_EQ(f.status()["dropped"]["malformed recording lines"], 1);
  std::remove(file.c_str());
  EXPECT_THROW(feed::recorded_source(file), std::runtime_error);
}

TEST(FeedOverSockets, PacketsFromAnotherAddressAreDropped) {
  // The simulator is said to be at 127.0.0.3; this test sends from 127.0.0.1.
  feed::Source s;
  s.from = "127.0.0.3";
  Running r(s);
  r.send("5,1250,1000,0,180\n");
  EXPECT_TRUE(r.until([&] { return r.dropped("packets from another address") == 1; }));
  EXPECT_EQ(r.applied.count(engine_1_rpm), 0u);
  EXPECT_EQ(r.f->status()["packets"], 0);
}

}  // namespace
