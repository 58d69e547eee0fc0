// The engine and fuel controls: the quadrant's shared lever frame, its click areas and
// trim pointer; the engine selector and START button in every load order; the propeller
// logic; the crossfeed, flap and gear gauges; what the hotspot labels say of them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/core/host.h"
#include "host/core/labels.h"
#include "host/sim/model.h"
#include "tests/behaviour/support.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class Controls : public ::testing::Test {
 protected:
  host::Host host;
  // place always loads and places a fresh instance, while gauge reuses one already placed under
  // the name.
  host::Instance& place(const char* name) { return host.place(host.load(test::module_file(name))); }
  host::Instance& gauge(const char* name) {
    host::Instance* g = host.find(name);
    return g != nullptr ? *g : place(name);
  }
  // Update then draw, the order in which the host refreshes a gauge; the returned reference is to
  // the instance's own states and changes at the next cycle.
  const std::vector<host::ElementState>& cycle(host::Instance& g) {
    g.update();
    g.draw();
    return g.elements();
  }
  std::vector<host::KeyEvent> events_of_click(host::Instance& g, PIXPOINT p) {
    host.clear_events();
    host.click(g, p);
    return host.events();
  }
};

// ---- the engine control quadrant ----

constexpr size_t port_hp = 1, starboard_hp = 2, trim = 3, flap = 4, port_rpm = 5, starboard_rpm = 6;

TEST_F(Controls, HpCockLeversShowShutOpenAndLockOut) {
  host::Instance& q = gauge("vk4_throttle");
  // The R.P.M. levers, evaluated last, leave lever_frame at 4 after every draw, and each
  // case follows another that showed a different frame: every step must set its own.
  host.variables().set(0x80, 12800);
  host.variables().set(0xA3, 12800);
  // 0 gives SHUT (frame 0), exactly 1 gives frame 2, and any value strictly between, down to
  // 1e-300, gives frame 1; -0.0 counts as 0.
  const std::pair<double, int> cases[] = {{0, 0},     {1, 2}, {0, 0},      {0.25, 1}, {-0.0, 0},
                                          {0.999, 1}, {1, 2}, {1e-300, 1}, {1, 2},    {-0.0, 0}};
  for (auto [v, frame] : cases) {
    host.variables().set(0x230, v);
    host.variables().set(0x23A, v);
    EXPECT_EQ(cycle(q)[port_hp].value, frame) << v;
    EXPECT_EQ(q.elements()[starboard_hp].value, frame) << v;
  }
}

TEST_F(Controls, TheFourLeversShareOneFrameInTheOrderTheHostEvaluatesThem) {
  host::Instance& q = gauge("vk4_throttle");
  // An out-of-range cock value leaves the shared frame as it is, so its result shows what the
  // other levers left in it.
  host.variables().set(0x230, 1.5);  // out of range: the port lever keeps lever_frame
  EXPECT_EQ(cycle(q)[port_hp].value, 0) << "right after the first-draw reset";
  host.variables().set(0x80, 0);
  host.variables().set(0xA3, 12800);  // the starboard R.P.M. lever computes frame 4, last
  EXPECT_EQ(cycle(q)[starboard_rpm].value, 4);
  // The R.P.M. levers run after the H.P. cocks, so the port cock sees the 4 left at the end of the
  // previous draw, not a frame of its own.
  EXPECT_EQ(cycle(q)[port_hp].value, 4)
      << "the port H.P. cock returns the last frame any lever computed";
  // The value 4 is past the cock's last frame, so the host shows frame 2.
  EXPECT_EQ(q.elements()[port_hp].frame, 2) << "the host shows its last frame for 4";
  // The starboard cock's 1 comes after the port cock in each draw, so the port cock, out of range
  // at -0.5 and then NaN, still returns the 4 from the draw before.
  host.variables().set(0x23A, 0.25);  // the starboard H.P. cock sets 1 between them
  host.variables().set(0x230, -0.5);
  EXPECT_EQ(cycle(q)[port_hp].value, 4);
  EXPECT_EQ(q.elements()[starboard_hp].value, 1);
  host.variables().set(0x230, nan);
  EXPECT_EQ(cycle(q)[port_hp].value, 4)
      << "the previous draw ended with the starboard R.P.M. lever's 4";
}

TEST_F(Controls, RpmLeversStepEvery3200AndTruncateSoundly) {
  host::Instance& q = gauge("vk4_throttle");
  // The position is divided by 3200 and truncated toward zero: 16383 gives 5, -3199 gives 0 rather
  // than -1, and -3200 gives -1; NaN gives 0, and values beyond the 32-bit range saturate at its
  // ends.
  const std::pair<double, double> cases[] = {
      {0, 0},
      {3199, 0},
      {3200, 1},
      {6399, 1},
      {12800, 4},
      {16383, 5},
      {19200, 6},
      {-1, 0},
      {-3199, 0},
      {-3200, -1},
      {nan, 0},
      {1e300, 2147483647.0},
      {-1e300, -2147483648.0},
      {std::numeric_limits<double>::infinity(), 2147483647.0},
      // the last quotients inside the 32-bit range truncate like any other
      {2147483646.5 * 3200, 2147483646.0},
      {-2147483647.5 * 3200, -2147483647.0}};
  for (auto [position, value] : cases) {
    host.variables().set(0x80, position);
    host.variables().set(0xA3, position);
    EXPECT_EQ(cycle(q)[port_rpm].value, value) << position;
    EXPECT_EQ(q.elements()[starboard_rpm].value, value) << position;
  }
  host.variables().set(0x80, 19200);
  // 19200 gives the value 6, one past the lever's last frame, so the host shows frame 5.
  EXPECT_EQ(cycle(q)[port_rpm].frame, 5) << "past the last frame the host shows MAX";
}

TEST_F(Controls, TheFlapLeverIsNotClampedAndTheTrimPointerTravels) {
  host::Instance& q = gauge("vk4_throttle");
  // The handle is divided by 4096 with no clamp: 6144 gives 1.5, 20000 gives 4.8828125 and -4096
  // gives -1.
  const std::pair<double, double> flaps[] = {{0, 0},     {4096, 1},          {6144, 1.5},
                                             {16384, 4}, {20000, 4.8828125}, {-4096, -1}};
  for (auto [handle, value] : flaps) {
    host.variables().set(0x148, handle);
    EXPECT_EQ(cycle(q)[flap].value, value) << handle;
  }
  // Top row 33 + (trim + 0.26) x 321.15...: tip (rows 4 and 5 of the pointer) on the marks.
  const std::pair<double, double> trims[] = {{-0.26, 0}, {0, 83.5}, {0.26, 167}, {-0.195, 20.875}};
  for (auto [trim_value, offset] : trims) {
    host.variables().set(0x30F, trim_value);
    const auto& s = cycle(q)[trim];
    EXPECT_NEAR(s.offset_y, offset, 1e-9) << trim_value;
    EXPECT_EQ(s.offset_x, 0) << "x scale 0 holds the column";
  }
  // The pointer at (56, 33), its tip on rows 4 and 5: the marks at rows 38, 120 and 205.
  EXPECT_NEAR(33 + 0 + 4.5, 38 - 0.5, 1.0) << "-0.26: the tip on the top mark";
  EXPECT_NEAR(33 + 167 + 4.5, 205 - 0.5, 1.0) << "+0.26: the tip on the bottom mark";
  EXPECT_NEAR(33 + 83.5 + 4.5, 120, 1.0) << "0: the tip on the 0 mark";
}

TEST_F(Controls, HpCockAreasSendTheirPositionAndTheGapsSendNothing) {
  host::Instance& q = gauge("vk4_throttle");
  struct Click {
    PIXPOINT at;
    std::vector<host::KeyEvent> sent;
  };
  // Each cock has three areas, top to bottom sending 16384, 4096 and 0 with its own event; the
  // rows between areas and the levers without areas send nothing.
  const Click cases[] = {
      {{127, 60}, {{0x1017F, 16384}}},
      {{126, 96}, {{0x1017F, 4096}}},
      {{126, 134}, {{0x1017F, 0}}},
      {{268, 59}, {{0x10180, 16384}}},
      {{269, 95}, {{0x10180, 4096}}},
      {{269, 135}, {{0x10180, 0}}},
      {{109, 44}, {{0x1017F, 16384}}},
      {{144, 75}, {{0x1017F, 16384}}},
      {{107, 150}, {{0x1017F, 0}}},
      {{120, 77}, {}},
      {{120, 78}, {}},  // between port LOCK OUT and OPEN
      {{120, 113}, {}},
      {{120, 116}, {}},  // between port OPEN and SHUT
      {{260, 74}, {}},
      {{260, 76}, {}},
      {{260, 113}, {}},
      {{260, 117}, {}},
      {{146, 60}, {}},
      {{30, 100}, {}},
      {{197, 120}, {}},
      {{347, 100}, {}},  // levers without areas
  };
  for (const Click& c : cases)
    EXPECT_EQ(events_of_click(q, c.at), c.sent) << c.at.x << ", " << c.at.y;
  // The areas do not depend on the cock's state: with the cock already at OPEN, its OPEN area
  // sends again.
  host.variables().set(0x230, 0.25);
  cycle(q);
  EXPECT_EQ(events_of_click(q, {126, 96}), (std::vector<host::KeyEvent>{{0x1017F, 4096}}))
      << "already OPEN: sent again";
}

TEST_F(Controls, AClickMovesTheLeverOnlyWhenTheSimulatorReportsIt) {
  sim::Model model(host);
  host::Instance& q = gauge("vk4_throttle");
  cycle(q);
  // The model writes 0x230 as soon as the event arrives, but the picture changes only at the next
  // cycle.
  host.click(q, {127, 60});
  EXPECT_EQ(q.elements()[port_hp].frame, 0) << "a click changes no picture";
  EXPECT_EQ(host.variables().get(0x230), 1.0);
  EXPECT_EQ(cycle(q)[port_hp].frame, 2);
  host.click(q, {126, 96});
  EXPECT_EQ(cycle(q)[port_hp].frame, 1);
}

TEST_F(Controls, WithAFeedTheModelLeavesWhatItSuppliesToTheSimulator) {
  sim::Model model(host);
  std::vector<host::KeyEvent> sent;
  // The feed supplies the port H.P. cock (0x230) and engine 1's speed (0x2BC).
  model.supply(
      {0x230, 0x2BC}, [&](const host::KeyEvent& e) { sent.push_back(e); }, false);
  host::Instance& q = gauge("vk4_throttle");
  cycle(q);
  host.click(q, {127, 60});
  EXPECT_EQ(sent, (std::vector<host::KeyEvent>{{0x1017F, 16384}})) << "the event goes to the feed";
  EXPECT_EQ(host.variables().get(0x230), 0.0) << "and the simulator answers it, not the model";
  // Cranking engine 1 (starter 0x233): its speed is the feed's; its TGT (0x277), which no
  // feed supplies, the model still moves (from 518.67).
  host.variables().set(0x233, 1);
  host.variables().set(0x2BC, 777);
  model.step(2.0);
  EXPECT_EQ(host.variables().get(0x2BC), 777.0);
  EXPECT_GT(host.variables().get(0x277), 520.0);
  // Holding: nothing moves by itself (engine 2's starter 0x23D engaged, its speed 0x2C4).
  model.supply({}, nullptr, true);
  host.variables().set(0x23D, 1);
  model.step(2.0);
  EXPECT_EQ(host.variables().get(0x2C4), 0.0);
}

// ---- the engine selector and START ----

TEST_F(Controls, TheSelectorFlipsAndTheStartButtonStartsTheSelectedEngine) {
  host::Instance& sel = place("vk4_engselect");
  host::Instance& start = place("vk4_engstart");
  host.install_all();
  cycle(sel);
  cycle(start);
  ASSERT_NE(host.named("engselect"), nullptr);
  // The selection lives in the storage the selector publishes under "engselect", an int32 read in
  // place.
  auto selection = [&] { return *static_cast<int32_t*>(host.named("engselect")->storage); };
  EXPECT_EQ(selection(), 0);
  EXPECT_EQ(events_of_click(start, {25, 60}), (std::vector<host::KeyEvent>{{0x102FC, 0}}))
      << "LEFT";
  host.click(sel, {40, 20});
  EXPECT_EQ(selection(), 1);
  EXPECT_EQ(cycle(sel)[1].frame, 1) << "the lever to RIGHT";
  EXPECT_EQ(events_of_click(start, {25, 60}), (std::vector<host::KeyEvent>{{0x102FD, 0}}))
      << "RIGHT";
  host.click(sel, {40, 20});
  EXPECT_EQ(selection(), 0) << "two clicks bring it back";
  EXPECT_EQ(events_of_click(sel, {40, 20}), std::vector<host::KeyEvent>{})
      << "the selector sends no event";

  // Holding START repeats the start event; releasing stops it.
  host.click(sel, {40, 20});
  ASSERT_EQ(selection(), 0);
  host.clear_events();
  host.press(start, {25, 60});
  host.advance(host::Host::repeat_delay + 2 * host::Host::repeat_interval);
  host.release();
  host.advance(1);
  // One event for the press, one at the repeat delay and two more at the interval; nothing is sent
  // after the release, four in all.
  EXPECT_EQ(host.events(), (std::vector<host::KeyEvent>(4, {0x102FC, 0})));
}

TEST_F(Controls, TheLampShowsTheSelectedEnginesStarter) {
  host::Instance& sel = place("vk4_engselect");
  host::Instance& start = place("vk4_engstart");
  host.install_all();
  host.variables().set(0x233, 1);
  host.variables().set(0x23D, 0);
  cycle(sel);
  EXPECT_EQ(cycle(start)[1].frame, 1) << "LEFT, engine 1 starting: lit";
  host.click(sel, {40, 20});
  // Now RIGHT, the lamp follows engine 2's starter, still 0, with no click on START.
  EXPECT_EQ(cycle(start)[1].frame, 0) << "RIGHT: engine 2's starter, without a click on START";
  host.variables().set(0x233, 0);
  host.variables().set(0x23D, 1);
  EXPECT_EQ(cycle(start)[1].value, 1) << "RIGHT, engine 2 starting: lit";
  host.click(sel, {40, 20});
  EXPECT_EQ(cycle(start)[1].value, 0) << "LEFT again: engine 1's starter";
  // This click returns the selection to RIGHT before it is overwritten.
  host.click(sel, {40, 20});
  // A selection written by another party: nothing sent, the lamp the icon's own source.
  int32_t& s = *static_cast<int32_t*>(host.named("engselect")->storage);
  s = 2;
  EXPECT_TRUE(events_of_click(start, {25, 60}).empty());
  EXPECT_EQ(cycle(start)[1].value, 0);
  host.click(sel, {40, 20});
  // A click sets the selection to 1 minus its value, so 2 gives -1, which the selector's element
  // reads as 4294967295.
  EXPECT_EQ(s, -1) << "1 - 2";
  EXPECT_EQ(cycle(sel)[1].value, 4294967295.0) << "read unsigned";
  s = INT32_MIN;
  host.click(sel, {40, 20});
  // 1 - INT32_MIN is 2^31 + 1, which wraps in 32 bits to INT32_MIN + 1.
  EXPECT_EQ(s, INT32_MIN + 1) << "1 - INT32_MIN wraps in 32 bits";
}

TEST_F(Controls, EachModulesFirstDrawResetsTheSelection) {
  host::Instance& sel = place("vk4_engselect");
  host::Instance& start = place("vk4_engstart");
  host.install_all();
  // Before either first draw, so both resets below start from RIGHT.
  host.click(sel, {40, 20});  // RIGHT before either has drawn
  auto selection = [&] { return *static_cast<int32_t*>(host.named("engselect")->storage); };
  EXPECT_EQ(selection(), 1);
  cycle(sel);
  EXPECT_EQ(selection(), 0) << "the selector's first draw";
  host.click(sel, {40, 20});
  EXPECT_EQ(selection(), 1);
  cycle(start);
  // The START module's first draw resets the selection through the storage it bound to.
  EXPECT_EQ(selection(), 0) << "the START module's first draw, through its binding";
  host.click(sel, {40, 20});
  cycle(sel);
  cycle(start);
  EXPECT_EQ(selection(), 1) << "later draws reset nothing";
}

TEST_F(Controls, StartBeforeTheSelectorIsThereDoesNothingAndBindsOnceItIs) {
  // START installed first: "engselect" is not published when it binds.
  host::Instance& start = place("vk4_engstart");
  start.install();
  start.initialise();
  host.variables().set(0x233, 1);
  EXPECT_EQ(cycle(start)[1].value, 0.0)
      << "unbound: the lamp routine returns 0, the lamp stays dark";
  // Records the handler's return value, the last argument, for each click while it is set.
  struct Results : host::Observer {
    std::vector<int32_t> seen;
    void handler(const host::Instance&, size_t, PIXPOINT, uint32_t, int32_t r) override {
      seen.push_back(r);
    }
  } results;
  // Cleared after one click, before results goes out of scope, since the fixture's host outlives
  // this test body.
  host.set_observer(&results);
  EXPECT_TRUE(events_of_click(start, {25, 60}).empty()) << "unbound: nothing is sent";
  host.set_observer(nullptr);
  EXPECT_EQ(results.seen, std::vector<int32_t>{0}) << "and the handler returns 0";
  host::Instance& sel = place("vk4_engselect");
  sel.install();
  sel.initialise();
  // START binds at its own pre-update; the cycle binds it, and the lamp then lights from engine
  // 1's starter, still set.
  EXPECT_EQ(cycle(start)[1].frame, 1) << "bound at the next pre-update";
  EXPECT_EQ(events_of_click(start, {25, 60}), (std::vector<host::KeyEvent>{{0x102FC, 0}}));
  cycle(sel);

  // The selector withdraws the name: the binding is detectably gone.
  sel.kill();
  EXPECT_EQ(host.named("engselect"), nullptr);
  EXPECT_TRUE(events_of_click(start, {25, 60}).empty());
  EXPECT_EQ(cycle(start)[1].frame, 0);
  // Unloaded altogether: its storage is gone, and the start module never touches it.
  host.unload(sel.module());
  EXPECT_TRUE(events_of_click(start, {25, 60}).empty());
  EXPECT_EQ(cycle(start)[1].frame, 0);
  // A new selector: the button works again.
  host::Instance& again = place("vk4_engselect");
  again.install();
  again.initialise();
  cycle(again);
  // Placing and drawing a new selector does not rebind START: only START's own pre-update does.
  EXPECT_EQ(events_of_click(start, {25, 60}), std::vector<host::KeyEvent>{})
      << "not bound until a pre-update";
  cycle(start);
  EXPECT_EQ(events_of_click(start, {25, 60}), (std::vector<host::KeyEvent>{{0x102FC, 0}}));
}

// ---- the propeller lights ----

class PropLights : public Controls {
 protected:
  // Placed when the fixture is built, so every PropLights test starts from a fresh instance.
  host::Instance& g = place("vk4_proplights");
  // All seven inputs are set at once, engine 2's defaulting to 0, so no case inherits a value from
  // the one before.
  void inputs(double rpm1, double lever1, double prop1, double flag, double rpm2 = 0,
              double lever2 = 0, double prop2 = 0) {
    host.variables().set(0x2BC, rpm1);
    host.variables().set(0x80, lever1);
    host.variables().set(0x22F, prop1);
    host.variables().set(0x3C, flag);
    host.variables().set(0x2C4, rpm2);
    host.variables().set(0xA3, lever2);
    host.variables().set(0x239, prop2);
  }
  // Returns only the events sent by this one pre-update.
  std::vector<host::KeyEvent> update() {
    host.clear_events();
    g.update();
    return host.events();
  }
};

TEST_F(PropLights, The32DegreeLightSetsTheLatch) {
  // The 32° element shows the RPM itself up to 100, and 1 once the RPM is above 100 and the latch
  // is set; NaN passes through as NaN.
  const std::pair<double, double> cases[] = {{0, 0},     {50, 50},  {100, 100},
                                             {100.5, 1}, {2000, 1}, {nan, nan}};
  for (auto [rpm, value] : cases) {
    inputs(rpm, 500, 0.5, 1);
    g.update();
    g.draw();
    const double shown = g.elements()[1].value;
    if (std::isnan(value)) {
      EXPECT_TRUE(std::isnan(shown));
    } else {
      EXPECT_EQ(shown, value) << rpm;
    }
    EXPECT_EQ(g.elements()[2].value, rpm > 100 ? 1 : 0)
        << "20/18 lit only with the latch, at " << rpm;
  }
}

TEST_F(PropLights, TheLogicSendsAtMostOneEventPerEngineInOrder) {
  using E = std::vector<host::KeyEvent>;
  // A lever above 1000 with the propeller above 0 sends engine 1's advanced-lever event, with no
  // flag or latch needed.
  inputs(0, 1001, 0.5, 0);
  EXPECT_EQ(update(), (E{{0x10183, 0}})) << "advanced lever, propeller above 0";
  inputs(0, 1001, 0, 0);
  EXPECT_EQ(update(), E{}) << "propeller at 0";
  inputs(0, 1000, 0.5, 1);
  EXPECT_EQ(update(), E{}) << "lever at exactly 1000";
  inputs(150, 999, 0.5, 1);
  // The latch is set at draw, so the first pre-update after these inputs still reads it as 0.
  EXPECT_EQ(update(), E{}) << "the first pre-update reads the latch as 0";
  g.draw();
  EXPECT_EQ(update(), (E{{0x101D5, 0}})) << "idle lever, flag, latch, propeller below 1";
  EXPECT_EQ(update(), (E{{0x101D5, 0}})) << "again at every pre-update";
  host.variables().set(0x22F, 1);
  EXPECT_EQ(update(), E{}) << "propeller at 1";
  g.draw();
  EXPECT_EQ(g.elements()[2].frame, 1) << "the 20/18 lights stay lit";
  // The flag must equal 1 exactly: 0.999, 2 and NaN each stop the event and turn the 20/18 lights
  // off.
  for (double flag : {0.999, 2.0, nan}) {
    inputs(150, 999, 0.5, flag);
    EXPECT_EQ(update(), E{}) << flag;
    g.draw();
    EXPECT_EQ(g.elements()[2].frame, 0) << flag;
  }
  inputs(150, 999, 0.5, 1, 150, 999, 0.5);
  g.update();
  g.draw();
  EXPECT_EQ(update(), (E{{0x101D5, 0}, {0x101DA, 0}})) << "both at idle: port first";
  inputs(150, 999, 0.5, 1, 150, 5000, 0.5);
  // Engine 2's advanced-lever event comes before engine 1's idle one.
  EXPECT_EQ(update(), (E{{0x10184, 0}, {0x101D5, 0}})) << "engine 2 advanced before engine 1 idle";
  inputs(nan, nan, nan, 1, 0, nan, nan);
  // NaN fails every comparison, so neither engine sends, even with the flag at 1.
  EXPECT_EQ(update(), E{}) << "not a number fails every test";
  // RPM falls to 50 with the lever at idle: after the next 32° evaluation it all stops.
  inputs(150, 999, 0.5, 1);
  g.update();
  g.draw();
  host.variables().set(0x2BC, 50);
  // RPM now 50, but the pre-update reads the latch left by the last draw, still set, so it sends
  // once more; the next draw clears the latch.
  EXPECT_EQ(update(), (E{{0x101D5, 0}})) << "the latch as last evaluated";
  g.draw();
  EXPECT_EQ(update(), E{});
  EXPECT_EQ(g.elements()[2].frame, 0);
}

TEST_F(PropLights, EachEngineHasItsOwnVariablesAndTheSameExactBoundaries) {
  struct Engine {
    uint32_t rpm, lever, propeller, advanced, idle;
    // Index of this engine's 20/18 lights in the gauge's element states.
    size_t lights;  // the 20/18 icon
  };
  const Engine engines[] = {{0x2BC, 0x80, 0x22F, 0x10183, 0x101D5, 2},
                            {0x2C4, 0xA3, 0x239, 0x10184, 0x101DA, 4}};
  struct Case {
    double rpm, lever, propeller, flag;
    int sends;  // 0 nothing, 1 the advanced-lever event, 2 the idle-lever event
    int lit;    // the 20/18 lights
  };
  // The boundaries are strict: a lever of 1000 sends nothing, 999.999 is idle and 1000.001
  // advanced; RPM 100 leaves the latch clear and 100.5 sets it; a propeller of 1 stops the idle
  // event but not the lights, which need an idle lever, the latch and the flag at exactly 1.
  const Case cases[] = {
      {150, 1001, 0.5, 1, 1, 0},    {150, 1001, 0, 1, 0, 0},      {150, 1001, 1e-9, 0, 1, 0},
      {150, 1000, 0.5, 1, 0, 0},    {150, 999, 0.5, 1, 2, 1},     {150, 999, 1, 1, 0, 1},
      {150, 999, 0.999, 1, 2, 1},   {100, 999, 0.5, 1, 0, 0},     {100.5, 999, 0.5, 1, 2, 1},
      {150, 999, 0.5, 0.999, 0, 0}, {150, 999.999, 0.5, 1, 2, 1}, {150, 1000.001, 0.5, 1, 1, 0},
  };
  for (const Engine& e : engines) {
    const Engine& other = &e == &engines[0] ? engines[1] : engines[0];
    for (const Case& c : cases) {
      // The other engine at rest on exactly 1000: it sends nothing and shows nothing.
      host.variables().set(other.rpm, 0);
      host.variables().set(other.lever, 1000);
      host.variables().set(other.propeller, 0.5);
      host.variables().set(0x3C, c.flag);
      host.variables().set(e.rpm, c.rpm);
      host.variables().set(e.lever, c.lever);
      host.variables().set(e.propeller, c.propeller);
      g.update();
      // The first update and draw set the latch from this RPM, so the measured update sees it.
      g.draw();  // the latch as this RPM sets it
      const std::vector<host::KeyEvent> want =
          c.sends == 1   ? std::vector<host::KeyEvent>{{e.advanced, 0}}
          : c.sends == 2 ? std::vector<host::KeyEvent>{{e.idle, 0}}
                         : std::vector<host::KeyEvent>{};
      EXPECT_EQ(update(), want) << "engine 0x" << std::hex << e.rpm << std::dec << " rpm " << c.rpm
                                << " lever " << c.lever << " propeller " << c.propeller << " flag "
                                << c.flag;
      g.draw();
      EXPECT_EQ(g.elements()[e.lights].value, c.lit) << "lever " << c.lever << " rpm " << c.rpm;
      EXPECT_EQ(g.elements()[other.lights].value, 0);
    }
  }
}

// ---- crossfeed, flaps, gear ----

TEST_F(Controls, TheCrossfeedKnobReadsAnIntegerState) {
  sim::Model model(host);  // 0x134 is an integer variable
  host::Instance& x = gauge("vk4_xfeed");
  // States 0, 1 and 2 have pictures; 3, -1 and INT32_MAX have none and show OFF.
  const std::pair<int32_t, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {INT32_MAX, 0}};
  for (auto [state, frame] : cases) {
    host.variables().set_int(0x134, state);
    EXPECT_EQ(cycle(x)[1].value, frame) << state << ": a state without a picture shows OFF";
  }
  const std::pair<PIXPOINT, uint32_t> clicks[] = {
      {{10, 30}, 0x10161}, {{50, 20}, 0x1015F}, {{80, 20}, 0x10160}, {{105, 10}, 0x10160}};
  // Each click sends its event and the cycle lets the model's new state show; the last, 0x10160,
  // leaves RIGHT.
  for (auto [p, event] : clicks) {
    EXPECT_EQ(events_of_click(x, p), (std::vector<host::KeyEvent>{{event, 0}})) << p.x;
    cycle(x);
  }
  EXPECT_EQ(x.elements()[1].frame, 2) << "the model set RIGHT";
  for (PIXPOINT p : {PIXPOINT{65, 10}, PIXPOINT{50, 55}, PIXPOINT{35, 50}, PIXPOINT{1, 1}})
    EXPECT_TRUE(events_of_click(x, p).empty()) << p.x << ", " << p.y;
  host.variables().set_int(0x134, 0);
  cycle(x);
  // The areas send whatever the state; OFF's area sends again when already OFF.
  EXPECT_EQ(events_of_click(x, {50, 20}), (std::vector<host::KeyEvent>{{0x1015F, 0}}))
      << "OFF again";
}

TEST_F(Controls, TheFlapNeedleCrossesTheUnequalScale) {
  host::Instance& f = gauge("vk4_flaps");
  // The value is the handle over 4096 clamped to 0 to 4; the needle's scale is unequal and runs
  // from 359 at 0 on through 39 at 1, with 1.5 halfway between the marks for 1 and 2.
  const std::tuple<double, double, double> cases[] = {
      {0, 0, 359.0},     {4096, 1, 39.0},   {6144, 1.5, 48.5}, {8192, 2, 57.9},
      {12288, 3, 106.7}, {16384, 4, 156.4}, {20000, 4, 156.4}, {-100, 0, 359.0}};
  for (auto [handle, value, degrees] : cases) {
    host.variables().set(0x148, handle);
    EXPECT_EQ(cycle(f)[1].value, value) << handle;
    EXPECT_NEAR(f.elements()[1].degrees, degrees, 0.1) << handle;
  }
  host.variables().set(0x148, nan);
  EXPECT_TRUE(std::isnan(cycle(f)[1].value));
}

TEST_F(Controls, TheGearHandleSendsOneEventInBothPositions) {
  sim::Model model(host);
  host::Instance& g = gauge("vk4_hear_handle");
  // The value is the handle over 16380 clamped to 0 to 1: 8190 gives 0.5, 16383 gives 1 and -50
  // gives 0.
  const std::pair<double, double> cases[] = {{0, 0}, {16380, 1}, {16383, 1}, {8190, 0.5}, {-50, 0}};
  for (auto [v, value] : cases) {
    host.variables().set(0x14B, v);
    EXPECT_EQ(cycle(g)[1].value, value) << v;
  }
  host.variables().set(0x14B, nan);
  EXPECT_TRUE(std::isnan(cycle(g)[1].value));
  host.variables().set(0x14B, 0);
  cycle(g);
  // Both areas send the same event; the model moves the handle, and the new frame shows at the
  // next cycle.
  EXPECT_EQ(events_of_click(g, {30, 100}), (std::vector<host::KeyEvent>{{0x10022, 0}}));
  EXPECT_EQ(cycle(g)[1].frame, 1) << "the model moved the handle down";
  EXPECT_EQ(events_of_click(g, {30, 20}), (std::vector<host::KeyEvent>{{0x10022, 0}}));
  EXPECT_EQ(cycle(g)[1].frame, 0);
  for (PIXPOINT p : {PIXPOINT{30, 190}, PIXPOINT{30, 199}, PIXPOINT{59, 50}})
    EXPECT_TRUE(events_of_click(g, p).empty()) << p.x << ", " << p.y;
  EXPECT_EQ(g.areas()[0]->cursor, CURSOR_UP_ARROW);
}

// The labels say what a click sends on the panel as placed: START sends "start engine 1"
// when the selector is on the panel (its selection starts at LEFT) and nothing without
// it. Labelling clicks copies of the modules, never the panel's own gauges.
TEST_F(Controls, HotspotLabelsSayWhatAClickSendsOnThePanelAsPlaced) {
  host::Instance& start = place("vk4_engstart");
  // With no selector on the panel, START's click sends nothing.
  EXPECT_EQ(host::hotspot_labels(host, start), (std::vector<std::string>{"no event+"}));

  host::Instance& sel = place("vk4_engselect");
  host.install_all();
  cycle(sel);
  cycle(start);
  host.click(sel, {40, 20});  // the panel's selector to RIGHT
  ASSERT_EQ(*static_cast<int32_t*>(host.named("engselect")->storage), 1);
  // Cleared so that the check at the end sees only what labelling sent.
  host.clear_events();
  // The panel's selector is at RIGHT, where a real click would send 0x102FD, yet the label shows
  // 0x102FC: the label comes from a copy whose selection starts at LEFT.
  EXPECT_EQ(host::hotspot_labels(host, start), (std::vector<std::string>{"0x102FC+"}));
  EXPECT_EQ(host::hotspot_labels(host, sel), (std::vector<std::string>{"no event"}));
  EXPECT_EQ(host::hotspot_labels(host, place("vk4_xfeed")),
            (std::vector<std::string>{"0x10161", "0x1015F", "0x10160"}));
  EXPECT_EQ(*static_cast<int32_t*>(host.named("engselect")->storage), 1)
      << "the panel's selector kept its state";
  EXPECT_TRUE(host.events().empty()) << "the panel's gauges sent nothing";
}

}  // namespace
