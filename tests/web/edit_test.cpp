// Editing the live panel's layout: only the page that opened the session edits, a save
// replaces the file whole (never half written, never outside its folder, never over a
// change made on disk meanwhile), and a moved gauge keeps its state.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "host/core/layout.h"
#include "host/web/server.h"

namespace fs = std::filesystem;

namespace {

using json = nlohmann::json;

// A press or release on the live panel, as the page's mouse request asks it.
json mouse(web::LivePanel& p, const json& request) {
  return json::parse(p.runner().press(web::read_mouse(web::json::parse(request.dump()))).dump());
}

const char* const layout_text = R"({
  "comment": "three gauges",
  "panel": {"size": [400, 300], "colour": "#2a2f35"},
  "gauges": [
    {"module": "vk4_battery", "at": [10, 10]},
    {"module": "vk4_rpm1", "at": [100, 10], "comment": "port"},
    {"module": "vk4_engselect", "at": [300, 10]}
  ]
}
)";

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class Edit : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("vk4-edit-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = dir / "panel.json";
    std::ofstream(file) << layout_text;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::unique_ptr<web::LivePanel> open(const fs::path& layout, bool editable = true) {
    return std::make_unique<web::LivePanel>(
        web::PanelOptions{layout.string(), {VK4_TEST_MODULE_DIR}, "", editable});
  }
  // A request through the server's own routing, as a page makes it.
  static web::Answer post(web::LivePanel& p, const std::string& path, const json& body) {
    return web::answer(p, "POST", path, body.dump());
  }
  static std::string token(web::LivePanel& p) {
    const web::Answer a = post(p, "/api/edit/open", json::object());
    EXPECT_EQ(a.status, 200) << a.body;
    return json::parse(a.body)["token"];
  }
  // The panel as the page has it, for an edit: each gauge's id, place and scale.
  static json gauges(web::LivePanel& p) {
    json list = json::array();
    const json panel = p.panel();
    for (const auto& g : panel["gauges"])
      list.push_back({{"id", g["id"]}, {"at", g["at"]}, {"scale", g["scale"]}});
    return list;
  }
  static json request(const std::string& token, const json& gauges,
                      json size = json::array({400, 300})) {
    return {
        {"token", token}, {"panel", {{"size", size}, {"colour", "#2a2f35"}}}, {"gauges", gauges}};
  }
  // An edit session on the layout with its second gauge (vk4_rpm1) moved to (120, 15), not
  // yet saved: the session's token.
  static std::string moved_rpm(web::LivePanel& p) {
    const std::string t = token(p);
    json g = gauges(p);
    g[1]["at"] = {120, 15};
    EXPECT_EQ(post(p, "/api/edit", request(t, g)).status, 200);
    return t;
  }
  // The names in the layout's folder.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
  }
  fs::path dir, file;
};

TEST_F(Edit, OnlyThePageThatOpenedTheSessionEdits) {
  auto p = open(file);
  const json move = request("", gauges(*p));
  json wrong = move;
  wrong["token"] = "0123456789abcdef0123456789abcdef";
  auto status = [&](const std::string& path, const json& body) {
    const web::Answer a = post(*p, path, body);
    EXPECT_NE(a.body.find("\"error\""), std::string::npos) << path << ": " << a.body;
    return a.status;
  };
  EXPECT_EQ(status("/api/edit", move), 403) << "no session yet";
  const std::string first = token(*p);
  EXPECT_EQ(status("/api/edit", move), 403) << "no token";
  EXPECT_EQ(status("/api/edit", wrong), 403);
  // Nearly the token is not the token: one character off at its end, one short, one more.
  std::string last_off = first;
  last_off.back() = last_off.back() == '0' ? '1' : '0';
  for (const std::string& near : {last_off, first.substr(0, first.size() - 1), first + "0"}) {
    json almost = move;
    almost["token"] = near;
    EXPECT_EQ(status("/api/edit", almost), 403) << near;
  }
  EXPECT_EQ(status("/api/edit/save", {{"token", 12}}), 403);
  EXPECT_EQ(status("/api/edit/open", json::object()), 409) << "another page has it";
  const web::Answer taken = post(*p, "/api/edit/open", {{"take", true}});
  ASSERT_EQ(taken.status, 200);
  const std::string second = json::parse(taken.body)["token"];
  EXPECT_NE(second, first);
  EXPECT_EQ(status("/api/edit/save", {{"token", first}}), 403) << "the first page lost it";
  EXPECT_EQ(post(*p, "/api/edit/save", {{"token", second}}).status, 200);
  EXPECT_EQ(read(file), layout_text) << "nothing changed, the same bytes";

  // A panel served without --edit edits nothing, whoever asks. (One panel at a time: two
  // hosts in one process would share the modules' files.)
  p.reset();
  auto plain = open(file, false);
  EXPECT_EQ(post(*plain, "/api/edit/open", json::object()).status, 403);
  EXPECT_EQ(post(*plain, "/api/edit", move).status, 403);
  EXPECT_EQ(web::answer(*plain, "GET", "/api/edit/palette", "").status, 403);
  EXPECT_TRUE(plain->panel()["edit"].is_null());
}

TEST_F(Edit, SaveWritesTheWholeFileBesideItAndRenamesIt) {
  auto p = open(file);
  const std::string t = moved_rpm(*p);
  // A mode the usual umask would narrow, and (where this test may give them) another
  // owner and group: the new file takes all three.
  ::chmod(file.c_str(), 0666);
  const mode_t mask = ::umask(022);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(file.c_str(), 4321, 8765), 0);
  }
  // A reader that has the file open keeps the old text: the new one is another file.
  std::ifstream reader(file, std::ios::binary);
  const web::Answer a = post(*p, "/api/edit/save", {{"token", t}});
  ::umask(mask);
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), layout_text);
  std::string expected = layout_text;
  expected.replace(expected.find("[100, 10]"), 9, "[120, 15]");
  EXPECT_EQ(read(file), expected);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u) << "the file's permissions are kept";
  if (root) {
    EXPECT_EQ(std::pair(st.st_uid, st.st_gid), std::pair(4321u, 8765u)) << "its owner";
  }
  // Nothing else is left in the folder.
  EXPECT_EQ(files(), std::vector<std::string>{"panel.json"});
}

TEST_F(Edit, ASaveThatCannotBeWrittenIsAnErrorAndTheFileStaysAsItWas) {
  auto p = open(file);
  const std::string t = moved_rpm(*p);
  // Files of this process may hold 64 bytes, as on a disk that is full: the new text
  // cannot be written whole.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 64;
  const auto was = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const web::Answer a = post(*p, "/api/edit/save", {{"token", t}});
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, was);
  EXPECT_EQ(a.status, 500);
  EXPECT_NE(a.body.find("cannot write " + file.string() + ": File too large"), std::string::npos)
      << a.body;
  EXPECT_EQ(read(file), layout_text);
  EXPECT_EQ(files(), std::vector<std::string>{"panel.json"}) << "no half-written file is left";
}

TEST_F(Edit, AChangeOnDiskIsNotOverwritten) {
  auto p = open(file);
  const std::string t = token(*p);
  json g = gauges(*p);
  g[0]["at"] = {12, 12};
  ASSERT_EQ(post(*p, "/api/edit", request(t, g)).status, 200);
  const std::string theirs = std::string(layout_text) + " ";
  std::ofstream(file) << theirs;
  const web::Answer refused = post(*p, "/api/edit/save", {{"token", t}});
  EXPECT_EQ(refused.status, 409);
  EXPECT_NE(refused.body.find("changed on disk since it was loaded: reload it"), std::string::npos)
      << refused.body;
  EXPECT_EQ(read(file), theirs);
  // Removed is a change too.
  fs::remove(file);
  EXPECT_EQ(post(*p, "/api/edit/save", {{"token", t}}).status, 409);
  EXPECT_FALSE(fs::exists(file));
  // Reloaded, the page edits the file as it is now, and saves.
  std::ofstream(file) << theirs;
  ASSERT_EQ(post(*p, "/api/edit/reload", {{"token", t}}).status, 200);
  EXPECT_EQ(p->panel()["gauges"][0]["at"], json({10, 10}));
  g = gauges(*p);
  g[2]["at"] = {310, 20};
  ASSERT_EQ(post(*p, "/api/edit", request(t, g)).status, 200);
  ASSERT_EQ(post(*p, "/api/edit/save", {{"token", t}}).status, 200);
  std::string expected = theirs;
  expected.replace(expected.find("[300, 10]"), 9, "[310, 20]");
  EXPECT_EQ(read(file), expected);
}

TEST_F(Edit, WhatAKilledServerLeftIsRemovedAtTheNextStartAndNothingElse) {
  // A process that has ended: its id names what it left.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone), alive = std::to_string(::getpid());
  const fs::path temp = fs::temp_directory_path();
  const std::vector<fs::path> left = {dir / (".panel.json." + dead + "-0a1b.tmp"),
                                      temp / ("gaugehost-serve-" + dead + "-0a1b"),
                                      temp / ("gaugehost-probe-" + dead + "-0a1b")};
  const std::vector<fs::path> kept = {
      dir / (".panel.json." + alive + "-0a1b.tmp"),  // a running server's save
      dir / (".other.json." + dead + "-0a1b.tmp"),   // another layout's
      dir / ".panel.json.0a1b.tmp",                  // no process's
      temp / ("gaugehost-serve-" + alive + "-0a1b")};
  std::ofstream(left[0]) << "x";
  for (const fs::path& folder : {left[1], left[2]}) {
    fs::create_directories(folder / "modules");
    std::ofstream(folder / "modules" / "vk4_rpm1.so") << "x";
  }
  for (const fs::path& f : kept) std::ofstream(f) << "x";
  std::string scratch;
  {
    auto p = open(file);
    for (const fs::path& f : left) EXPECT_FALSE(fs::exists(f)) << f;
    for (const fs::path& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
    const std::string t = moved_rpm(*p);
    ASSERT_EQ(post(*p, "/api/edit/save", {{"token", t}}).status, 200);
    // Its own scratch folder (the modules it probed), named with its id, is gone when it
    // stops.
    for (const auto& e : fs::directory_iterator(temp))
      if (e.path().filename().string().rfind("gaugehost-serve-" + alive + "-", 0) == 0 &&
          e.path() != kept[3])
        scratch = e.path().string();
    EXPECT_FALSE(scratch.empty());
  }
  EXPECT_FALSE(fs::exists(scratch));
  fs::remove(kept[3]);
}

TEST_F(Edit, AReloadOfAFileThatIsNotALayoutChangesNothing) {
  auto p = open(file);
  const std::string t = moved_rpm(*p);
  const std::string broken = "{\"panel\": {\"size\": [400, 300]}, \"gauges\": [";
  std::ofstream(file) << broken;
  const web::Answer refused = post(*p, "/api/edit/reload", {{"token", t}});
  EXPECT_EQ(refused.status, 409);
  EXPECT_NE(refused.body.find("the file on disk is not a layout"), std::string::npos)
      << refused.body;
  EXPECT_EQ(p->panel()["gauges"][1]["at"], json({120, 15}));
  // The session still holds the file as it loaded it: the broken one on disk is another
  // program's change, not overwritten by a save built from its bytes.
  EXPECT_EQ(post(*p, "/api/edit/save", {{"token", t}}).status, 409);
  EXPECT_EQ(read(file), broken);
  std::ofstream(file) << layout_text;
  const web::Answer saved = post(*p, "/api/edit/save", {{"token", t}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_NE(read(file).find("[120, 15]"), std::string::npos) << read(file);
}

TEST_F(Edit, NothingOutsideTheLayoutsFolderIsWrittenOrLoaded) {
  // The layout is a link in this folder to a file elsewhere: the save replaces the link,
  // and the file elsewhere stays as it was.
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere);
  fs::rename(file, elsewhere / "target.json");
  const fs::path link = dir / "link.json";
  fs::create_symlink(elsewhere / "target.json", link);
  auto p = open(link);
  const std::string t = token(*p);
  json g = gauges(*p);
  g[0]["at"] = {20, 20};
  ASSERT_EQ(post(*p, "/api/edit", request(t, g)).status, 200);
  // A save names no file: any other key is refused.
  EXPECT_EQ(post(*p, "/api/edit/save", {{"token", t}, {"path", (dir / "x.json").string()}}).status,
            400);
  EXPECT_FALSE(fs::exists(dir / "x.json"));
  ASSERT_EQ(post(*p, "/api/edit/save", {{"token", t}}).status, 200);
  EXPECT_EQ(read(elsewhere / "target.json"), layout_text);
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_NE(read(link).find("[20, 20]"), std::string::npos);
  // A new gauge comes from the module path by name: a file path is refused, so the page
  // cannot make the host load a file of its choosing.
  const fs::path module_file = fs::path(VK4_TEST_MODULE_DIR) / "vk4_rpm2.so";
  for (const std::string& m :
       {module_file.string(), std::string("../lib/vk4_rpm2"), std::string("vk4_nosuch")}) {
    json more = gauges(*p);
    more.push_back(json::object({{"module", m}, {"at", {0, 0}}}));
    const web::Answer a = post(*p, "/api/edit", request(t, more));
    EXPECT_EQ(a.status, 400) << m;
    EXPECT_NE(a.body.find("on the module path"), std::string::npos) << a.body;
  }
  // A name with a NUL (the file system would read "vk4_rpm2.so"), a control character or
  // no end is refused where it comes in, and the file saved after it loads again.
  for (const std::string& m : {std::string("vk4_rpm2.so\0", 12), std::string("vk4_rpm2\0", 9),
                               std::string("vk4_rpm2\n"), std::string(129, 'v')}) {
    json more = gauges(*p);
    more.push_back(json::object({{"module", m}, {"at", {0, 0}}}));
    const web::Answer a = post(*p, "/api/edit", request(t, more));
    EXPECT_EQ(a.status, 400) << a.body;
    EXPECT_EQ(json::parse(a.body).value("error", "").rfind("\"module\" ", 0), 0u) << a.body;
  }
  ASSERT_EQ(post(*p, "/api/edit/save", {{"token", t}}).status, 200);
  EXPECT_NO_THROW(host::read_layout(link.string()));
  EXPECT_EQ(p->panel()["gauges"].size(), 3u);
  EXPECT_EQ(web::answer(*p, "GET", "/api/edit/palette/..%2Fvk4_rpm1.png", "").status, 404);
  EXPECT_EQ(web::answer(*p, "GET", "/api/edit/palette/../vk4_rpm1.png", "").status, 404);
  EXPECT_EQ(web::answer(*p, "GET", "/api/edit/palette/vk4_rpm1.png", "").status, 200);
}

TEST_F(Edit, AMovedGaugeKeepsItsStateAndTakesClicksWhereItIsNow) {
  auto p = open(file);
  const std::string t = token(*p);
  // The battery switch's area is (0, 0, 39 x 48): ON.
  ASSERT_EQ(mouse(*p, {{"action", "down"}, {"x", 30}, {"y", 30}})["handled"], true);
  mouse(*p, {{"action", "up"}});
  auto battery_frame = [&] {
    uint64_t seq = 0;
    std::string snapshot;
    p->stream().next(seq, snapshot, 0);
    return json::parse(snapshot)["gauges"][0][1][1];
  };
  // The lever's frame: the host's systems model turned the battery on.
  const json on = battery_frame();
  json g = gauges(*p);
  g[0]["at"] = {200, 150};
  g[0]["scale"] = 2;
  const web::Answer a = post(*p, "/api/edit", request(t, g));
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(battery_frame(), on);
  // Its own pixel (20, 24) is now at 200 + 20 x 2, 150 + 24 x 2.
  const json r = mouse(*p, {{"action", "down"}, {"x", 241}, {"y", 199}});
  mouse(*p, {{"action", "up"}});
  EXPECT_EQ(r["gauge"], "vk4_battery");
  EXPECT_EQ(r["x"], 20);
  EXPECT_EQ(r["y"], 24);
  EXPECT_TRUE(mouse(*p, {{"action", "down"}, {"x", 30}, {"y", 30}})["gauge"].is_null());
  mouse(*p, {{"action", "up"}});
  // The description follows the edit: the new place and scale, the area still labelled;
  // and so does a gauge added, labelled as well.
  json described = p->panel()["gauges"][0];
  EXPECT_EQ(described["at"], json({200, 150}));
  EXPECT_EQ(described["scale"], 2);
  EXPECT_EQ(described["areas"][0]["label"], "0x102C1");
  g = gauges(*p);
  g.push_back({{"module", "vk4_battery"}, {"at", {0, 200}}});
  ASSERT_EQ(post(*p, "/api/edit", request(t, g)).status, 200);
  described = p->panel()["gauges"][3];
  EXPECT_EQ(described["at"], json({0, 200}));
  EXPECT_EQ(described["areas"][0]["label"], "0x102C1");
}

TEST_F(Edit, TheWarningsAndThePaletteKnowEveryModuleOfThePath) {
  // The start button alone: its selector is on no panel and the palette was never asked
  // for, yet the warning names the module that would publish what the button binds.
  std::ofstream(file)
      << R"({"panel": {"size": [200, 100]}, "gauges": [{"module": "vk4_engstart", "at": [0, 0]}]})";
  auto p = open(file);
  const json warnings = p->panel()["edit"]["warnings"];
  ASSERT_EQ(warnings.size(), 1u) << warnings;
  EXPECT_EQ(warnings[0]["kind"], "unbound");
  const std::string text = warnings[0]["text"];
  EXPECT_NE(text.find("binds to \"engselect\""), std::string::npos) << text;
  EXPECT_NE(text.find("; vk4_engselect publishes it"), std::string::npos) << text;
  // The palette: each module by name, with its size and what it publishes and binds.
  const web::Answer a = web::answer(*p, "GET", "/api/edit/palette", "");
  ASSERT_EQ(a.status, 200) << a.body;
  json selector, button;
  for (const auto& m : json::parse(a.body)) {
    if (m["module"] == "vk4_engselect") selector = m;
    if (m["module"] == "vk4_engstart") button = m;
  }
  EXPECT_EQ(selector["name"], "vk4_engselect") << selector;
  EXPECT_EQ(selector["size"], json({80, 52}));
  EXPECT_EQ(selector["publishes"], json({"engselect"}));
  EXPECT_EQ(selector["picture"], "/api/edit/palette/vk4_engselect.png");
  EXPECT_EQ(button["binds"], json({"engselect"})) << button;
}

TEST_F(Edit, APanelBuiltFromNothing) {
  const fs::path fresh = dir / "new.json";
  // A new file is made readable by all and writable by its owner (as the umask allows).
  const mode_t umask_before = ::umask(022);
  auto p = open(fresh);
  EXPECT_EQ(p->panel()["gauges"].size(), 0u);
  const std::string t = token(*p);
  const json g = {{{"module", "vk4_engstart"}, {"at", {0, 0}}},
                  {{"module", "vk4_engselect"}, {"at", {60, 0}}, {"scale", 1.5}}};
  const web::Answer a = post(*p, "/api/edit", request(t, g, {200, 100}));
  ASSERT_EQ(a.status, 200) << a.body;
  // The start button bound again once its selector arrived: no warning is left, and a
  // press on it engages engine 1's starter (the selector's first position).
  EXPECT_EQ(json::parse(a.body)["warnings"], json::array());
  EXPECT_EQ(mouse(*p, {{"action", "down"}, {"x", 25}, {"y", 61}})["handled"], true);
  mouse(*p, {{"action", "up"}});
  uint64_t seq = 0;
  std::string snapshot;
  p->stream().next(seq, snapshot, 0);
  EXPECT_EQ(json::parse(snapshot)["vars"]["engine_1_starter"], 1.0) << snapshot;
  ASSERT_EQ(post(*p, "/api/edit/save", {{"token", t}}).status, 200);
  EXPECT_EQ(read(fresh),
            "{\n  \"panel\": {\"size\": [200, 100], \"colour\": \"#2a2f35\"},\n  \"gauges\": [\n"
            "    {\"module\": \"vk4_engstart\", \"at\": [0, 0]},\n"
            "    {\"module\": \"vk4_engselect\", \"at\": [60, 0], \"scale\": 1.5}\n  ]\n}\n");
  EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  ::umask(umask_before);
  const host::Layout l = host::read_layout(fresh.string());
  EXPECT_EQ(l.gauges.size(), 2u);
  // Undone to the start, the saved file says so.
  ASSERT_EQ(post(*p, "/api/edit", request(t, json::array(), {200, 100})).status, 200);
  ASSERT_EQ(post(*p, "/api/edit/save", {{"token", t}}).status, 200);
  EXPECT_EQ(read(fresh),
            "{\n  \"panel\": {\"size\": [200, 100], \"colour\": \"#2a2f35\"},\n  \"gauges\": [\n  "
            "]\n}\n");
}

TEST_F(Edit, TheProjectsPanelGivesNoWarnings) {
  // The panel as shipped: nothing over anything, everything on the panel, every bound name
  // published, and every gauge at a scale that shows its lettering at least 7 pixels high
  // (its modules' lettering table lies beside them).
  auto p = open(VK4_TEST_LAYOUT);
  token(*p);
  EXPECT_EQ(p->panel()["edit"]["warnings"], json::array());
}

TEST_F(Edit, TheWarningsNameTheGaugesConcerned) {
  auto p = open(file);
  const std::string t = token(*p);
  EXPECT_EQ(p->panel()["edit"]["warnings"], json::array());
  json g = gauges(*p);
  g[2]["at"] = {110, 20};  // the selector over the RPM dial
  g.push_back(
      json::object({{"module", "vk4_engstart"}, {"at", {390, 250}}}));  // off the panel's corner
  const web::Answer a = post(*p, "/api/edit", request(t, g));
  ASSERT_EQ(a.status, 200) << a.body;
  // The kind of each warning and the gauges it names.
  auto kinds_of = [](const web::Answer& answer) {
    const json body = json::parse(answer.body);
    json kinds = json::array();
    for (const auto& w : body["warnings"]) kinds.push_back({w["kind"], w["gauges"]});
    return kinds;
  };
  json kinds = kinds_of(a);
  EXPECT_EQ(kinds, json::parse(R"([["outside", [3]], ["overlap", [1, 2]]])"));
  // Without the selector, the start button has nothing to start.
  g.erase(2);
  const web::Answer b = post(*p, "/api/edit", request(t, g));
  kinds = kinds_of(b);
  EXPECT_EQ(kinds, json::parse(R"([["outside", [2]], ["unbound", [2]]])"));
}

}  // namespace
