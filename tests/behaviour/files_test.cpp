// What the host reads and describes for its commands, tested below the command line: a
// module's description (info), the contact sheet's states file, a variables file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/core/describe.h"
#include "host/script/states_file.h"
#include "host/sim/catalogue.h"
#include "tests/behaviour/support.h"

namespace fs = std::filesystem;

namespace {

// A file of its own for each test, removed after it.
class Files : public ::testing::Test {
 protected:
  // Each file's name joins a running count with the current test's name, so several files in one
  // test, or files from different tests, never share a path. The path is recorded for TearDown and
  // returned as a string, the form the readers under test take.
  std::string write(const std::string& text) {
    const fs::path p =
        test::temp_path("files-" + std::to_string(++count_) + "-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before any reader opens it. Binary mode writes each "\n" unchanged, so the line numbers
    // a reader reports match the text given here.
    std::ofstream(p, std::ios::binary) << text;
    written_.push_back(p);
    return p.string();
  }
  void TearDown() override {
    // Removing every recorded path after each test keeps the temporary directory from filling up
    // across runs.
    for (const fs::path& p : written_) fs::remove(p);
  }

 private:
  int count_ = 0;
  std::vector<fs::path> written_;
};

TEST_F(Files, TheDescriptionOfAModuleIsItsTablesAsTheyAre) {
  host::Host h;
  const host::Module& m = h.load(test::module_file("vk4_battery"));
  // The description is JSON built from the module's tables. Its "elements" and "mouse" entries are
  // lists, so index 1 is the second entry of each.
  const auto d = host::describe(m);
  EXPECT_EQ(d["name"], "vk4_battery");
  EXPECT_EQ(d["descriptor"]["module_id"], 0x13);
  ASSERT_EQ(d["elements"].size(), 2u);
  EXPECT_EQ(d["elements"][1]["kind"], "icon");
  EXPECT_EQ(d["elements"][1]["bitmap"], 0x1100);
  EXPECT_EQ(d["elements"][1]["source"], 0x16C);
  EXPECT_EQ(d["elements"][1]["frames"], 2);
  ASSERT_EQ(d["mouse"].size(), 4u);
  EXPECT_EQ(d["mouse"][1]["box"], nlohmann::ordered_json({0, 0, 39, 48}));
  EXPECT_EQ(d["mouse"][1]["cursor"], 5);
  // The text is made from the same description; a bitmap number is shown as it is (a
  // broken module's 0 too), and only a negative one as none.
  auto broken = d;
  broken["elements"][0]["bitmap"] = 0;
  broken["elements"][1]["bitmap"] = -1;
  const std::string shown = host::describe_text(broken);
  EXPECT_NE(shown.find("1 static image bitmap 0x0    at (0, 0)"), std::string::npos) << shown;
  EXPECT_NE(shown.find("2 icon         bitmap none   at (5, 0)"), std::string::npos) << shown;
  const std::string text = host::describe_text(d);
  for (const char* line :
       {"gauge size: 40 x 50 pixels",
        "icon         bitmap 0x1100 at (5, 0)  source 0x16C  2 frames",
        "child         box (0, 0, 39, 48)  cursor 5 hand", "0x1101  30 x 50, 24-bit"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(Files, AStatesFileIsReadWhole) {
  // The "set" texts name variables either by name or by number; both forms are resolved to numbers
  // when the file is read.
  const auto gauges = script::read_states_file(write(R"({"comment": "two", "gauges": [
    {"module": "vk4_battery", "states": [{"state": "OFF"},
      {"state": "ON", "set": ["battery_master=1"], "click": [[20, 24], [1, 2]]}]},
    {"module": "vk4_rpm1", "with": ["vk4_tgt1", "vk4_psi1"], "states": [{"state": "1500", "set": ["0x2BC=1500", "engine_1_tgt=nan"]}]}]})"));
  ASSERT_EQ(gauges.size(), 2u);
  EXPECT_EQ(gauges[0].module, "vk4_battery");
  ASSERT_EQ(gauges[0].states.size(), 2u);
  EXPECT_EQ(gauges[0].states[0].caption, "OFF");
  EXPECT_TRUE(gauges[0].states[0].sets.empty());
  // Here battery_master resolves to 0x16C, and in the second gauge engine_1_tgt resolves to 0x277.
  EXPECT_EQ(gauges[0].states[1].sets, (std::vector<std::pair<uint32_t, double>>{{0x16C, 1}}));
  ASSERT_EQ(gauges[0].states[1].clicks.size(), 2u);
  EXPECT_EQ(gauges[0].states[1].clicks[0].x, 20);
  EXPECT_EQ(gauges[0].states[1].clicks[0].y, 24);
  ASSERT_EQ(gauges[1].states[0].sets.size(), 2u);
  EXPECT_EQ(gauges[1].states[0].sets[0], (std::pair<uint32_t, double>{0x2BC, 1500}));
  EXPECT_EQ(gauges[1].states[0].sets[1].first, 0x277u);
  // NaN never compares equal to itself, so this value is checked with isnan rather than as part of
  // a pair.
  EXPECT_TRUE(std::isnan(gauges[1].states[0].sets[1].second));
  // A gauge without a "with" key gets an empty list.
  EXPECT_TRUE(gauges[0].with.empty());
  EXPECT_EQ(gauges[1].with, (std::vector<std::string>{"vk4_tgt1", "vk4_psi1"}));
}

TEST_F(Files, AStatesFileWithAMistakeNamesTheEntry) {
  const struct {
    const char* text;
    const char* error;  // what the message says after the file's name
  } cases[] = {
      {"[]", ": a states file is an object with a \"gauges\" list"},
      {R"({"gauges": [], "colour": 1})", ": the file: unknown key \"colour\""},
      {R"({"gauges": [{"states": []}]})", ": gauge 1: expected {\"module\": NAME"},
      {R"({"gauges": [{"module": "vk4_rpm1", "states": []}]})",
       ": gauge 1: \"states\" is a list of at least one state"},
      {R"({"gauges": [{"module": "vk4_rpm1", "states": [{"state": "x", "set": ["engine_9_rpm=1"]}]}]})",
       ": gauge 1 (vk4_rpm1), state 1: \"engine_9_rpm\" is neither a variable"},
      {R"({"gauges": [{"module": "vk4_rpm1", "states": [{"state": "x"}, {"state": "y", "click": [[1]]}]}]})",
       ": gauge 1 (vk4_rpm1), state 2: \"click\" is a list of [x, y] points"},
      {R"({"gauges": [{"module": "vk4_rpm1", "states": [{"state": "x", "set": [1]}]}]})",
       ": gauge 1 (vk4_rpm1), state 1: \"set\" is a list of \"VAR=VALUE\" texts"},
      {R"({"gauges": [{"module": "vk4_rpm1", "states": [{"state": "x", "sets": []}]}]})",
       ": gauge 1 (vk4_rpm1), state 1: unknown key \"sets\""},
      {R"({"gauges": [{"module": "vk4_rpm1", "with": "vk4_tgt1", "states": [{"state": "x"}]}]})",
       ": gauge 1: \"with\" is a list of module names"},
      {R"({"gauges": [{"module": "vk4_rpm1", "states": [{"state": 1}]}]})",
       ": gauge 1 (vk4_rpm1), state 1: expected {\"state\": CAPTION"},
  };
  // Each bad text goes to a file of its own, so the expected message can begin with that file's
  // path.
  for (const auto& c : cases) {
    const std::string file = write(c.text);
    try {
      script::read_states_file(file);
      // ADD_FAILURE records the failure but lets the loop go on to the remaining cases.
      ADD_FAILURE() << c.text << ": read without an error";
    } catch (const std::runtime_error& e) {
      const std::string want = file + c.error;
      // Only the prefix is compared: the path and the entry's location must match exactly, and
      // whatever the message adds after them is free to vary.
      EXPECT_EQ(std::string(e.what()).substr(0, want.size()), want) << c.text;
    }
  }
}

TEST_F(Files, AVariablesFileTakesCommentsBlanksAndNamesTheLineOfAMistake) {
  // A "#" starts a comment anywhere on a line, blanks around the name and the value are dropped,
  // and empty lines are skipped.
  const std::string good = write("# the battery on\n  battery_master = 1  \n\n0x2BC=1500 # RPM\n");
  EXPECT_EQ(sim::read_vars_file(good),
            (std::vector<std::pair<uint32_t, double>>{{0x16C, 1}, {0x2BC, 1500}}));
  const std::string bad = write("battery_master=1\n\nengine_1_rpm\n");
  try {
    sim::read_vars_file(bad);
    ADD_FAILURE() << "read without an error";
  } catch (const std::runtime_error& e) {
    // The expected prefix is the path followed by ":3:", taking bad.size() + 3 characters. The
    // blank second line still counts, so the number is the line in the file, not the count of
    // entries.
    EXPECT_EQ(std::string(e.what()).substr(0, bad.size() + 3), bad + ":3:") << e.what();
  }
}

}  // namespace
