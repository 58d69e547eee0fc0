// Editing a panel: the layout written back where it changed and nowhere else, and the
// warnings the host gives about where gauges sit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "host/core/layout_text.h"
#include "host/core/panel_checks.h"
#include "tests/behaviour/support.h"

namespace {

// A layout as a person writes one: comments (one with a bracket in its text), keys in
// their own order, odd spacing, upper-case colour, placards.
const std::string written = R"({
  "comment": "test panel",
  "panel": {"colour": "#2A2F35", "size": [800, 600]},
  "gauges": [
    {"module": "vk4_rpm1", "at": [20, 40], "comment": "port ]"},
    {"at": [200,  40], "module": "vk4_tgt1", "scale": 0.7},
    {"module": "vk4_fuel", "name": "fuel", "at": [400, 40]} ,
    {"module": "vk4_psi1", "at": [600, 40]}
  ],
  "placards": [{"text": "ENGINES", "at": [10, 10]}]
}
)";

// One edit case: its name, an edit of the parsed layout and its origin list, and the whole file
// text expected afterwards.
struct TextCase {
  const char* what;
  // origin[i] is the index, in the written file, of the entry that edited gauge i came from, or -1
  // for a gauge added by the edit.
  std::function<void(host::Layout&, std::vector<int>&)> edit;
  const char* expected;  // the whole file after the edit
};

class LayoutText : public ::testing::TestWithParam<TextCase> {};

// The written text is parsed, copied and edited, then written again from the original text. The
// result must equal the expected text and parse back to the edited layout.
TEST_P(LayoutText, ChangesOnlyWhatWasEdited) {
  const host::Layout before = host::parse_layout(written, "p.json");
  host::Layout after = before;
  // With no edit, each gauge comes from its own entry.
  std::vector<int> origin = {0, 1, 2, 3};
  GetParam().edit(after, origin);
  const std::string text = host::edited_layout_text(written, before, after, origin);
  EXPECT_EQ(text, GetParam().expected);
  // And it reads back as the layout edited.
  const host::Layout again = host::parse_layout(text, "p.json");
  EXPECT_EQ(again.width, after.width);
  EXPECT_EQ(again.colour, after.colour);
  ASSERT_EQ(again.gauges.size(), after.gauges.size());
  for (size_t i = 0; i < after.gauges.size(); ++i) {
    EXPECT_EQ(again.gauges[i].module, after.gauges[i].module);
    EXPECT_EQ(again.gauges[i].at.x, after.gauges[i].at.x);
    EXPECT_EQ(again.gauges[i].at.y, after.gauges[i].at.y);
    EXPECT_EQ(again.gauges[i].scale, after.gauges[i].scale);
    EXPECT_EQ(again.gauges[i].name, after.gauges[i].name);
  }
  // No case edits placards, so the one written must survive.
  EXPECT_EQ(again.placards.size(), 1u);
}

// Only gauge 1's "at" differs from `written`: its odd spacing gives way to "[210, 45]", and its
// key order stays.
const char* const moved = R"({
  "comment": "test panel",
  "panel": {"colour": "#2A2F35", "size": [800, 600]},
  "gauges": [
    {"module": "vk4_rpm1", "at": [20, 40], "comment": "port ]"},
    {"at": [210, 45], "module": "vk4_tgt1", "scale": 0.7},
    {"module": "vk4_fuel", "name": "fuel", "at": [400, 40]} ,
    {"module": "vk4_psi1", "at": [600, 40]}
  ],
  "placards": [{"text": "ENGINES", "at": [10, 10]}]
}
)";

INSTANTIATE_TEST_SUITE_P(
    Edits, LayoutText,
    ::testing::Values(TextCase{"nothing", [](host::Layout&, std::vector<int>&) {}, written.c_str()},
                      TextCase{"moved and moved back",
                               [](host::Layout& l, std::vector<int>&) {
                                 l.gauges[1].at = {210, 45};
                                 // The text is rebuilt from the difference between before and
                                 // after, not from the steps, so moving back leaves the file byte
                                 // for byte as written.
                                 l.gauges[1].at = {200, 40};
                               },
                               written.c_str()},
                      TextCase{"moved",
                               [](host::Layout& l, std::vector<int>&) {
                                 l.gauges[1].at = {210, 45};
                               },
                               moved},
                      TextCase{"scaled, rescaled, scale back to 1",
                               [](host::Layout& l, std::vector<int>&) {
                                 // A scale is added after "at" where none was written, and written
                                 // beside any comment already there.
                                 l.gauges[0].scale = 1.5;
                                 // 1 is the default, so setting it removes the key altogether.
                                 l.gauges[1].scale = 1;
                                 l.gauges[3].scale = 0.75;
                               },
                               R"({
  "comment": "test panel",
  "panel": {"colour": "#2A2F35", "size": [800, 600]},
  "gauges": [
    {"module": "vk4_rpm1", "at": [20, 40], "scale": 1.5, "comment": "port ]"},
    {"at": [200,  40], "module": "vk4_tgt1"},
    {"module": "vk4_fuel", "name": "fuel", "at": [400, 40]} ,
    {"module": "vk4_psi1", "at": [600, 40], "scale": 0.75}
  ],
  "placards": [{"text": "ENGINES", "at": [10, 10]}]
}
)"},
                      TextCase{"the panel's size and colour",
                               [](host::Layout& l, std::vector<int>&) {
                                 l.width = 1024;
                                 l.height = 700;
                                 // Written back upper-case, as in the original.
                                 l.colour = 0x10abcd;
                               },
                               R"({
  "comment": "test panel",
  "panel": {"colour": "#10ABCD", "size": [1024, 700]},
  "gauges": [
    {"module": "vk4_rpm1", "at": [20, 40], "comment": "port ]"},
    {"at": [200,  40], "module": "vk4_tgt1", "scale": 0.7},
    {"module": "vk4_fuel", "name": "fuel", "at": [400, 40]} ,
    {"module": "vk4_psi1", "at": [600, 40]}
  ],
  "placards": [{"text": "ENGINES", "at": [10, 10]}]
}
)"},
                      TextCase{"removed the first and the last, added one",
                               [](host::Layout& l, std::vector<int>& o) {
                                 l.gauges.erase(l.gauges.begin() + 3);
                                 l.gauges.erase(l.gauges.begin());
                                 host::LayoutGauge g;
                                 g.module = "vk4_engstart";
                                 g.at = {5, 500};
                                 g.scale = 1.25;
                                 l.gauges.push_back(g);
                                 // Entries 0 and 3 go with their separators; the kept ones stay as
                                 // written, and the new gauge is appended with keys in the order
                                 // module, at, scale.
                                 o = {1, 2, -1};
                               },
                               R"({
  "comment": "test panel",
  "panel": {"colour": "#2A2F35", "size": [800, 600]},
  "gauges": [
    {"at": [200,  40], "module": "vk4_tgt1", "scale": 0.7},
    {"module": "vk4_fuel", "name": "fuel", "at": [400, 40]} ,
    {"module": "vk4_engstart", "at": [5, 500], "scale": 1.25}
  ],
  "placards": [{"text": "ENGINES", "at": [10, 10]}]
}
)"},
                      TextCase{"the last put first",
                               [](host::Layout& l, std::vector<int>& o) {
                                 std::rotate(l.gauges.begin(), l.gauges.begin() + 3,
                                             l.gauges.end());
                                 // The whole entries move; the fuel entry, now last, loses the "
                                 // ," that followed it.
                                 o = {3, 0, 1, 2};
                               },
                               R"({
  "comment": "test panel",
  "panel": {"colour": "#2A2F35", "size": [800, 600]},
  "gauges": [
    {"module": "vk4_psi1", "at": [600, 40]},
    {"module": "vk4_rpm1", "at": [20, 40], "comment": "port ]"},
    {"at": [200,  40], "module": "vk4_tgt1", "scale": 0.7},
    {"module": "vk4_fuel", "name": "fuel", "at": [400, 40]}
  ],
  "placards": [{"text": "ENGINES", "at": [10, 10]}]
}
)"},
                      TextCase{"all removed",
                               [](host::Layout& l, std::vector<int>& o) {
                                 l.gauges.clear();
                                 // With no gauges the list's brackets stay on their own lines.
                                 o.clear();
                               },
                               R"({
  "comment": "test panel",
  "panel": {"colour": "#2A2F35", "size": [800, 600]},
  "gauges": [
  ],
  "placards": [{"text": "ENGINES", "at": [10, 10]}]
}
)"}),
    [](const auto& info) {
      // Test names must be identifiers, so every character that is not a letter or digit becomes
      // '_'.
      std::string n = info.param.what;
      for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

TEST(LayoutTextFile, ANewFileAndAColourAddedWhereNoneWasWritten) {
  host::Layout l;
  l.width = 640;
  l.height = 480;
  // A Layout whose colour was not set still gets a colour written, #202428, after the size.
  const std::string empty = host::new_layout_text(l);
  EXPECT_EQ(empty,
            "{\n  \"panel\": {\"size\": [640, 480], \"colour\": \"#202428\"},\n"
            "  \"gauges\": []\n}\n");
  host::Layout after = host::parse_layout(empty, "n.json");
  host::LayoutGauge g;
  g.module = "vk4_rpm1";
  g.at = {10, 20};
  after.gauges.push_back(g);
  after.gauges.push_back(g);
  after.gauges[1].at = {200, 20};
  // Gauges added to an empty list go one per line with four spaces of indent; -1 in origin marks
  // each as new.
  EXPECT_EQ(host::edited_layout_text(empty, host::parse_layout(empty, "n.json"), after, {-1, -1}),
            "{\n  \"panel\": {\"size\": [640, 480], \"colour\": \"#202428\"},\n"
            "  \"gauges\": [\n"
            "    {\"module\": \"vk4_rpm1\", \"at\": [10, 20]},\n"
            "    {\"module\": \"vk4_rpm1\", \"at\": [200, 20]}\n"
            "  ]\n}\n");
  const std::string bare = R"({"panel": {"size": [10, 10]}, "gauges": []})";
  host::Layout coloured = host::parse_layout(bare, "b.json");
  coloured.colour = 0x123456;
  // A colour absent from the text is added after the size, inside the panel object on its line.
  EXPECT_EQ(host::edited_layout_text(bare, host::parse_layout(bare, "b.json"), coloured, {}),
            R"({"panel": {"size": [10, 10], "colour": "#123456"}, "gauges": []})");
}

TEST(LayoutTextFile, TextThatIsNotTheLayoutLoadedIsRefused) {
  const host::Layout before = host::parse_layout(written, "p.json");
  // A file with one gauge fewer than the layout that is said to be in it.
  const std::string other = R"({"panel": {"size": [800, 600]}, "gauges": []})";
  // The origin list names four entries the text does not have, so the rewrite is refused with
  // LayoutError.
  EXPECT_THROW(host::edited_layout_text(other, before, before, {0, 1, 2, 3}), host::LayoutError);
}

// ---- the warnings

struct Placed {
  const char* module;
  PIXPOINT at;
  // Defaults to 1, so most cases give only the module and the position.
  double scale = 1;
};

struct Found {
  std::string kind;
  std::vector<size_t> gauges;
  // The defaulted == lets EXPECT_EQ compare lists of Found.
  bool operator==(const Found&) const = default;
};

// Found through argument-dependent lookup, it lets GoogleTest print Found values in failure
// messages.
void PrintTo(const Found& f, std::ostream* os) {
  *os << f.kind << " [";
  for (size_t g : f.gauges) *os << g << ' ';
  *os << ']';
}

class Checks : public ::testing::Test {
 protected:
  // One scratch directory for the suite, made before its first test and removed after its last;
  // probe_module is given it on each call.
  static void SetUpTestSuite() {
    scratch_ = new std::filesystem::path(test::temp_path("checks"));
    std::filesystem::create_directories(*scratch_);
  }
  static void TearDownTestSuite() {
    // The error_code overload keeps a failed removal from throwing during teardown.
    std::error_code ec;
    std::filesystem::remove_all(*scratch_, ec);
    delete scratch_;
  }

  // The warnings for these gauges on a panel of this size, with every module probed but
  // those `unprobed` names (whose probe failed: nothing is known of them).
  std::vector<host::PanelWarning> warnings(std::vector<Placed> gauges, int w = 400, int h = 300,
                                           const std::set<std::string>& unprobed = {}) {
    // Each placement loads its module again and is placed at its position and scale, then all are
    // installed. Each distinct module is probed once, unless it is listed in `unprobed`.
    host::Host host;
    for (const Placed& p : gauges)
      host.place(host.load(test::module_file(p.module)), p.at, "", p.scale);
    host.install_all();
    std::map<std::string, host::ModuleFacts> facts;
    for (const Placed& p : gauges)
      if (!facts.count(p.module) && !unprobed.count(p.module))
        facts[p.module] = host::probe_module(test::module_file(p.module), scratch_->string());
    auto of = [&](const host::Module& m) -> const host::ModuleFacts* {
      auto it = facts.find(m.name());
      // A module with no facts gets null, which check_panel takes as not probed.
      return it == facts.end() ? nullptr : &it->second;
    };
    auto publisher = [](const std::string& n) {
      // Only "engselect" has a known publisher, so an unbound warning can name it.
      return n == "engselect" ? std::string("vk4_engselect") : std::string();
    };
    return host::check_panel(host, w, h, of, publisher);
  }
  std::vector<Found> found(std::vector<Placed> gauges, int w = 400, int h = 300) {
    std::vector<Found> f;
    // Reduces each warning to its kind and gauge indexes, leaving out the text.
    for (const auto& x : warnings(std::move(gauges), w, h)) f.push_back({x.kind, x.gauges});
    return f;
  }
  static std::filesystem::path* scratch_;
};
std::filesystem::path* Checks::scratch_ = nullptr;

// vk4_engselect: 80 x 52, its selector area (13, 0, 54 x 39). vk4_engstart: 52 x 80, its
// button's area (8, 44, 34 x 34).
TEST_F(Checks, AGoodPanelHasNone) {
  // The last gauge flush with the panel's right and bottom edges.
  EXPECT_EQ(found({{"vk4_engselect", {0, 0}},
                   {"vk4_engstart", {100, 0}},
                   {"vk4_rpm1", {200, 0}},
                   {"vk4_engstart", {348, 220}}}),
            std::vector<Found>{});
}

TEST_F(Checks, OverlapsAndCoveredMouseAreas) {
  // The start button drawn over the selector's corner, away from its area: an overlap.
  EXPECT_EQ(found({{"vk4_engselect", {0, 0}}, {"vk4_engstart", {70, 40}}}),
            (std::vector<Found>{{"overlap", {0, 1}}}));
  // The selector drawn over the start button: a click there reaches the selector.
  const auto w = warnings({{"vk4_engstart", {0, 0}}, {"vk4_engselect", {20, 50}}});
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].kind, "covered");
  EXPECT_EQ(w[0].gauges, (std::vector<size_t>{0, 1}));
  // The start button's area spans x 8–42, y 44–78 on the panel. The selector at (20, 50) covers x
  // 20–100, y 50–102. Their common part is x 20–42 by y 50–78, which is 22 × 28.
  EXPECT_EQ(w[0].text,
            "mouse area 1 of vk4_engstart (8, 44, 34 x 34 in its pixels) is under "
            "vk4_engselect: a click on 22 x 28 panel pixels of it reaches vk4_engselect");
  // At scale 2 the selector's area reaches x 134 on the panel: the start button at 130 covers it.
  EXPECT_EQ(found({{"vk4_engselect", {0, 0}, 2}, {"vk4_engstart", {130, 0}}}),
            (std::vector<Found>{{"covered", {0, 1}}}));
  // At scale 2 the area ends at x 134, so a start button at 134 only touches it: the
  // 160-pixel-wide drawings still overlap, but nothing is covered.
  EXPECT_EQ(found({{"vk4_engselect", {0, 0}, 2}, {"vk4_engstart", {134, 0}}}),
            (std::vector<Found>{{"overlap", {0, 1}}}));
  // Side by side, touching: nothing.
  EXPECT_EQ(found({{"vk4_engselect", {0, 0}}, {"vk4_engstart", {80, 0}}}), std::vector<Found>{});
}

TEST_F(Checks, GaugesOffThePanel) {
  const auto w = warnings({{"vk4_engselect", {-10, 260}}, {"vk4_engstart", {500, 0}}});
  ASSERT_EQ(w.size(), 2u);
  // The selector at (-10, 260) is 52 high, so its bottom edge is 312, and its left edge lies left
  // of 0: partly outside.
  EXPECT_EQ(w[0].text,
            "vk4_engselect lies partly outside the 400 x 300 panel (left edge at x -10, bottom "
            "edge at y 312)");
  // The start button at x 500 is 52 wide, so its right edge is at 552 and it lies wholly outside.
  EXPECT_EQ(w[1].text, "vk4_engstart lies outside the 400 x 300 panel (right edge at x 552)");
  EXPECT_EQ(w[1].gauges, std::vector<size_t>{1});
}

TEST_F(Checks, StartWithoutItsSelector) {
  const auto w = warnings({{"vk4_engstart", {0, 0}}});
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].kind, "unbound");
  // The publisher lambda maps "engselect" to vk4_engselect, so the warning can say where the name
  // comes from.
  EXPECT_NE(w[0].text.find("vk4_engstart binds to \"engselect\", which no gauge on this panel "
                           "publishes"),
            std::string::npos)
      << w[0].text;
  EXPECT_NE(w[0].text.find("vk4_engselect publishes it"), std::string::npos) << w[0].text;
}

TEST_F(Checks, AModuleThatCouldNotBeProbedGetsTheChecksThatNeedNoProbe) {
  // The start button twice, overlapping: what it binds and shares is unknown, so only the
  // overlap is said.
  const auto w =
      warnings({{"vk4_engstart", {0, 0}}, {"vk4_engstart", {44, 0}}}, 400, 300, {"vk4_engstart"});
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].kind, "overlap");
}

TEST_F(Checks, AModulePlacedTwiceWhoseInstancesShareState) {
  // The selector: one selection for both, and a click on one turns the other's lever.
  const auto w = warnings({{"vk4_engselect", {0, 0}}, {"vk4_engselect", {100, 0}}});
  // Two selectors give a single "shared" warning, one that names both gauges.
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].kind, "shared");
  EXPECT_EQ(w[0].gauges, (std::vector<size_t>{0, 1}));
  EXPECT_NE(w[0].text.find("publishes \"engselect\""), std::string::npos) << w[0].text;
  EXPECT_NE(w[0].text.find("a click on one changes the others' pictures"), std::string::npos)
      << w[0].text;
  // The propeller lights run their own logic at update: twice placed, it runs twice.
  const auto p = warnings({{"vk4_proplights", {0, 0}}, {"vk4_proplights", {0, 1000}}}, 2000, 2000);
  ASSERT_EQ(p.size(), 1u);
  // Two placements send each key event twice.
  EXPECT_NE(p[0].text.find("its key events go out 2 times"), std::string::npos) << p[0].text;
  // Gauges that only show the simulator's values, or send an event per click: nothing.
  EXPECT_EQ(found({{"vk4_rpm1", {0, 0}},
                   {"vk4_rpm1", {0, 1000}},
                   {"vk4_throttle", {1000, 0}},
                   {"vk4_throttle", {1000, 1000}}},
                  3000, 3000),
            std::vector<Found>{});
}

TEST_F(Checks, LetteringShownSmallerThanSevenPixels) {
  // The lettering table beside a module's file gives its smallest capitals at scale 1.
  namespace fs = std::filesystem;
  const fs::path dir = *scratch_ / "lettering";
  fs::create_directories(dir);
  const fs::path file = dir / fs::path(test::module_file("vk4_rpm1")).filename();
  fs::copy_file(test::module_file("vk4_rpm1"), file, fs::copy_options::overwrite_existing);
  // Removes any table, writes the given one if there is one, and probes the copy beside it. The
  // module's entry is used, or 0 when it is absent, the table is cut short or there is no table.
  const auto probed = [&](const char* table) {
    fs::remove(dir / "lettering.json");
    if (table != nullptr) std::ofstream(dir / "lettering.json") << table;
    return host::probe_module(file.string(), scratch_->string()).lettering;
  };
  EXPECT_EQ(probed(R"({"vk4_tgt1": 8, "vk4_rpm1": 10})"), 10);
  EXPECT_EQ(probed(R"({"vk4_tgt1": 8})"), 0) << "not in the table: unknown";
  EXPECT_EQ(probed("{\"vk4_rpm1\": "), 0) << "a table cut short: unknown";
  EXPECT_EQ(probed(nullptr), 0) << "no table";

  // Capitals of 10 pixels: at 0.6 they show 6 high, at 0.7 seven.
  host::Host h;
  // Capitals of 10 pixels show 6 high at 0.6, 7 at 0.7 and 15 at 1.5, so only the first is below
  // 7.
  for (const auto& [x, scale] : {std::pair{0, 0.6}, {200, 0.7}, {400, 1.5}})
    h.place(h.load(test::module_file("vk4_rpm1")), {x, 0}, "", scale);
  h.install_all();
  host::ModuleFacts f;
  f.name = "vk4_rpm1";
  f.lettering = 10;
  // Every module maps to `f`, and the publisher never names one, so only the lettering can warn.
  const auto w = host::check_panel(
      h, 800, 300, [&](const host::Module&) { return &f; },
      [](const std::string&) { return std::string(); });
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].kind, "small");
  EXPECT_EQ(w[0].gauges, std::vector<size_t>{0});
  // The advice is the scale that reaches 7 pixels: 7 / 10 = 0.7.
  EXPECT_EQ(w[0].text,
            "vk4_rpm1 at scale 0.6 shows its smallest lettering 6 pixels high, below the 7 a "
            "pilot reads at a glance: scale it to 0.7 or more");
  // Nothing is said of a module whose lettering is unknown.
  f.lettering = 0;
  // A lettering of 0 means unknown, and gives no warning at any scale.
  EXPECT_TRUE(host::check_panel(
                  h, 800, 300, [&](const host::Module&) { return &f; },
                  [](const std::string&) { return std::string(); })
                  .empty());
}

}  // namespace
