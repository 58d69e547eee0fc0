// The live panel's server: what it answers to good requests, and that bad ones (unknown
// paths, malformed or oversized bodies, path traversal, wrong values) get a 4xx answer
// with a reason and leave it serving.
#include "host/web/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <tuple>

#include "host/sim/catalogue.h"

namespace {

using json = nlohmann::json;

// A press or release on the live panel, as the page's mouse request asks it.
json mouse(web::LivePanel& p, const json& request) {
  return json::parse(p.runner().press(web::read_mouse(web::json::parse(request.dump()))).dump());
}

class Serve : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    panel = new web::LivePanel({VK4_TEST_LAYOUT, {VK4_TEST_MODULE_DIR}, VK4_TEST_SCENARIOS});
    server = new web::Server(*panel);
    port = server->bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    panel->start();
    thread = new std::thread([] { server->run(); });
  }
  static void TearDownTestSuite() {
    server->stop();
    thread->join();
    panel->stop();
    delete thread;
    delete server;
    delete panel;
  }
  httplib::Client client() {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(10, 0);
    return c;
  }
  static json reason(const httplib::Result& r) { return json::parse(r->body); }
  // Reads the stream's messages until `until` says so (or 10 s pass); returns them.
  std::vector<json> stream(const std::function<bool(const json&)>& until) {
    auto c = client();
    std::vector<json> seen;
    std::string buffer;
    const auto start = std::chrono::steady_clock::now();
    c.Get("/api/stream", [&](const char* data, size_t n) {
      buffer.append(data, n);
      for (size_t end; (end = buffer.find("\n\n")) != std::string::npos;) {
        const std::string event = buffer.substr(0, end);
        buffer.erase(0, end + 2);
        if (event.rfind("data: ", 0) == 0) {
          seen.push_back(json::parse(event.substr(6)));
          if (until(seen.back())) return false;
        }
      }
      return std::chrono::steady_clock::now() - start < std::chrono::seconds(10);
    });
    return seen;
  }
  int gauge_index(const std::string& name) {
    const json p = json::parse(client().Get("/api/panel")->body);
    for (size_t i = 0; i < p["gauges"].size(); ++i)
      if (p["gauges"][i]["name"] == name) return static_cast<int>(i);
    return -1;
  }

  static web::LivePanel* panel;
  static web::Server* server;
  static std::thread* thread;
  static int port;
};
web::LivePanel* Serve::panel = nullptr;
web::Server* Serve::server = nullptr;
std::thread* Serve::thread = nullptr;
int Serve::port = 0;

TEST_F(Serve, ThePageAndThePanel) {
  auto c = client();
  auto page = c.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<canvas id=\"panel\""), std::string::npos);
  EXPECT_EQ(c.Get("/app.js")->status, 200);
  // Its icon, also where a browser looks without asking the page.
  for (const char* icon : {"/favicon.svg", "/favicon.ico"}) {
    auto r = c.Get(icon);
    ASSERT_EQ(r->status, 200) << icon;
    EXPECT_EQ(r->get_header_value("Content-Type"), "image/svg+xml") << icon;
    EXPECT_EQ(r->body.rfind("<svg", 0), 0u) << icon;
  }
  auto p = c.Get("/api/panel");
  ASSERT_EQ(p->status, 200);
  const json j = json::parse(p->body);
  // The default panel: every gauge but the three variants that repeat another's picture.
  EXPECT_EQ(j["gauges"].size(), 44u);
  EXPECT_TRUE(j["backdrop"].is_string()) << "the panel's colour and placards, a PNG";
  // Each mouse area says what a click on it sends; a repeating one ends in "+".
  std::map<std::string, std::vector<std::string>> labels;
  for (const json& g : j["gauges"])
    for (const json& a : g["areas"]) labels[g["name"]].push_back(a["label"]);
  EXPECT_EQ(labels["vk4_battery"], std::vector<std::string>{"0x102C1"});
  EXPECT_EQ(labels["vk4_knob_heading"], (std::vector<std::string>{"0x10158+", "0x10157+"}));
  EXPECT_EQ(labels["vk4_engstart"], std::vector<std::string>{"0x102FC+"});
  EXPECT_EQ(json::parse(c.Get("/api/panel")->body), j) << "the same description again";
}

TEST_F(Serve, AClickSendsItsEventAndTheGaugesNewStateIsStreamed) {
  auto c = client();
  // The battery switch's box is (0, 0, 39, 48): a press at (20, 24) of it.
  json at;
  const json panel_now = json::parse(c.Get("/api/panel")->body);
  const int battery = gauge_index("vk4_battery");
  ASSERT_GE(battery, 0);
  at = panel_now["gauges"][battery]["at"];
  // Its lever: an icon whose frame the stream carries.
  EXPECT_EQ(panel_now["gauges"][battery]["elements"][1]["kind"], "icon");
  const std::vector<json> first = stream([](const json& m) { return m.value("snapshot", false); });
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0]["instance"], panel_now["instance"]);
  EXPECT_EQ(first[0]["gauges"][battery][1][1], 0) << "OFF: frame 0";
  const uint64_t after = first[0]["seq"];

  // The press once the stream below is following (its first message in), so that the
  // changes come as messages after its snapshot however slowly the machine runs.
  std::atomic<bool> following{false};
  std::thread press([&] {
    for (int i = 0; i < 1000 && !following; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const json down = {
        {"action", "down"}, {"x", at[0].get<int>() + 20}, {"y", at[1].get<int>() + 24}};
    auto r = client().Post("/api/mouse", down.dump(), "application/json");
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(json::parse(r->body)["gauge"], "vk4_battery");
    EXPECT_TRUE(json::parse(r->body)["handled"]);
    EXPECT_EQ(client().Post("/api/mouse", R"({"action": "up"})", "application/json")->status, 200);
  });
  bool on = false, logged = false, var = false;
  stream([&](const json& m) {
    following = true;
    if (m.value("snapshot", false) || m["seq"].get<uint64_t>() <= after) return false;
    for (const auto& g : m.value("gauges", json::array()))
      on = on || (g[0] == battery && g[1][1] == 1);
    for (const auto& e : m.value("events", json::array()))
      logged = logged || e["event"] == "0x102C1";
    var = var || m.value("vars", json::object()).value("battery_master", json(0.0)) == 1.0;
    return on && logged && var;
  });
  press.join();
  EXPECT_TRUE(on) << "the lever's new frame";
  EXPECT_TRUE(logged);
  EXPECT_TRUE(var);
  // Outside every gauge: nothing.
  const json none = json::parse(
      c.Post("/api/mouse", R"({"action": "down", "x": 1, "y": 1})", "application/json")->body);
  EXPECT_TRUE(none["gauge"].is_null());
}

// The page's WebSocket, from a test: each frame holds one or more JSON lines.
class PageSocket {
 public:
  explicit PageSocket(int port) : ws_(io_) {
    boost::asio::ip::tcp::resolver r(io_);
    boost::asio::connect(ws_.next_layer(), r.resolve("127.0.0.1", std::to_string(port)));
    ws_.handshake("127.0.0.1", "/api/ws");
  }
  std::vector<json> read() {
    boost::beast::flat_buffer b;
    ws_.read(b);
    std::vector<json> out;
    std::istringstream lines(boost::beast::buffers_to_string(b.data()));
    for (std::string line; std::getline(lines, line);) out.push_back(json::parse(line));
    return out;
  }
  void send(const std::string& text) { ws_.write(boost::asio::buffer(text)); }

 private:
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
};

TEST_F(Serve, ThePageSocketStreamsAndTakesPresses) {
  const int battery = gauge_index("vk4_battery");
  const json at = json::parse(client().Get("/api/panel")->body)["gauges"][battery]["at"];
  PageSocket page(port), other(port);
  const json snapshot = page.read().at(0);
  ASSERT_TRUE(snapshot.value("snapshot", false));
  const int frame = snapshot["gauges"][battery][1][1];
  other.read();

  // A press on the battery: the lever's new frame reaches the page that pressed before, or
  // with, the reply to its press; and the other page sees it too.
  page.send(json{
      {"id", 7},
      {"mouse", {{"action", "down"}, {"x", at[0].get<int>() + 20}, {"y", at[1].get<int>() + 24}}}}
                .dump());
  const auto flipped = [&](const json& m) {
    for (const auto& g : m.value("gauges", json::array()))
      if (g[0] == battery && g[1][1] != frame) return true;
    return false;
  };
  bool seen = false, replied = false;
  for (int frames = 0; frames < 50 && !replied; ++frames)
    for (const json& m : page.read()) {
      seen = seen || flipped(m);
      if (m.contains("reply")) {
        EXPECT_EQ(m["reply"], 7);
        EXPECT_EQ(m["result"]["gauge"], "vk4_battery");
        EXPECT_TRUE(m["result"]["handled"]);
        EXPECT_TRUE(seen) << "the reply came before the picture it answers";
        replied = true;
      }
    }
  EXPECT_TRUE(replied);
  bool other_seen = false;
  for (int frames = 0; frames < 50 && !other_seen; ++frames)
    for (const json& m : other.read()) other_seen = other_seen || flipped(m);
  EXPECT_TRUE(other_seen);
  page.send(R"({"id": 8, "mouse": {"action": "up"}})");

  // Bad messages: a reply with the status and the reason, and the socket stays open.
  const std::tuple<const char*, json, int, const char*> bad[] = {
      {"{not json", nullptr, 400, "the message is not JSON"},
      {R"({"id": 9, "vars": {}})", nullptr, 400, "expected {\"id\": ..., \"mouse\""},
      {R"({"id": 10, "mouse": {"action": "wiggle"}})", 10, 400, "\"action\" is down or up"},
      {R"({"id": 11, "mouse": {"action": "down", "x": 1e300, "y": 3}})", 11, 400,
       "\"x\" is out of range"},
  };
  for (const auto& [text, id, status, says] : bad) {
    page.send(text);
    json reply;
    for (int frames = 0; frames < 50 && reply.is_null(); ++frames)
      for (const json& m : page.read())
        if (m.contains("reply") && m["reply"] != 8) reply = m;
    EXPECT_EQ(reply["reply"], id) << text;
    EXPECT_EQ(reply["status"], status) << text;
    EXPECT_NE(reply.value("error", "").find(says), std::string::npos) << reply.dump();
  }
  // Back as it was, for the other tests.
  page.send(json{
      {"mouse", {{"action", "down"}, {"x", at[0].get<int>() + 20}, {"y", at[1].get<int>() + 24}}}}
                .dump());
  page.send(R"({"mouse": {"action": "up"}})");
}

// The seq of the latest `event` in the panel's log of its latest events (0: none).
uint64_t latest(web::LivePanel& panel, const std::string& event) {
  uint64_t seq = 0;
  const json s = json::parse(panel.runner().snapshot(seq));
  uint64_t last = 0;
  for (const json& e : s["events"])
    if (e["event"] == event) last = e["seq"];
  return last;
}

// Waits (up to 10 s) for `event` to be logged after seq `after`: the latest seq, or 0.
uint64_t logged_after(web::LivePanel& panel, const std::string& event, uint64_t after) {
  for (int i = 0; i < 200; ++i) {
    if (const uint64_t now = latest(panel, event); now > after) return now;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

// Whether `event` stops being sent: none logged for 600 ms, within 10 s. A held area
// repeats every 100 ms.
bool stops(web::LivePanel& panel, const std::string& event) {
  using clock = std::chrono::steady_clock;
  uint64_t last = latest(panel, event);
  auto since = clock::now();
  for (const auto deadline = since + std::chrono::seconds(10); clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (const uint64_t now = latest(panel, event); now != last) {
      last = now;
      since = clock::now();
    } else if (clock::now() - since > std::chrono::milliseconds(600)) {
      return true;
    }
  }
  return false;
}

TEST_F(Serve, APressEndsWithThePageThatPressedAndNeverOutlivesTheLongestPress) {
  client().Post("/api/model", R"({"running": true})", "application/json");
  // Areas that repeat while held: the heading knob's left half (the bug turns left) and
  // START (the selected engine's starter), each at a point of its own pixels, found on the
  // panel where the layout shows the gauge.
  const std::tuple<const char*, int, int, const char*> held[] = {
      {"vk4_knob_heading", 14, 26, "0x10158"},
      {"vk4_engstart", 25, 61, "0x102FC"},
  };
  const json shown = json::parse(client().Get("/api/panel")->body)["gauges"];
  for (const auto& [gauge, gx, gy, event] : held) {
    SCOPED_TRACE(gauge);
    const json& g = shown[gauge_index(gauge)];
    const double scale = g["scale"];
    const int x = g["at"][0].get<int>() + static_cast<int>(gx * scale);
    const int y = g["at"][1].get<int>() + static_cast<int>(gy * scale);
    const std::string down = json{{"action", "down"}, {"x", x}, {"y", y}}.dump();
    // Over the socket: the page goes (its socket closes without a word) and the press with
    // it; another page that comes and goes meanwhile lets go of nothing.
    {
      auto presser = std::make_unique<PageSocket>(port);
      presser->read();
      const uint64_t before = latest(*panel, event);
      presser->send(R"({"id": 1, "mouse": )" + down + "}");
      ASSERT_GT(logged_after(*panel, event, before), 0u) << "the held area repeats";
      PageSocket(port).read();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_GT(logged_after(*panel, event, latest(*panel, event)), 0u)
          << "a page that held nothing took the press";
      presser.reset();
      EXPECT_TRUE(stops(*panel, event)) << "the press outlived its page";
    }
    // Over POST (no connection owns it): the host lets go after the longest press.
    panel->runner().set_longest_press(std::chrono::milliseconds(1000));
    const uint64_t before = latest(*panel, event);
    auto r = client().Post("/api/mouse", down, "application/json");
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(json::parse(r->body)["gauge"], gauge);
    EXPECT_GT(logged_after(*panel, event, before), 0u) << "held by POST, it repeats";
    EXPECT_TRUE(stops(*panel, event)) << "held past the longest press";
    panel->runner().set_longest_press(web::PanelRunner::longest_press);
  }
  client().Post("/api/reset", "{}", "application/json");
}

TEST_F(Serve, BitmapsAndFontsAreServedOnceForGood) {
  auto c = client();
  const json p = json::parse(c.Get("/api/panel")->body);
  const json& rpm = p["gauges"][gauge_index("vk4_rpm1")];
  const std::string url = "/api/bitmap/" + std::to_string(rpm["module_index"].get<int>()) + "/" +
                          std::to_string(rpm["elements"][0]["bitmap"].get<int>()) +
                          ".png?transparent=1";
  auto r = c.Get(url.c_str());
  ASSERT_EQ(r->status, 200) << url;
  EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(r->body.substr(1, 3), "PNG");
  EXPECT_NE(r->get_header_value("Cache-Control").find("immutable"), std::string::npos);
  EXPECT_EQ(c.Get("/api/bitmap/0/99999.png")->status, 404);
  EXPECT_EQ(c.Get("/api/bitmap/9999/256.png")->status, 404);
  ASSERT_FALSE(p["fonts"].empty());
  auto f = c.Get(p["fonts"][0].get<std::string>().c_str());
  ASSERT_EQ(f->status, 200);
  EXPECT_GT(f->body.size(), 10000u) << "a font file";
  EXPECT_EQ(c.Get("/api/font/99")->status, 404);
}

// A gauge the layout shows 1.5 times its size takes the mouse over its enlarged picture:
// each gauge pixel covers 1.5 panel pixels.
TEST(ServeScaled, TheMouseMapsOntoTheGaugeAtItsScale) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("vk4-scaled-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "scaled.json";
  std::ofstream(file) << R"({"panel": {"size": [300, 200]}, "gauges": [
      {"module": "vk4_battery", "at": [100, 50], "scale": 1.5}]})";
  web::LivePanel panel({file.string(), {VK4_TEST_MODULE_DIR}, VK4_TEST_SCENARIOS});
  const json p = panel.panel();
  EXPECT_EQ(p["gauges"][0]["scale"], 1.5);
  // panel point -> the switch's own pixel, and whether its mouse area (0, 0, 39, 48) takes
  // it. Its picture is 40 x 50: 60 x 75 on the panel.
  const struct {
    int x, y;
    bool gauge;
    int lx, ly;
    bool handled;
  } cases[] = {
      {130, 86, true, 20, 24, true},    // 100 + 20 x 1.5, 50 + 24 x 1.5
      {100, 50, true, 0, 0, true},      // the top-left corner
      {101, 51, true, 1, 1, true},      // pixel 101's centre is 1.0 gauge pixels in
      {157, 121, true, 38, 47, true},   // 57.5 / 1.5 = 38.3, 71.5 / 1.5 = 47.7: the area's last
      {158, 86, true, 39, 24, false},   // 58.5 / 1.5 = 39: beyond the area's 39 columns
      {130, 122, true, 20, 48, false},  // 72.5 / 1.5 = 48.3: below its 48 rows
      {159, 124, true, 39, 49, false},  // the picture's last pixel
      {160, 86, false, 0, 0, false},    // 60.5 / 1.5 = 40.3: off the picture
      {130, 125, false, 0, 0, false},  {99, 86, false, 0, 0, false},
  };
  for (const auto& c : cases) {
    const json r = mouse(panel, {{"action", "down"}, {"x", c.x}, {"y", c.y}});
    mouse(panel, {{"action", "up"}});
    if (!c.gauge) {
      EXPECT_TRUE(r["gauge"].is_null()) << c.x << "," << c.y << ": " << r.dump();
      continue;
    }
    EXPECT_EQ(r["gauge"], "vk4_battery") << c.x << "," << c.y;
    EXPECT_EQ(r["x"], c.lx) << c.x << "," << c.y;
    EXPECT_EQ(r["y"], c.ly) << c.x << "," << c.y;
    EXPECT_EQ(r["handled"], c.handled) << c.x << "," << c.y;
  }
  std::filesystem::remove_all(dir);
}

TEST_F(Serve, VariablesAreSetByNumberOrName) {
  auto c = client();
  auto r = c.Post("/api/vars", R"({"var": "engine_1_rpm", "value": 1250})", "application/json");
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(c.Post("/api/vars", R"({"var": 700, "value": "nan"})", "application/json")->status,
            200);
  // Several at once.
  auto both = c.Post("/api/vars",
                     R"([{"var": "engine_1_rpm", "value": 1300}, {"var": "0x2C4", "value": 1400}])",
                     "application/json");
  ASSERT_EQ(both->status, 200) << both->body;
  EXPECT_EQ(json::parse(both->body)["set"], 2);
  EXPECT_EQ(
      c.Post("/api/vars", R"([{"var": "engine_1_rpm", "value": 1}, {"var": "x", "value": 1}])",
             "application/json")
          ->status,
      400)
      << "all or none";
  // The highest number there is; 4294967660 is 0x16C plus 2^32: not the battery's variable,
  // and no variable at all.
  EXPECT_EQ(c.Post("/api/vars", R"({"var": 4294967295, "value": 1})", "application/json")->status,
            200);
  EXPECT_EQ(c.Post("/api/vars", R"({"var": 4294967660, "value": 1})", "application/json")->status,
            400);
}

// This process's resident memory, in bytes.
long resident() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, rss = 0;
  statm >> pages >> rss;
  return rss * sysconf(_SC_PAGESIZE);
}

TEST_F(Serve, NumbersBeyondTheSimulatorsListAreKeptUpToALimit) {
  // 1024 numbers beyond the list are kept; then nothing more, a whole list refused at once,
  // and the memory stays where it was through a million more. The list's own variables
  // are always set. (A reset forgets the numbers other tests set.)
  client().Post("/api/reset", "{}", "application/json");
  web::VariableSets sets;
  sets.list = true;
  for (uint32_t n = 0; n < 1024; ++n) sets.sets.emplace_back(0x70000000 + n, 1.0);
  ASSERT_NO_THROW(panel->runner().set_variables(sets));
  auto c = client();
  auto one_more = c.Post("/api/vars", R"({"var": 1879049216, "value": 1})", "application/json");
  EXPECT_EQ(one_more->status, 409);
  EXPECT_NE(reason(one_more).value("error", "").find("at most 1024 variables beyond"),
            std::string::npos)
      << one_more->body;
  EXPECT_EQ(c.Post("/api/vars", R"({"var": 1879048192, "value": 2})", "application/json")->status,
            200)
      << "one of those kept is set again";
  EXPECT_EQ(c.Post("/api/vars", R"({"var": "deice", "value": 0})", "application/json")->status,
            200);
  const long before = resident();
  for (uint32_t from = 0x71000000; from < 0x71000000 + 1000000; from += 256) {
    web::VariableSets more;
    more.list = true;
    for (uint32_t n = from; n < from + 256; ++n) more.sets.emplace_back(n, 1.0);
    EXPECT_THROW(panel->runner().set_variables(more), web::BadRequest);
  }
#if !defined(__SANITIZE_ADDRESS__)  // there, freed memory is held back on purpose
  EXPECT_LT(resident() - before, 4L << 20) << "a million numbers grew the server";
#else
  (void)before;
#endif
  EXPECT_EQ(panel->runner().snapshot(*std::make_unique<uint64_t>()).find("1879048192"),
            std::string::npos);
  client().Post("/api/reset", "{}", "application/json");
}

TEST_F(Serve, BadRequestsGetA4xxAnswerWithAReason) {
  auto c = client();
  struct Case {
    const char* method;
    const char* path;
    std::string body;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"GET", "/nothing/here", "", 404, "no such page or API"},
      {"GET", "/../../etc/passwd", "", 404, "no such page or API"},
      {"GET", "/%2e%2e/%2e%2e/etc/passwd", "", 404, "no such page or API"},
      {"DELETE", "/api/panel", "", 405, "DELETE is not served here: GET is"},
      {"GET", "/api/mouse", "", 405, "GET is not served here: POST is"},
      {"POST", "/api/stream", "{}", 405, "POST is not served here: GET is"},
      {"GET", "/api/ws", "", 426, "this is a WebSocket"},
      {"GET", "/api/bitmap/0/99999999999.png", "", 404, "no such bitmap"},
      {"GET", "/api/bitmap/x/1.png", "", 404, "no such bitmap"},
      {"GET", "/api/font/77", "", 404, "no such font"},
      {"POST", "/api/mouse", "{not json", 400, "the body is not JSON"},
      // A reason quoting bytes that are not UTF-8 is still JSON.
      {"POST", "/api/vars", "{\"var\": \"\xff\xfe\", \"value\": 1}", 400, "the body is not JSON"},
      {"GET", "/\xff\xfe", "", 404, "no such page or API"},
      {"POST", "/api/mouse", R"({"action": "wiggle"})", 400, "\"action\" is down or up"},
      {"POST", "/api/mouse", R"({"action": "down", "x": "left", "y": 3})", 400,
       "\"x\" is missing or not a number"},
      {"POST", "/api/mouse", R"({"action": "down", "x": 1e300, "y": 3})", 400,
       "\"x\" is out of range"},
      {"POST", "/api/mouse", R"({"action": "down", "x": 3, "y": 3, "button": "fourth"})", 400,
       "\"button\""},
      {"POST", "/api/mouse", "[1, 2]", 400, "a mouse request is a JSON object"},
      {"POST", "/api/mouse", R"({"action": 3})", 400, "\"action\" is down or up"},
      {"POST", "/api/mouse", R"({"action": "down", "x": 3, "y": 3, "button": [1]})", 400,
       "\"button\" is left, right or middle"},
      {"POST", "/api/vars", R"({"var": "no_such_var", "value": 1})", 400, "\"var\" is not"},
      {"POST", "/api/vars", R"({"var": "battery_master", "value": "lots"})", 400,
       "\"value\" is not a number"},
      {"POST", "/api/vars", R"({"var": 0, "value": 1})", 400, "\"var\" is not"},
      {"POST", "/api/scenario", R"({"name": "../panel.json"})", 404, "no scenario"},
      {"POST", "/api/scenario", R"({"name": "/etc/passwd"})", 404, "no scenario"},
      {"POST", "/api/scenario", R"({"title": 3})", 400, "expected {\"name\""},
      {"POST", "/api/model", R"({"running": "yes"})", 400, "expected {\"running\""},
      {"POST", "/api/scenario/stop", "{}", 409, "no scenario is running"},
      {"POST", "/api/scenario", R"({"name": "switches.scn", "speed": 1000})", 400, "\"speed\""},
      {"POST", "/api/vars", std::string(100 * 1024, 'x'), 413, "larger than 65536 bytes"},
      // Names are checked where they come in: a NUL would cut one short further on.
      {"POST", "/api/vars", R"({"var": "battery_master\u0000", "value": 1})", 400,
       "\"var\" holds a control character"},
      {"POST", "/api/vars", R"({"var": "battery\nmaster", "value": 1})", 400,
       "\"var\" holds a control character"},
      {"POST", "/api/vars", R"({"var": ")" + std::string(129, 'a') + R"(", "value": 1})", 400,
       "\"var\" is 1 to 128 bytes long"},
      {"POST", "/api/scenario", R"({"name": "switches.scn\u0000"})", 400,
       "\"name\" holds a control character"},
      {"POST", "/api/scenario", R"({"name": ""})", 400, "\"name\" is 1 to 128 bytes long"},
  };
  for (const Case& k : cases) {
    httplib::Request req;
    req.method = k.method;
    req.path = k.path;
    req.body = k.body;
    if (!k.body.empty()) req.set_header("Content-Type", "application/json");
    auto r = c.send(req);
    ASSERT_TRUE(r) << k.method << " " << k.path;
    EXPECT_EQ(r->status, k.status) << k.method << " " << k.path << ": " << r->body;
    json j;
    ASSERT_NO_THROW(j = json::parse(r->body)) << r->body;
    EXPECT_NE(j.value("error", "").find(k.says), std::string::npos) << k.path << ": " << r->body;
  }
  EXPECT_EQ(c.Get("/api/panel")->status, 200) << "still serving";
}

TEST_F(Serve, ManyOpenStreamsDoNotStallIt) {
  // Forty clients reading the stream, and as many idle connections: a request still
  // answers at once.
  std::atomic<bool> done{false};
  std::atomic<int> connected{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 40; ++i)
    readers.emplace_back([&] {
      auto c = client();
      bool counted = false;
      c.Get("/api/stream", [&](const char*, size_t) {
        if (!counted) ++connected, counted = true;
        return !done;
      });
    });
  std::vector<std::unique_ptr<httplib::Client>> idle;
  for (int i = 0; i < 40; ++i) {
    idle.push_back(std::make_unique<httplib::Client>("127.0.0.1", port));
    idle.back()->set_keep_alive(true);
    idle.back()->Get("/api/scenarios");
  }
  for (int i = 0; i < 400 && connected < 40; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(connected, 40);
  // A request while the others wait is answered (a server stuck behind them would leave it
  // to the client's 10-second read timeout).
  const auto answer = client().Get("/api/panel");
  ASSERT_TRUE(answer) << "a request while others wait";
  EXPECT_EQ(answer->status, 200);
  done = true;
  // A message ends each reader.
  client().Post("/api/vars", R"({"var": "deice", "value": 1})", "application/json");
  client().Post("/api/vars", R"({"var": "deice", "value": 0})", "application/json");
  for (auto& t : readers) t.join();
}

// A raw connection to the server on this computer (from the address `from`, if given).
int connect_to(int port, const char* from = nullptr) {
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  if (from != nullptr) {
    sockaddr_in me{};
    me.sin_family = AF_INET;
    inet_pton(AF_INET, from, &me.sin_addr);
    EXPECT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&me), sizeof me), 0);
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(sock, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  timeval wait{10, 0};  // an answer that never comes fails the test, not the run
  setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  return sock;
}

TEST_F(Serve, MalformedFramingAndOtherSitesAreRefusedAtOnce) {
  // Raw requests: two lengths, a POST with none (which would be read until the timeout),
  // and requests from a page of another site.
  const std::pair<const char*, const char*> cases[] = {
      {"POST /api/vars HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
       "Content-Length: 2\r\nContent-Length: 40\r\n\r\n{}",
       "400"},
      {"POST /api/reset HTTP/1.1\r\nHost: x\r\n\r\n", "411"},
      // A page of another site may not press or set anything; the panel's own page may.
      {"POST /api/reset HTTP/1.1\r\nHost: 127.0.0.1:8018\r\nOrigin: http://evil.example\r\n"
       "Content-Length: 2\r\n\r\n{}",
       "403"},
      {"GET /api/ws HTTP/1.1\r\nHost: 127.0.0.1:8018\r\nOrigin: http://evil.example\r\n"
       "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
       "403"},
      {"POST /api/model HTTP/1.1\r\nHost: 127.0.0.1:8018\r\nOrigin: http://127.0.0.1:8018\r\n"
       "Content-Length: 17\r\n\r\n{\"running\": true}",
       "200"},
      // A site whose name was pointed at this computer (DNS rebinding): its Origin matches
      // its Host, but a server of this computer only answers to this computer's names.
      {"POST /api/model HTTP/1.1\r\nHost: evil.example:8018\r\n"
       "Origin: http://evil.example:8018\r\nContent-Length: 17\r\n\r\n{\"running\": true}",
       "403"},
      {"POST /api/model HTTP/1.1\r\nHost: localhost:8018\r\n"
       "Content-Length: 17\r\n\r\n{\"running\": true}",
       "200"},
      {"POST /api/model HTTP/1.1\r\nHost: [::1]:8018\r\n"
       "Content-Length: 17\r\n\r\n{\"running\": true}",
       "200"},
      // The edges of both rules: any 127.x.x.x and a name without a port are this computer;
      // a name that only starts like one, another port or no scheme in the Origin are not.
      {"POST /api/model HTTP/1.1\r\nHost: 127.9.8.7:8018\r\n"
       "Content-Length: 17\r\n\r\n{\"running\": true}",
       "200"},
      {"POST /api/model HTTP/1.1\r\nHost: localhost\r\nOrigin: http://localhost\r\n"
       "Content-Length: 17\r\n\r\n{\"running\": true}",
       "200"},
      {"POST /api/model HTTP/1.1\r\nHost: [::1]\r\n"
       "Content-Length: 17\r\n\r\n{\"running\": true}",
       "200"},
      {"POST /api/model HTTP/1.1\r\nHost: [::1]x:8018\r\n"
       "Content-Length: 17\r\n\r\n{\"running\": true}",
       "403"},
      {"POST /api/model HTTP/1.1\r\nHost: localhost.evil.example:8018\r\n"
       "Content-Length: 17\r\n\r\n{\"running\": true}",
       "403"},
      {"POST /api/model HTTP/1.1\r\nHost: 128.0.0.1:8018\r\n"
       "Content-Length: 17\r\n\r\n{\"running\": true}",
       "403"},
      {"POST /api/model HTTP/1.1\r\nHost: 127.0.0.1:8018\r\nOrigin: http://127.0.0.1:8019\r\n"
       "Content-Length: 17\r\n\r\n{\"running\": true}",
       "403"},
      {"POST /api/model HTTP/1.1\r\nHost: 127.0.0.1:8018\r\nOrigin: 127.0.0.1:8018\r\n"
       "Content-Length: 17\r\n\r\n{\"running\": true}",
       "403"},
      // A plain request (no Origin) of a script or tool on this computer is answered.
      {"GET /api/scenarios HTTP/1.1\r\nHost: 127.0.0.1:8018\r\n\r\n", "200"},
      // Reading follows the same rules: a rebinding site reads nothing of the panel, and a
      // browser's request from another site (another port of this computer too) is refused;
      // a link followed to the page is not.
      {"GET /api/panel HTTP/1.1\r\nHost: evil.example:8018\r\n\r\n", "403"},
      {"GET /api/stream HTTP/1.1\r\nHost: evil.example:8018\r\n\r\n", "403"},
      {"GET / HTTP/1.1\r\nHost: evil.example:8018\r\n\r\n", "403"},
      {"GET /api/panel HTTP/1.1\r\nHost: 127.0.0.1:8018\r\nSec-Fetch-Site: cross-site\r\n"
       "Sec-Fetch-Mode: no-cors\r\n\r\n",
       "403"},
      {"GET /api/panel HTTP/1.1\r\nHost: 127.0.0.1:8018\r\nSec-Fetch-Site: same-site\r\n"
       "Sec-Fetch-Mode: cors\r\n\r\n",
       "403"},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1:8018\r\nSec-Fetch-Site: cross-site\r\n"
       "Sec-Fetch-Mode: navigate\r\n\r\n",
       "200"},
      {"GET /api/scenarios HTTP/1.1\r\nHost: 127.0.0.1:8018\r\nSec-Fetch-Site: same-origin\r\n"
       "Sec-Fetch-Mode: cors\r\n\r\n",
       "200"},
  };
  for (auto [request, status] : cases) {
    const int sock = connect_to(port);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_GT(send(sock, request, std::strlen(request), 0), 0);
    char answer[512] = {};
    const ssize_t n = recv(sock, answer, sizeof answer - 1, 0);
    close(sock);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(answer).substr(9, 3), status) << answer;
    // At once, not at the server's 5-second read timeout: a margin no busy machine uses up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << request;
  }
}

TEST_F(Serve, AScenarioRunsInAHostOfItsOwnAndTheLivePanelComesBack) {
  auto c = client();
  // The user's panel: de-icing on.
  ASSERT_EQ(c.Post("/api/vars", R"({"var": "deice", "value": 1})", "application/json")->status,
            200);
  auto r = c.Post("/api/scenario", R"({"name": "switches.scn", "speed": 16})", "application/json");
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(c.Post("/api/scenario", R"({"name": "switches.scn"})", "application/json")->status, 409)
      << "one at a time";
  EXPECT_EQ(c.Post("/api/vars", R"({"var": "deice", "value": 0})", "application/json")->status, 409)
      << "the live panel holds while a scenario runs";
  json s;
  std::vector<double> times;  // the simulated time of each progress message
  stream([&](const json& m) {
    if (m.contains("scenario")) s = m["scenario"];
    if (s.contains("time")) times.push_back(s["time"]);
    return s.value("state", "") == "passed" || s.value("state", "") == "failed";
  });
  EXPECT_EQ(s["state"], "passed") << s.dump();
  EXPECT_EQ(s["expectations"], 18);
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << "the time goes forward";
  // Its simulated time at its last command, in seconds: the held button's 2 s and six
  // single frames at 18 a second.
  EXPECT_NEAR(s.value("time", -1.0), 2.33, 0.005) << s.dump();
  // The live panel as it was, and the stream's snapshot says so.
  const std::vector<json> now = stream([](const json& m) { return m.value("snapshot", false); });
  ASSERT_FALSE(now.empty());
  EXPECT_EQ(now[0]["vars"]["deice"], 1.0);
  EXPECT_EQ(now[0]["gauges"].size(), 44u);
  EXPECT_EQ(c.Post("/api/reset", "{}", "application/json")->status, 200);
}

TEST_F(Serve, AScenarioCanBeStopped) {
  auto c = client();
  ASSERT_EQ(c.Post("/api/scenario", R"({"name": "engine_start.scn"})", "application/json")->status,
            200);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto r = c.Post("/api/scenario/stop", "{}", "application/json");
  ASSERT_EQ(r->status, 200) << r->body;
  const std::vector<json> now = stream([](const json& m) { return m.value("snapshot", false); });
  ASSERT_FALSE(now.empty());
  EXPECT_EQ(now[0]["scenario"]["state"], "stopped");
  EXPECT_EQ(c.Post("/api/vars", R"({"var": "deice", "value": 0})", "application/json")->status, 200)
      << "the live panel takes changes again";
}

// The answer to a GET on a connection of its own (with no path, to the connection alone:
// a server that is full answers before any request).
std::string answer_on_new_connection(int port, const char* path = nullptr) {
  const int sock = connect_to(port);
  if (path != nullptr) {
    const std::string get = std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    send(sock, get.data(), get.size(), 0);
  }
  char answer[512] = {};
  const ssize_t n = recv(sock, answer, sizeof answer - 1, 0);
  close(sock);
  return n > 12 ? std::string(answer, n) : "(no answer)        ";
}

// A server of its own on `address`, so that no other test's connection is counted.
struct OwnServer {
  explicit OwnServer(const char* address = "127.0.0.1")
      : panel({VK4_TEST_LAYOUT, {VK4_TEST_MODULE_DIR}, VK4_TEST_SCENARIOS}), server(panel) {
    port = server.bind(address, 0);
    panel.start();
    thread = std::thread([this] { server.run(); });
  }
  ~OwnServer() {
    server.stop();
    thread.join();
    panel.stop();
  }
  web::LivePanel panel;
  web::Server server;
  int port = 0;
  std::thread thread;
};

// A connection that follows the stream, once the stream's head has come; -1 if refused.
int try_stream(int port, const char* from = nullptr) {
  const int sock = connect_to(port, from);
  const char* get = "GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  send(sock, get, std::strlen(get), 0);
  char head[12] = {};
  if (recv(sock, head, sizeof head, MSG_WAITALL) == 12 && std::string(head, 12) == "HTTP/1.1 200")
    return sock;
  close(sock);
  return -1;
}
int open_stream(int port, const char* from = nullptr) {
  const int sock = try_stream(port, from);
  EXPECT_GE(sock, 0) << "a stream refused";
  return sock;
}

// Whether the server has closed this connection (within 2 s).
bool closed_by_server(int sock) {
  char c;
  return recv(sock, &c, 1, 0) == 0;
}

TEST(ServeLimits, TheLongestWaitingConnectionMakesRoomAndOnlyBusyOnesFillTheServer) {
  OwnServer own;
  const int port = own.port;
  // 255 clients following the stream (which stays open), and one connected that has not
  // sent its request yet.
  std::vector<int> streams;
  for (int i = 0; i < 255; ++i) streams.push_back(open_stream(port));
  const int quiet = connect_to(port);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // A request on a new connection is answered: the quiet one was closed to make room.
  EXPECT_EQ(answer_on_new_connection(port, "/api/scenarios").substr(9, 3), "200");
  EXPECT_TRUE(closed_by_server(quiet));
  close(quiet);
  // 256 streams (the last once the closed ones are gone): nothing waits, and a new
  // connection is refused.
  int last = -1;
  for (int i = 0; i < 40 && last < 0; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    last = try_stream(port);
  }
  ASSERT_GE(last, 0);
  streams.push_back(last);
  const std::string refused = answer_on_new_connection(port);
  EXPECT_EQ(refused.substr(9, 3), "503") << refused;
  EXPECT_NE(refused.find("the server has 256 connections open; try again soon"), std::string::npos)
      << refused;
  // A stream gone, a request is answered again (once the server has seen it go: at its
  // next write, which a change on the panel makes).
  close(streams.back());
  streams.pop_back();
  std::string answered = "(not asked)        ";
  for (int i = 0; i < 200 && answered.substr(9, 3) != "200"; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    web::VariableSets deice;
    deice.sets = {{*sim::parse_variable("deice"), i % 2}};
    own.panel.runner().set_variables(deice);
    answered = answer_on_new_connection(port, "/api/scenarios");
  }
  EXPECT_EQ(answered.substr(9, 3), "200") << answered;
  for (int sock : streams) close(sock);
}

TEST(ServeLimits, ThePageComesBackAndPressesWithinASecondWhileIdleAndSlowConnectionsFlood) {
  OwnServer own;
  const int port = own.port;
  // 300 connections that send nothing, and 260 that send their header a line a second.
  std::vector<int> idle, slow;
  for (int i = 0; i < 300; ++i) idle.push_back(connect_to(port));
  std::atomic<bool> done{false};
  for (int i = 0; i < 260; ++i) {
    slow.push_back(connect_to(port));
    const char* start = "GET /api/panel HTTP/1.1\r\n";
    send(slow.back(), start, std::strlen(start), MSG_NOSIGNAL);
  }
  std::thread trickle([&] {
    while (!done) {
      for (int sock : slow) send(sock, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
      for (int i = 0; i < 10 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // The page: its socket again, the snapshot, a press on the battery switch and its reply.
  const auto start = std::chrono::steady_clock::now();
  bool replied = false;
  try {
    PageSocket page(port);
    EXPECT_TRUE(page.read().at(0).value("snapshot", false));
    page.send(R"({"id": 5, "mouse": {"action": "down", "x": 1000, "y": 1000}})");
    for (int frames = 0; frames < 50 && !replied; ++frames)
      for (const json& m : page.read()) replied = replied || m.value("reply", 0) == 5;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "the page's socket: " << e.what();
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(replied);
  EXPECT_LT(took, std::chrono::seconds(1));
  done = true;
  trickle.join();
  for (int sock : idle) close(sock);
  for (int sock : slow) close(sock);
}

TEST(ServeLimits, AnotherComputerHasSixtyFourConnectionsAndThisOneTheRest) {
  OwnServer own;
  const int port = own.port;
  // 127.0.0.2 stands for another computer: it is not the address the server was reached at.
  std::vector<int> streams;
  for (int i = 0; i < 64; ++i) streams.push_back(open_stream(port, "127.0.0.2"));
  const int more = connect_to(port, "127.0.0.2");
  char answer[512] = {};
  ASSERT_GT(recv(more, answer, sizeof answer - 1, 0), 12);
  close(more);
  EXPECT_EQ(std::string(answer).substr(9, 3), "503") << answer;
  EXPECT_NE(std::string(answer).find("this address has 64 connections open"), std::string::npos)
      << answer;
  EXPECT_EQ(answer_on_new_connection(port, "/api/scenarios").substr(9, 3), "200");
  for (int sock : streams) close(sock);
}

TEST(ServeOnTheNetwork, AnswersToItsAddressesAndItsNameOnly) {
  // Bound to every address: a tablet comes by the computer's address or name, a rebinding
  // site by a name of its own, which is refused for reading and acting alike.
  OwnServer own("0.0.0.0");
  char name[256] = {};
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  const std::string p = std::to_string(own.port);
  const std::pair<std::string, const char*> cases[] = {
      {"127.0.0.1:" + p, "200"},
      {"192.168.1.5:" + p, "200"},
      {"[fe80::1]:" + p, "200"},
      {"localhost:" + p, "200"},
      {std::string(name) + ":" + p, "200"},
      {std::string(name) + ".local:" + p, "200"},
      {"evil.example:" + p, "403"},
      {std::string(name) + ".evil.example:" + p, "403"},
      {"[fe80::1]x:" + p, "403"},
  };
  for (const auto& [host, status] : cases) {
    for (const std::string& request :
         {"GET /api/panel HTTP/1.1\r\nHost: " + host + "\r\n\r\n",
          "POST /api/model HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
              "\r\nContent-Length: 17\r\n\r\n{\"running\": true}"}) {
      const int sock = connect_to(own.port);
      ASSERT_GT(send(sock, request.data(), request.size(), 0), 0);
      char answer[512] = {};
      const ssize_t n = recv(sock, answer, sizeof answer - 1, 0);
      close(sock);
      ASSERT_GT(n, 12) << request;
      EXPECT_EQ(std::string(answer).substr(9, 3), status) << request;
    }
  }
}

TEST(ServeLog, ANewPageIsSentTheLatestFiveHundredEvents) {
  // A panel of its own: 502 clicks on the battery switch (which ends as it began) send
  // events 1 to 502; a page that comes in later is sent 3 to 502, the last 500.
  web::LivePanel panel({VK4_TEST_LAYOUT, {VK4_TEST_MODULE_DIR}, VK4_TEST_SCENARIOS});
  panel.start();
  const auto shown = panel.panel();
  json at;
  for (const auto& g : shown["gauges"])
    if (g["name"] == "vk4_battery") at = g["at"];
  ASSERT_TRUE(at.is_array());
  const json down = {
      {"action", "down"}, {"x", at[0].get<int>() + 20}, {"y", at[1].get<int>() + 24}};
  for (int i = 0; i < 502; ++i) {
    ASSERT_TRUE(mouse(panel, down)["handled"]);
    mouse(panel, {{"action", "up"}});
  }
  json events;
  for (int tries = 0; tries < 200; ++tries) {  // the panel logs them at its next frame
    uint64_t seq = 0;
    std::string text;
    panel.stream().next(seq, text, 100);
    events = json::parse(text)["events"];
    if (!events.empty() && events.back()["seq"] == 502) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  panel.stop();
  ASSERT_EQ(events.size(), 500u);
  EXPECT_EQ(events.front()["seq"], 3);
  EXPECT_EQ(events.back()["seq"], 502);
  EXPECT_EQ(events.back()["event"], "0x102C1");
}

TEST(LivePanel, AFreshPanelsFirstSnapshotSaysNoScenarioRanAndTheModelRuns) {
  web::LivePanel panel({VK4_TEST_LAYOUT, {VK4_TEST_MODULE_DIR}, VK4_TEST_SCENARIOS});
  uint64_t seq = 0;
  std::string text;
  ASSERT_TRUE(panel.stream().next(seq, text, 0));
  const json snapshot = json::parse(text);
  EXPECT_EQ(snapshot["scenario"], json({{"state", "idle"}}));
  EXPECT_EQ(snapshot["model"], true);
  EXPECT_EQ(snapshot["seq"], seq);
}

}  // namespace
