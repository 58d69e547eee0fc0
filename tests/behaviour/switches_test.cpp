// The ten toggle switches, from click to picture, each from its reference entry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/core/host.h"
#include "host/sim/model.h"
#include "tests/behaviour/support.h"
#include "tests/reference/reference.h"

namespace {

// What a switch test needs of its reference entry.
struct Member {
  std::string name;
  int w, h;        // the gauge
  PIXBOX box;      // the one click area
  uint32_t state;  // the lever's source
  uint32_t toggle_event;
};

// Called when the suite is instantiated: for each electrical reference entry it takes the gauge
// size from the background bitmap, the first click area as the box, chain element 1's source as
// the state and the area's first sent event as the toggle; at() throws if an entry lacks any of
// these.
std::vector<Member> members() {
  std::vector<Member> out;
  for (const ref::Gauge& g : ref::electrical) {
    const ref::Area& a = g.areas.at(0);
    const ref::Bitmap bg = ref::background_of(g);
    out.push_back(
        {g.name, bg.w, bg.h, {a.x, a.y, a.w, a.h}, g.chain.at(1).source, a.sends.at(0).id});
  }
  return out;
}

class Switch : public ::testing::TestWithParam<Member> {
 protected:
  host::Host host;
  sim::Model model{host};
  const Member& m = GetParam();
  // Initialised after host and model by declaration order, so the model already answers events
  // when the gauge is placed and installed.
  host::Instance& gauge = start();

  host::Instance& start() {
    host::Instance& g = host.place(host.load(test::module_file(m.name)));
    host.install_all();
    return g;
  }
  // Updates and draws, then returns element 1's frame, the lever picture.
  int lever() {
    gauge.update();
    gauge.draw();
    return gauge.elements().at(1).frame;
  }
  // Integer halves, so an even-width box puts the centre right of the middle.
  PIXPOINT centre() const { return {m.box.x + m.box.w / 2, m.box.y + m.box.h / 2}; }
};

TEST_P(Switch, EachClickSendsOneToggleAndTheLeverFollowsTheModel) {
  EXPECT_EQ(lever(), 0) << "off: lever down";
  EXPECT_TRUE(host.click(gauge, centre()));
  EXPECT_EQ(host.events(), (std::vector<host::KeyEvent>{{m.toggle_event, 0}}));
  EXPECT_EQ(host.variables().get(m.state), 1);
  EXPECT_EQ(lever(), 1) << "on: lever up";
  // The box's top-left and bottom-right pixels are both inside: the last column is box.x + box.w -
  // 1.
  EXPECT_TRUE(host.click(gauge, {m.box.x, m.box.y}));
  EXPECT_TRUE(host.click(gauge, {m.box.x + m.box.w - 1, m.box.y + m.box.h - 1}));
  EXPECT_EQ(host.events().size(), 3u);
  // Three toggles from off leave the state at 1.
  EXPECT_EQ(host.variables().get(m.state), 1);
  EXPECT_EQ(lever(), 1) << "two quick clicks flip it off and on again";
}

TEST_P(Switch, ClicksOutsideTheBoxSendNothing) {
  const int w = m.w, h = m.h;
  // Each point lies just past the box (box.x + box.w, box.y + box.h), at the gauge's far edges, or
  // off the gauge on either side.
  for (PIXPOINT p :
       {PIXPOINT{w - 1, m.box.y}, PIXPOINT{m.box.x, h - 1}, PIXPOINT{w - 1, h - 1},
        PIXPOINT{m.box.x + m.box.w, centre().y}, PIXPOINT{centre().x, m.box.y + m.box.h},
        PIXPOINT{-1, 10}, PIXPOINT{w + 5, 10}})
    EXPECT_FALSE(host.click(gauge, p)) << p.x << ", " << p.y;
  // The row above the box exists only when the box does not start at the top.
  if (m.box.y > 0) {
    EXPECT_FALSE(host.click(gauge, {centre().x, m.box.y - 1})) << "the legend above the box";
  }
  EXPECT_TRUE(host.events().empty());
}

TEST_P(Switch, HoldingTheButtonSendsOneEventOnly) {
  EXPECT_TRUE(host.press(gauge, centre()));
  // Holding for 3 s brings no repeat, so the press sends its single event.
  host.advance(3.0);
  EXPECT_FALSE(host.repeat());
  host.release();
  EXPECT_EQ(host.events().size(), 1u);
}

TEST_P(Switch, RightAndMiddleClicksDoNothing) {
  EXPECT_FALSE(host.click(gauge, centre(), host::Button::Right));
  EXPECT_FALSE(host.click(gauge, centre(), host::Button::Middle));
  EXPECT_TRUE(host.events().empty());
  EXPECT_EQ(lever(), 0);
}

// The frame is the whole part kept to 0 and 1: 0.999 gives 0, 2 and inf give 1, -1 and -inf give
// 0, and NaN gives 0.
TEST_P(Switch, TheLeverShowsTheStateAsDelivered) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // value -> frame: the whole part, kept to the two frames; not a number shows frame 0
  const std::pair<double, int> cases[] = {{0, 0},  {1, 1},   {0.5, 0}, {0.999, 0}, {2, 1},
                                          {-1, 0}, {nan, 0}, {inf, 1}, {-inf, 0},  {-0.0, 0}};
  for (auto [value, frame] : cases) {
    host.variables().set(m.state, value);
    EXPECT_EQ(lever(), frame) << value;
    const double shown = gauge.elements()[1].value;
    if (std::isnan(value)) {
      EXPECT_TRUE(std::isnan(shown));
    } else {
      EXPECT_EQ(shown, value) << "the routine passes the value on unchanged";
    }
  }
}

}  // namespace

namespace {

// Names each parameter by its gauge in test output.
void PrintTo(const Member& m, std::ostream* os) { *os << m.name; }

INSTANTIATE_TEST_SUITE_P(Family, Switch, ::testing::ValuesIn(members()),
                         [](const ::testing::TestParamInfo<Member>& p) { return p.param.name; });

}  // namespace
