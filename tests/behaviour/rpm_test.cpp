// The RPM gauges: the needle routine's conversion and clamp, and the needle's direction.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/core/host.h"
#include "tests/behaviour/support.h"

namespace {

// NaN and the infinities feed the clamp cases; NaN gets its own check because EXPECT_DOUBLE_EQ
// never matches NaN.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Pairs a gauge module with the variable the fixture writes before each frame; the instantiation
// below supplies one Member per gauge.
struct Member {
  const char* name;
  uint32_t source;  // engine RPM
};

class Rpm : public ::testing::TestWithParam<Member> {
 protected:
  host::Host host;
  const Member& m = GetParam();
  // Members initialise in declaration order, so host exists and m is bound before the module is
  // loaded and placed here.
  host::Instance& gauge = host.place(host.load(test::module_file(m.name)));
  // Sets the source, then updates and draws so the element states reflect it, and returns element
  // 1 as the needle; at() throws if the gauge has fewer elements.
  const host::ElementState& needle(double rpm) {
    host.variables().set(m.source, rpm);
    gauge.update();
    gauge.draw();
    return gauge.elements().at(1);
  }
};

// The needle value is source / 100 kept within 0 and 20: 1250 gives 12.5, 2000.5 gives 20.005 and
// is cut to 20, -50 gives -0.5 and is raised to 0.
TEST_P(Rpm, ConvertsToHundredsAndClampsWithStrictBounds) {
  // source -> needle value
  const std::pair<double, double> cases[] = {{0, 0},       {1250, 12.5}, {2000, 20},
                                             {2000.5, 20}, {3500, 20},   {-50, 0},
                                             {inf, 20},    {-inf, 0},    {1999.99, 19.9999}};
  for (auto [source, value] : cases) EXPECT_DOUBLE_EQ(needle(source).value, value) << source;
  EXPECT_TRUE(std::isnan(needle(nan).value)) << "not a number fails both tests";
  // The bounds compare strictly, so -0, which is not below 0, keeps its sign.
  EXPECT_TRUE(std::signbit(needle(-0.0).value)) << "-0 equals the bound and passes unchanged";
}

// Zero reads 180 degrees and each 100 RPM adds about 14.87 degrees, wrapping at 360: 1250 gives
// 180 + 12.5 × 14.87 ≈ 365.9, shown as 5.9; 2000 gives about 477.4, shown as 117.4.
TEST_P(Rpm, TheNeedleSweepsClockwiseFromSixOClock) {
  EXPECT_NEAR(needle(0).degrees, 180, 0.05) << "straight down";
  EXPECT_NEAR(needle(1250).degrees, 5.9, 0.05) << "about 6 degrees past 12 o'clock";
  EXPECT_NEAR(needle(1200).degrees, 358.46, 0.05) << "12 almost straight up";
  EXPECT_NEAR(needle(2000).degrees, 117.4, 0.05);
  EXPECT_NEAR(needle(3500).degrees, needle(2000).degrees, 1e-12);
  EXPECT_NEAR(needle(100).degrees - needle(0).degrees, 14.87, 0.01) << "per 100 RPM";
}

TEST(RpmPair, BothMembersShowTheSameNeedleForTheSameValue) {
  host::Host host;
  host::Instance& left = host.place(host.load(test::module_file("vk4_rpm1")));
  host::Instance& right = host.place(host.load(test::module_file("vk4_rpm2")));
  for (double rpm : {0.0, 730.0, 1250.0, 1999.0, 2600.0}) {
    host.variables().set(0x2BC, rpm);
    host.variables().set(0x2C4, rpm);
    host.update();
    host.draw();
    EXPECT_EQ(left.elements().at(1).degrees, right.elements().at(1).degrees) << rpm;
  }
  host.variables().set(0x2BC, 1500);
  host.update();
  host.draw();
  EXPECT_NE(left.elements().at(1).degrees, right.elements().at(1).degrees)
      << "each reads its own engine";
}

void PrintTo(const Member& m, std::ostream* os) { *os << m.name; }

INSTANTIATE_TEST_SUITE_P(Pair, Rpm,
                         ::testing::Values(Member{"vk4_rpm1", 0x2BC}, Member{"vk4_rpm2", 0x2C4}),
                         [](const ::testing::TestParamInfo<Member>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
