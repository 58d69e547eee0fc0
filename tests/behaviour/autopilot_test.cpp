// The autopilot panel and the navigation knobs and readouts: what each key sends for each
// state, the knobs' halves and repeats, the turning face, the readouts' texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/core/host.h"
#include "host/sim/model.h"
#include "tests/behaviour/support.h"
#include "tests/reference/reference.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
using Events = std::vector<host::KeyEvent>;

class Panel : public ::testing::Test {
 protected:
  host::Host host;
  // Returns the instance already placed under this name, or loads and places the module file, so
  // repeated calls in one test reach the same instance and keep its state.
  host::Instance& gauge(std::string_view name) {
    host::Instance* g = host.find(name);
    return g != nullptr ? *g : host.place(host.load(test::module_file(name)));
  }
  // The events are cleared first, so the returned list holds only what this one click sent.
  Events click(host::Instance& g, PIXPOINT p, host::Button b = host::Button::Left) {
    host.clear_events();
    host.click(g, p, b);
    return host.events();
  }
};

// The keys with a click area, from their reference entries.
std::vector<const ref::Gauge*> keys() {
  // Every autopilot reference entry with at least one click area, so that the Key fixture's
  // areas.at(0) has an area to read.
  std::vector<const ref::Gauge*> out;
  for (const ref::Gauge& g : ref::autopilot)
    if (!g.areas.empty()) out.push_back(&g);
  return out;
}

// Members initialise in declaration order: area reads m and centre reads size, so moving either
// above what it uses would read an uninitialised member.
class Key : public Panel, public ::testing::WithParamInterface<const ref::Gauge*> {
 protected:
  const ref::Gauge& m = *GetParam();
  const ref::Area& area = m.areas.at(0);
  // The background's width serves as both sides, so the keys are taken as square; a width of 30
  // gives a centre of (15, 15).
  const int size = ref::background_of(m).w;
  const PIXPOINT centre = {size / 2, size / 2};
};

TEST_P(Key, SendsByItsStateAsLastRefreshedThenItsCompanions) {
  host::Instance& g = gauge(m.name);
  // state -> engaged? (an ordered test against 0.0: -0 is 0, NaN is not)
  const std::pair<double, bool> cases[] = {{0, false}, {1, true},  {-0.0, false}, {nan, true},
                                           {2, true},  {-1, true}, {0.5, true}};
  // Each case sets the state, updates so the gauge samples it, then clicks twice with no update
  // between; both clicks must send the list chosen by the sampled state.
  for (auto [state, engaged] : cases) {
    host.variables().set(area.state, state);
    g.update();
    const Events& want = engaged ? area.sends_when_set : area.sends;
    EXPECT_EQ(click(g, centre), want) << m.name << " at " << state;
    EXPECT_EQ(click(g, centre), want) << m.name << ": two clicks between two updates send the same";
  }
  // The click reads the module variable of the last pre-update, not the value now.
  host.variables().set(area.state, 0);
  g.update();
  host.variables().set(area.state, 1);
  EXPECT_EQ(click(g, centre), area.sends) << m.name;
  // Only the left button sends; the right and middle ones send nothing at the same point.
  EXPECT_TRUE(click(g, centre, host::Button::Right).empty());
  EXPECT_TRUE(click(g, centre, host::Button::Middle).empty());
  // Points on the background's last column and last row send nothing.
  EXPECT_TRUE(click(g, {size - 1, 2}).empty()) << "the last column";
  EXPECT_TRUE(click(g, {2, size - 1}).empty()) << "the last row";
}

TEST_P(Key, LightsWhenTheModelEngagesItsMode) {
  // The model is created first so that it answers the key's events by writing the state variable.
  sim::Model model(host);
  host::Instance& g = gauge(m.name);
  g.update();
  g.draw();
  EXPECT_EQ(g.elements()[1].frame, 0);
  // Element 1 is the key's icon; a click only sends, and the frame stays 0 until the next update
  // and draw.
  click(g, centre);
  EXPECT_EQ(g.elements()[1].frame, 0) << "the handler never changes the icon";
  g.update();
  g.draw();
  EXPECT_EQ(g.elements()[1].frame, 1) << m.name;
  EXPECT_EQ(host.variables().get(area.state), 1);
}

// One instantiation per key, named by its reference name; gtest needs these names unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Family, Key, ::testing::ValuesIn(keys()),
                         [](const auto& p) { return p.param->name; });

TEST_F(Panel, TheLateralModesStayApartAndAltitudeTouchesNothingElse) {
  sim::Model model(host);
  host::Instance& hdg = gauge("vk4_ap_hdg");
  host::Instance& nav = gauge("vk4_ap_nav");
  host::Instance& alt = gauge("vk4_ap_alt");
  // The update before the first click lets each key sample its state, here all at rest.
  host.update();
  host.click(hdg, {15, 15});
  host.update();
  EXPECT_EQ(host.variables().get(0x6A), 1);
  host.click(nav, {15, 15});
  host.update();
  EXPECT_EQ(host.variables().get(0x69), 1);
  EXPECT_EQ(host.variables().get(0x6A), 0) << "NAV releases heading hold";
  host.click(alt, {15, 15});
  EXPECT_EQ(host.variables().get(0x6C), 1);
  EXPECT_EQ(host.variables().get(0x69), 1) << "altitude touches no other mode";
  // Heading hold's variable is forced to 1 while NAV's is 1: NAV's click still sends its list for
  // an engaged state, since it reads only 0x69.
  host.variables().set(0x6A, 1);
  host.update();
  EXPECT_EQ(click(nav, {15, 15}), (Events{{0x1011B, 0}, {0x10117, 0}}))
      << "NAV reads only its own state";
}

TEST_F(Panel, TheBlankButtonOnlyShowsItsFace) {
  host::Instance& g = gauge("vk4_ap_dummy");
  g.update();
  g.draw();
  // The face is the only element and there is no click area, so the centre and both corners send
  // nothing.
  EXPECT_EQ(g.elements().size(), 1u);
  EXPECT_TRUE(g.areas().empty());
  for (PIXPOINT p : {PIXPOINT{15, 15}, PIXPOINT{0, 0}, PIXPOINT{29, 29}})
    EXPECT_TRUE(click(g, p).empty());
}

// The four knobs, from their reference entries: left half down, right half up.
std::vector<const ref::Gauge*> knobs() {
  // Navigation entries with exactly two areas whose first shows the down cursor; one of these
  // areas' events is read per half below.
  std::vector<const ref::Gauge*> out;
  for (const ref::Gauge& g : ref::navigation)
    if (g.areas.size() == 2 && g.areas[0].cursor == ref::kDown) out.push_back(&g);
  return out;
}

class Knob : public Panel, public ::testing::WithParamInterface<const ref::Gauge*> {
 protected:
  const ref::Gauge& m = *GetParam();
  // Each half's first event only; the test expects a click to send exactly one.
  const host::KeyEvent down = m.areas.at(0).sends.at(0), up = m.areas.at(1).sends.at(0);
};

TEST_P(Knob, TheLeftHalfStepsDownTheRightHalfUp) {
  host::Instance& g = gauge(m.name);
  // (14, 26) and (0, 0) fall in the left half, (40, 26) and (52, 52) in the right; column 28 at
  // rows 10 and 40 lies between the halves, and row or column 53 lies outside both.
  EXPECT_EQ(click(g, {14, 26}), (Events{down}));
  EXPECT_EQ(click(g, {40, 26}), (Events{up}));
  EXPECT_EQ(click(g, {0, 0}), (Events{down}));
  EXPECT_EQ(click(g, {52, 52}), (Events{up}));
  for (PIXPOINT p :
       {PIXPOINT{28, 10}, PIXPOINT{28, 40}, PIXPOINT{10, 53}, PIXPOINT{40, 53}, PIXPOINT{53, 10}})
    EXPECT_TRUE(click(g, p).empty()) << p.x << ", " << p.y;
  EXPECT_TRUE(click(g, {14, 26}, host::Button::Right).empty());
  EXPECT_TRUE(click(g, {40, 26}, host::Button::Middle).empty());
}

TEST_P(Knob, HoldingRepeatsOnThreeKnobsAndNotOnTheFourth) {
  host::Instance& g = gauge(m.name);
  // An exact match on the flags, so an area carrying the repeat flag together with any other
  // counts as not repeating here.
  const bool repeats = m.areas[0].flags == ref::kRepeat;
  host.clear_events();
  host.press(g, {14, 26});
  host.advance(0.4 + 9 * 0.1);  // 10 repeats
  host.release();
  // With repeats: one event for the press and ten repeats while held, eleven in all; without them
  // only the press sends.
  EXPECT_EQ(host.events(), Events(repeats ? 11 : 1, down)) << m.name;
  host.clear_events();
  host.press(g, {40, 26});
  // Forcing five repeats directly adds five events to the press's one, six in all, without
  // advancing the clock.
  for (int i = 0; i < 5; ++i) host.repeat();
  host.release();
  EXPECT_EQ(host.events(), Events(repeats ? 6 : 1, up)) << m.name;
}

INSTANTIATE_TEST_SUITE_P(Family, Knob, ::testing::ValuesIn(knobs()),
                         [](const auto& p) { return p.param->name; });

TEST_F(Panel, TheCourseFaceTurnsOnceRoundFrom0To360) {
  host::Instance& g = gauge("vk4_course1_knob");
  // course -> the needle's direction; the symbol's bar points 90 degrees anticlockwise of it
  const std::pair<double, double> cases[] = {{0, 180},  {90, 270},  {180, 0},
                                             {270, 90}, {360, 180}, {45, 225}};
  // The needle points at course plus 180 wrapped into 0 to 360: 90 gives 270, 180 gives 0, and 360
  // gives the same 180 as 0.
  for (auto [course, degrees] : cases) {
    host.variables().set(0x2D, course);
    g.update();
    g.draw();
    // ASSERT rather than EXPECT, because the next line indexes element 1.
    ASSERT_EQ(g.elements().size(), 2u);
    EXPECT_NEAR(g.elements()[1].degrees, degrees, 1e-9) << course;
  }
  // A root with no next element means the plain knob's module draws a single element.
  EXPECT_EQ(gauge("vk4_knob_course1").module().root()->next, nullptr)
      << "the plain knobs have no face";
}

TEST_F(Panel, ReadoutsNarrowThenFormat) {
  struct Text {
    const char* gauge;
    uint32_t source;
    double value;
    const char* text;
  };
  // The value is rounded to the nearest integer and zero-padded, to three characters for a course
  // and five for the altimeter setting; the sign counts in the width (-1 gives "-01"), nothing
  // wraps (359.6 gives "360"), and a wider number simply grows ("1000", "100000").
  const Text cases[] = {
      {"vk4_nav1_course", 0x2D, 0, "000"},     {"vk4_nav1_course", 0x2D, 5, "005"},
      {"vk4_nav1_course", 0x2D, 45, "045"},    {"vk4_nav1_course", 0x2D, 359, "359"},
      {"vk4_nav1_course", 0x2D, 44.6, "045"},  {"vk4_nav1_course", 0x2D, 359.6, "360"},
      {"vk4_nav1_course", 0x2D, 1000, "1000"}, {"vk4_nav1_course", 0x2D, -1, "-01"},
      {"vk4_nav1_course", 0x2D, -12, "-12"},   {"vk4_nav2_course", 0x36, 274, "274"},
      {"vk4_altset", 0x6D, 0, "00000"},        {"vk4_altset", 0x6D, 1013, "01013"},
      {"vk4_altset", 0x6D, 12345, "12345"},    {"vk4_altset", 0x6D, 1012.6, "01013"},
      {"vk4_altset", 0x6D, 99999.6, "100000"}, {"vk4_altset", 0x6D, -1, "-0001"},
  };
  for (const Text& c : cases) {
    host::Instance& g = gauge(c.gauge);
    host.variables().set(c.source, c.value);
    g.update();
    g.draw();
    EXPECT_EQ(g.elements()[1].text, c.text) << c.gauge << " at " << c.value;
    // A text element's numeric value stays 0 whatever the text says.
    EXPECT_EQ(g.elements()[1].value, 0.0);
  }
  host::Instance& g = gauge("vk4_nav1_course");
  // Forty characters is a minus sign and 39 digits, so the value is written out in full rather
  // than clipped to a 32-bit integer's at most eleven characters.
  host.variables().set(0x2D, -3.4e38);
  g.update();
  g.draw();
  EXPECT_EQ(g.elements()[1].text.size(), 40u) << "the longest text, within the buffer";
}

TEST_F(Panel, TheAltimeterKnobStepsAndRepeats) {
  sim::Model model(host);
  host::Instance& g = gauge("vk4_altset");
  // Rows 20 and 60 fall in the knob's upper and lower areas, sending 0x10164 and 0x10165.
  EXPECT_EQ(click(g, {160, 20}), (Events{{0x10164, 0}}));
  EXPECT_EQ(click(g, {160, 60}), (Events{{0x10165, 0}}));
  EXPECT_TRUE(click(g, {160, 47}).empty()) << "row 47 lies in neither half";
  EXPECT_TRUE(click(g, {160, 60}, host::Button::Right).empty());
  host.clear_events();
  host.press(g, {160, 20});
  // The press sends one event, the first repeat comes after the delay and four more follow, six
  // events in all.
  host.advance(host::Host::repeat_delay + 4 * host::Host::repeat_interval);
  host.release();
  EXPECT_EQ(host.events(), Events(6, {0x10164, 0}));
  g.update();
  g.draw();
  // From the model's 1013, the first pair of clicks cancels out, and the six held events of
  // 0x10164 add one each: 1013 + 6 = 1019.
  EXPECT_EQ(g.elements()[1].text, "01019") << "1013, one down, one up, six up";
}

}  // namespace
