// The scenario language: what a malformed line says, what a failed expectation says,
// and the systems model's answers to the panel's key events.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/script/scenario.h"
#include "host/sim/catalogue.h"
#include "host/sim/model.h"
#include "tests/behaviour/support.h"

namespace {

// Parses and runs the text as the file "t.scn" with modules from the test folder, returning the
// ScriptError message, or the empty string if the script reads and runs without one; any other
// exception escapes and fails the calling test.
std::string error_of(const std::string& text) {
  try {
    script::RunOptions o;
    o.module_path = {test::module_dir()};
    script::run_script(script::parse_script(text, "t.scn"), o);
  } catch (const script::ScriptError& e) {
    return e.what();
  }
  return "";
}

// Each expected message need only occur somewhere in the error, so text the reader adds around it
// does not matter; the location counts lines from 1.
TEST(Script, MalformedLinesNameTheFileTheLineAndWhatWasExpected) {
  // script -> the error
  const std::pair<const char*, const char*> cases[] = {
      {"load vk4_battery\nfly home", "t.scn:2: unknown command \"fly\""},
      {"set", "t.scn:1: expected a variable"},
      {"set battery_mastr 1",
       "t.scn:1: \"battery_mastr\" is neither a variable number nor a name of the catalogue"},
      {"set 0x16C one", "t.scn:1: expected a value (a number, nan, inf or -inf), got \"one\""},
      {"click vk4_battery 20", "t.scn:1: expected y at the end of the line"},
      {"click vk4_battery 20 24 sideways", "t.scn:1: unexpected \"sideways\" after the command"},
      {"hold vk4_battery 20 24 for 3", "t.scn:1: expected \"repeats\" or \"s\""},
      {"hold vk4_battery 20 24 for 2.5 repeats", "t.scn:1: the repeats are a whole number"},
      {"expect var 0x16C = 1", "t.scn:1: expected a comparison (== != < > <= >= ~=), got \"=\""},
      {"expect var 0x16C == 1 within 2", "t.scn:1: \"within\" goes with ~="},
      {"expect text vk4_fuel 0.00", "t.scn:1: expected the text in double quotes"},
      {"expect text vk4_fuel \"0.00", "t.scn:1: a quoted text without its closing quote"},
      {"expect events", "t.scn:1: expected at least one event"},
      {"expect events 0x102C1=x", "t.scn:1: \"0x102C1=x\" is not EVENT or EVENT=VALUE"},
      {"expect smoke", "t.scn:1: unknown expectation \"smoke\""},
      {"step 2 minutes", "t.scn:1: unexpected \"minutes\""},
      {"service vk4_battery four", "t.scn:1: expected a service code"},
  };
  for (auto [text, message] : cases) {
    const std::string e = error_of(text);
    EXPECT_NE(e.find(message), std::string::npos) << text << "\n -> " << e;
  }
}

TEST(Script, FailedExpectationsSayWhatDiffers) {
  const std::string start = "load vk4_battery\nstart\nstep 1 frames\n";
  // The second case clicks twice, so two events arrive where one, with its value defaulted to 0,
  // is expected.
  const std::pair<std::string, const char*> cases[] = {
      {start + "expect var battery_master == 1", "t.scn:4: expected variable 0x16C == 1, it is 0"},
      {start + "click vk4_battery 5 5\nclick vk4_battery 5 5\nexpect events 0x102C1",
       "t.scn:6: expected events 0x102C1=0, got 0x102C1=0 0x102C1=0"},
      {start + "click vk4_battery 5 5\nexpect no events",
       "t.scn:5: expected events none, got 0x102C1=0"},
      {start + "expect frame vk4_battery 1",
       "t.scn:4: expected vk4_battery to show frame 1, it shows frame 0 (value 0)"},
      {start + "expect needle vk4_battery value == 0", "t.scn:4: vk4_battery has no a needle"},
      {start + "expect frame vk4_battery 3 0", "t.scn:4: vk4_battery has 2 elements, not 3"},
      {start + "click vk4_switch 5 5", "t.scn:4: no gauge named vk4_switch (placed: vk4_battery)"},
      {start + "expect named engselect == 0",
       "t.scn:4: expected named variable \"engselect\" == 0, it is not published"},
      {"load vk4_battery\nexpect frame vk4_battery 0",
       "t.scn:2: vk4_battery has not been drawn yet"},
      {"load vk4_nothing", "t.scn:1: no module vk4_nothing"},
      {"panel missing.json", "t.scn:1: missing.json: cannot open the layout"},
  };
  for (const auto& [text, message] : cases) {
    const std::string e = error_of(text);
    EXPECT_NE(e.find(message), std::string::npos) << text << "\n -> " << e;
    // Every failure message must fit on one line.
    EXPECT_EQ(e.find('\n'), std::string::npos) << e;
  }
}

// Unnamed placements of one module: the gauge's name, then the lowest free #N, a freed
// number first; a name given twice is refused.
TEST(Host, PlacementsAreNamedOnceEach) {
  host::Host h;
  host::Module& m = h.load(test::module_file("vk4_battery"));
  std::vector<std::string> names;
  // Four unnamed placements: the gauge's own name, then #2, #3 and #4.
  for (int i = 0; i < 4; ++i) names.push_back(h.place(m).name());
  EXPECT_EQ(names, (std::vector<std::string>{"vk4_battery", "vk4_battery#2", "vk4_battery#3",
                                             "vk4_battery#4"}));
  h.remove(*h.find("vk4_battery#3"));
  h.remove(*h.find("vk4_battery#2"));
  EXPECT_EQ(h.find("vk4_battery#2"), nullptr);
  // The freed numbers come back lowest first, #2 then #3; #4 is still taken, so the next is #5.
  EXPECT_EQ(h.place(m).name(), "vk4_battery#2");
  EXPECT_EQ(h.place(m).name(), "vk4_battery#3");
  EXPECT_EQ(h.place(m).name(), "vk4_battery#5");
  // An explicitly given name is used as is and then counts as taken, so the next unnamed placement
  // is #7.
  EXPECT_EQ(h.place(m, {0, 0}, "vk4_battery#6").name(), "vk4_battery#6");
  EXPECT_EQ(h.place(m).name(), "vk4_battery#7");
  // A repeated name throws and adds nothing: 4 placed, 2 removed, 5 more placed leaves 7.
  EXPECT_THROW(h.place(m, {0, 0}, "vk4_battery#2"), std::invalid_argument);
  EXPECT_EQ(h.instances().size(), 7u);
  // A placement keeps a reference to the module it was made from.
  EXPECT_EQ(&h.find("vk4_battery#7")->module(), &m);
}

TEST(Script, ExpectationsCountAndNanCompares) {
  script::RunOptions o;
  o.module_path = {test::module_dir()};
  // run_script returns how many expectations were met, here all four; in the script language nan
  // == nan holds, and ~= within 0.1 accepts 3 against 3.05.
  const int met = script::run_script(
      script::parse_script("set 0x2BC nan\nexpect var 0x2BC == nan\n"
                           "expect var 0x2BC != 0\nset 0x2BC 3\n"
                           "expect var 0x2BC ~= 3.05 within 0.1\nexpect var 0x2BC <= 3\n",
                           "t.scn"),
      o);
  EXPECT_EQ(met, 4);
  // Once the variable holds 3, comparing it for equality with nan fails and raises an error.
  EXPECT_NE(error_of("set 0x2BC 3\nexpect var 0x2BC == nan"), "");
}

TEST(Model, AnswersEachKindOfEvent) {
  host::Host h;
  sim::Model model(h);
  host::Variables& v = h.variables();
  // One event sent with its value: var is set to before first, and must read after once the model
  // has answered.
  struct Case {
    uint32_t event, value, var;
    double before, after;
  };
  // Cases show the rules by their numbers: a toggle turns 0 to 1 and any nonzero value to 0; a
  // set-from-value event gives value / 16384 (4096 gives 0.25); some events wrap 0 and 359; 44.6
  // goes to 46, a whole number; some keep within bounds, such as 1090 and 940 staying put, or 0
  // and 1; and with 0x10022 only 16383 goes back to 0.
  const Case cases[] = {
      {0x102C1, 0, 0x16C, 0, 1},        {0x102C1, 0, 0x16C, 1, 0},        // toggle
      {0x102C1, 0, 0x16C, 0.5, 0},                                        // anything but 0 is on
      {0x1017F, 16384, 0x230, 0, 1},    {0x1017F, 4096, 0x230, 1, 0.25},  // set from value
      {0x10180, 0, 0x23A, 1, 0},        {0x10160, 0, 0x134, 0, 2},
      {0x10161, 0, 0x134, 2, 1},        {0x1015F, 0, 0x134, 1, 0},
      {0x10100, 0, 0x67, 0, 1},         {0x100FF, 0, 0x67, 1, 0},
      {0x10101, 0, 0x72, 0, 1},         {0x1010F, 0, 0x6A, 0, 1},
      {0x10117, 0, 0x6A, 1, 0},         {0x10157, 0, 0x6B, 359, 0},
      {0x10158, 0, 0x6B, 0, 359},       {0x10157, 0, 0x6B, 44.6, 46},
      {0x1007E, 0, 0x2D, 0, 359},       {0x10081, 0, 0x36, 359, 0},
      {0x10164, 0, 0x6D, 1013, 1014},   {0x10164, 0, 0x6D, 1090, 1090},
      {0x10165, 0, 0x6D, 940, 940},     {0x10183, 0, 0x22F, 0.05, 0},
      {0x101D5, 0, 0x22F, 0.95, 1},     {0x101DA, 0, 0x239, 0.5, 0.6},
      {0x10022, 0, 0x14B, 0, 16383},    {0x10022, 0, 0x14B, 16383, 0},
      {0x10022, 0, 0x14B, 8000, 16383}, {0x102FC, 0, 0x233, 0, 1},
      {0x102FD, 0, 0x23D, 0, 1},
  };
  for (const Case& c : cases) {
    v.set(c.var, c.before);
    h.trigger_key_event(c.event, c.value);
    // The hex manipulator makes the failure message name the event in hex.
    EXPECT_NEAR(v.get(c.var), c.after, 1e-12) << std::hex << c.event << " from " << c.before;
  }
  // The model makes this variable, the one driven by events 0x10160, 0x10161 and 0x1015F, an
  // Int32.
  EXPECT_EQ(v.type(0x134), host::VarType::Int32);
  // Every rule of the catalogue must name a variable find_var knows and carry a role text.
  for (const auto& r : sim::event_rules()) {
    EXPECT_NE(sim::find_var(r.var.id), nullptr) << std::hex << r.var.id;
    EXPECT_FALSE(r.role().empty()) << std::hex << r.event.id;
  }
}

TEST(Model, AStarterSpinsAnEngineUpAndFuelKeepsItRunning) {
  host::Host h;
  sim::Model model(h);
  host::Variables& v = h.variables();
  // The event from the last row of the case table, sent while the set-from-value variable is still
  // 0.
  h.trigger_key_event(0x102FC, 0);  // no fuel: cranking only
  model.step(10);
  // 0x2BC is the first RPM gauge's source, and it climbs to about 550 after 10 s.
  EXPECT_NEAR(v.get(0x2BC), 550, 20);
  model.step(29.5);
  EXPECT_EQ(v.get(0x233), 1) << "still engaged at 39.5 s";
  model.step(1);
  // The starter variable reads 1 at 39.5 s and 0 at 40.5 s.
  EXPECT_EQ(v.get(0x233), 0) << "the starter drops out after 40 s";
  model.step(29.5);
  EXPECT_LT(v.get(0x2BC), 10) << "no fuel: it runs down";
  // Sets the same variable the case table sets to 0.25, then sends the starter event again.
  h.trigger_key_event(0x1017F, 4096);
  h.trigger_key_event(0x102FC, 0);
  model.step(20);
  EXPECT_EQ(v.get(0x233), 0) << "the starter drops out once the engine runs";
  EXPECT_NEAR(v.get(0x2BC), 1100, 5);
  EXPECT_GT(v.get(0x27E), 900) << "fuel flow follows";
  // 0x2C4, the second RPM gauge's source, stays at 0.
  EXPECT_EQ(v.get(0x2C4), 0) << "the other engine stays still";
  // A one-second step returns sim::host_rate.
  EXPECT_EQ(model.step(1.0), sim::host_rate);
}

}  // namespace

namespace {

// Every prefix of every line of a script that uses every command, and a few bytes of
// junk: each reads or fails with a ScriptError, never anything else.
TEST(Script, NoPrefixOfALineCrashesTheReader) {
  // One line per command and option form, plus an unterminated quote, a comment, raw control
  // bytes, an overflowing exponent, a negative duration and an oversized count.
  const char* lines[] = {"panel ../panel.json",
                         "load vk4_rpm1 as spare at 200 -3",
                         "start vk4_rpm1",
                         "set engine_1_rpm = -inf",
                         "event 0x102C1 4096",
                         "click vk4_battery 20 24 right",
                         "press vk4_battery 1 2 middle",
                         "release",
                         "hold vk4_battery 20 24 left for 3 repeats",
                         "hold vk4_battery 20 24 for 2.5 s",
                         "update",
                         "draw",
                         "step 3 frames",
                         "step 1.5 s",
                         "service vk4_battery -12 0xFFFFFFFF",
                         "unload vk4_rpm1",
                         "reload vk4_rpm1",
                         "expect var 0x16C ~= 1 within 0.5",
                         "expect events 0x102C1 0x1017F=16384",
                         "expect no events",
                         "expect frame vk4_battery 2 1",
                         "expect needle vk4_rpm1 2 angle >= 180",
                         "expect text vk4_fuel 2 \"a \\\"b\\\"\"",
                         "expect named engselect absent",
                         "expect named engselect <= 1",
                         "render panel x.png scale 3 hotspots",
                         "\"unterminated",
                         "# only a comment",
                         "\x01\x02\xff",
                         "set 0x16C 1e999999",
                         "step -1 s",
                         "expect frame g 99999999999"};
  int read = 0, refused = 0;
  for (const char* line : lines) {
    const std::string l = line;
    // n runs from 0 to the full length, so the empty string and the whole line are both tried.
    for (size_t n = 0; n <= l.size(); ++n) {
      try {
        // Only parsed, never run, so no gauge is placed or file opened here.
        script::parse_script(l.substr(0, n), "t.scn");
        ++read;
      } catch (const script::ScriptError& e) {
        // rfind with position 0 tests that the message starts with the location; any other
        // exception type escapes the catch and fails the test.
        EXPECT_EQ(std::string(e.what()).rfind("t.scn:1: ", 0), 0u) << e.what();
        ++refused;
      }
    }
  }
  // Both counts must pass 50, so the prefixes exercise both the accepting and the refusing path.
  EXPECT_GT(read, 50);
  EXPECT_GT(refused, 50);
}

TEST(Script, TheTraceSaysWhichGaugeSentEachEvent) {
  // The switch's click sends the event; then the script sends it itself: from no gauge.
  const std::string path = test::temp_path("trace-who-sent.jsonl").string();
  {
    // The trace file comes from temp_path and is closed inside this scope, before it is read back.
    script::Trace trace(path);
    script::RunOptions o;
    o.module_path = {test::module_dir()};
    o.trace = &trace;
    script::run_script(
        script::parse_script("load vk4_battery\nstart\nclick vk4_battery 20 24\nevent 0x102C1\n",
                             "t.scn"),
        o);
    trace.close();
  }
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  // The file is removed before any ASSERT runs, so a failure does not leave it behind.
  std::filesystem::remove(path);
  const std::string t = text.str();
  // Matches only up to the event, so whatever value the click sent is not fixed here.
  const size_t clicked =
      t.find(R"({"op":"trigger_key_event","gauge":"vk4_battery","event":"0x102C1")");
  // An event without a value is sent with 0.
  const size_t sent =
      t.find(R"({"op":"trigger_key_event","gauge":null,"event":"0x102C1","value":0})");
  ASSERT_NE(clicked, std::string::npos) << t;
  ASSERT_NE(sent, std::string::npos) << t;
  // The click's record must precede the script's own event record.
  EXPECT_LT(clicked, sent);
  // A JSON Lines file: one object a line, each naming its operation.
  std::istringstream lines(t);
  int n = 0;
  for (std::string line; std::getline(lines, line); ++n) {
    // With exceptions off, bad JSON yields a discarded value that is_object rejects, so a
    // malformed line fails the assertion instead of throwing.
    const auto j = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(j.is_object() && j.contains("op")) << "line " << n + 1 << ": " << line;
  }
  EXPECT_GE(n, 5);
}

// Parsing turns a name such as engine_1_rpm into its variable number from the catalogue, and
// accepts a hex value (0x10 gives 16) or a signed decimal.
TEST(Vars, AnAssignmentIsItsVariableThenItsValue) {
  // What --set and a --vars file line say: the variable by number or name, then the value.
  const std::pair<const char*, std::pair<uint32_t, double>> cases[] = {
      {"engine_1_rpm=1500", {0x2BC, 1500}},
      {"0x2BC=-0.5", {0x2BC, -0.5}},
      {"battery_master=0x10", {0x16C, 16}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(sim::parse_assignment(text), want) << text;
}

}  // namespace
