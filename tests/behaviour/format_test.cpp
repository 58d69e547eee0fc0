// The readouts' formatter against what C's printf writes: the documented cases, and many
// random numbers against this platform's snprintf, in this program's copy of the
// formatter and through every readout module's own.
#include "framework/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "tests/behaviour/support.h"

namespace {

std::string formatted(const vk4::Format& f, double v, size_t size = 64) {
  char buf[400];
  vk4::format_fixed(buf, size, f, v);
  return buf;
}

TEST(Format, WritesWhatPrintfWrites) {
  // Being constexpr, these Formats are parsed at compile time.
  constexpr vk4::Format w4("%04.0f"), w3("%03.0f"), w5("%05.0f"), p2("%.2f");
  const double nan = std::numeric_limits<double>::quiet_NaN(),
               inf = std::numeric_limits<double>::infinity();
  // The expected texts round the exact binary value to nearest, ties to even: 0.5 gives 0000, 1.5
  // and 2.5 both give 0002, and 0.125 gives 0.12 while 0.375 gives 0.38. 12.345000267028809 lies
  // above the half, so it gives 12.35. Zero padding follows the sign, and -0.0 keeps its sign. NaN
  // and infinity are padded with spaces, not zeros. The width is only a minimum, so 10000 keeps
  // five digits.
  const std::tuple<const vk4::Format*, double, const char*> cases[] = {
      {&w4, 455.4545, "0455"},
      {&w4, -10, "-010"},
      {&w4, 10000, "10000"},
      {&w4, 0.5, "0000"},
      {&w4, 1.5, "0002"},
      {&w4, 2.5, "0002"},
      {&w4, -0.0, "-000"},
      {&w4, nan, " nan"},
      {&w4, -nan, "-nan"},
      {&w4, inf, " inf"},
      {&w4, -inf, "-inf"},
      {&w3, 44.6, "045"},
      {&w3, 359.6, "360"},
      {&w3, -1, "-01"},
      {&w3, 1000, "1000"},
      {&w5, 1012.6, "01013"},
      {&w5, 99999.6, "100000"},
      {&w5, -1, "-0001"},
      {&p2, 1234.5670166015625, "1234.57"},
      {&p2, 12.345000267028809, "12.35"},
      {&p2, 16777216, "16777216.00"},
      {&p2, 0.125, "0.12"},
      {&p2, 0.375, "0.38"},
      {&p2, -1.5, "-1.50"},
      {&p2, nan, "nan"},
      {&p2, 3.4028234663852886e38, "340282346638528859811704183484516925440.00"},
      {&p2, 5e-324, "0.00"},
      {&p2, -5e-324, "-0.00"},
  };
  // Every case uses the default size of 64; the value is streamed on failure to show which case it
  // was.
  for (auto [f, v, text] : cases) EXPECT_EQ(formatted(*f, v), text) << v;
  // The largest double has 309 integer digits; with ".00" that makes 312 characters, all written
  // exactly when the buffer allows.
  EXPECT_EQ(formatted(p2, 1.7976931348623157e308, 400).size(), 312u)
      << "the largest double, exactly";
  // 64 bytes hold 63 characters and the terminator.
  EXPECT_EQ(formatted(p2, 1.7976931348623157e308).size(), 63u) << "bounded by the buffer";
  char tiny[4];
  // Four bytes take "123" and the terminator, yet the return is 5, the length of "12345"
  // untruncated.
  EXPECT_EQ(vk4::format_fixed(tiny, sizeof tiny, w5, 12345), 5u)
      << "the whole length, as snprintf returns";
  EXPECT_STREQ(tiny, "123");
}

TEST(Format, AgreesWithThisPlatformsSnprintfOnRandomNumbers) {
  // Kept index for index with `parsed`: parsed[k] is the Format built from formats[k], and
  // snprintf gets formats[k].
  const char* formats[] = {"%04.0f", "%03.0f", "%05.0f", "%.2f"};
  const vk4::Format parsed[] = {vk4::Format("%04.0f"), vk4::Format("%03.0f"), vk4::Format("%05.0f"),
                                vk4::Format("%.2f")};
  // A 64-bit linear congruential step with a fixed seed, so each run compares the same numbers.
  uint64_t s = 2026;
  auto next = [&s] {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return s;
  };
  int differ = 0, compared = 0;
  // Each round yields three values: a float from 32 random bits, a double from 64 random bits (any
  // exponent, huge or subnormal), and a signed 32-bit integer over 256, a multiple of 1/256 that
  // often sits on a rounding half.
  for (int i = 0; i < 40000; ++i) {
    const uint32_t u = static_cast<uint32_t>(next() >> 32);
    float f;
    // memcpy carries the bits into the float without breaking aliasing rules.
    std::memcpy(&f, &u, sizeof f);
    const uint64_t b = next();
    double d;
    std::memcpy(&d, &b, sizeof d);
    for (double v :
         {static_cast<double>(f), d, static_cast<double>(static_cast<int32_t>(u)) / 256.0}) {
      if (!std::isfinite(v)) continue;  // the C libraries disagree on a NaN's sign
      for (int k = 0; k < 4; ++k) {
        char want[400];
        std::snprintf(want, sizeof want, formats[k], v);
        ++compared;
        // Only the first five mismatches are reported, to keep the output short; `differ` still
        // counts them all.
        if (formatted(parsed[k], v, 400) != want && ++differ <= 5)
          ADD_FAILURE() << formats[k] << " of " << v << ": " << formatted(parsed[k], v, 400)
                        << " not " << want;
      }
    }
  }
  EXPECT_EQ(differ, 0);
  // At most 40000 × 3 × 4 = 480000 comparisons happen, fewer only by the skipped non-finite
  // values; the floor shows the loop really ran.
  EXPECT_GT(compared, 300000);
}

// Every readout writes sprintf(format, value narrowed to single precision); the fuel
// flow divides by 2.2 in between and narrows again. Checked through the modules with
// random values and with values that lie on a rounding half.
TEST(Readouts, EachWritesWhatSprintfWritesForItsNarrowedValue) {
  // One readout: the gauge module, the host variable it reads, the drawn element holding its text,
  // the printf format, and whether the value is divided by 2.2.
  struct Readout {
    const char* gauge;
    uint32_t source;
    size_t element;  // 0-based in drawing order
    const char* format;
    bool per_2_2;  // pounds to kilograms
  };
  const Readout readouts[] = {
      {"vk4_fuelflow1", 0x27E, 2, "%04.0f", true},   {"vk4_fuelflow2", 0x291, 2, "%04.0f", true},
      {"vk4_fuel", 0x317, 1, "%.2f", false},         {"vk4_nav1_course", 0x2D, 1, "%03.0f", false},
      {"vk4_nav2_course", 0x36, 1, "%03.0f", false}, {"vk4_altset", 0x6D, 1, "%05.0f", false},
  };
  // Values on a decimal rounding half, whose narrowing to float may land on either side of it,
  // plus extremes. 16777217 is 2^24 + 1, which a float cannot hold, so it narrows to 16777216.
  // ±3.4e38 lie near float's limit, and 1e-40 becomes a float denormal.
  std::vector<double> values = {0.5,   1.5,   2.5,      -0.5,     -2.5,    44.5,   359.5, 1012.5,
                                0.125, 0.375, 2.675,    1.005,    -1.125,  12.345, 1.1,   3.3,
                                5.5,   7.7,   1234.567, 16777217, -3.4e38, 3.4e38, 1e-40};
  uint64_t seed = 42;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(seed >> 32);
  };
  // Three values per round: a random float's bits when finite, a signed 32-bit integer over 65536,
  // and a multiple of 0.5 from -10000 to 9999.5.
  for (int i = 0; i < 1500; ++i) {
    const uint32_t u = next();
    float f;
    std::memcpy(&f, &u, sizeof f);
    if (std::isfinite(f)) values.push_back(f);
    values.push_back(static_cast<double>(static_cast<int32_t>(next())) / 65536.0);
    values.push_back((next() % 40000) * 0.5 - 10000.0);  // every half, both signs
  }
  host::Host host;
  int differ = 0;
  for (const Readout& r : readouts) {
    host::Instance& g = host.place(host.load(test::module_file(r.gauge)));
    for (double v : values) {
      // The expected value follows the readout's arithmetic. The value is narrowed to float; for
      // fuel flow it is divided by 2.2 in double and narrowed again.
      double shown = static_cast<float>(v);
      if (r.per_2_2) shown = static_cast<float>(shown / 2.2);
      char want[400];
      std::snprintf(want, sizeof want, r.format, shown);
      // The variable is set, then update makes the module read it, and draw writes the text. at()
      // throws if the gauge draws fewer elements than r.element + 1.
      host.variables().set(r.source, v);
      g.update();
      g.draw();
      if (g.elements().at(r.element).text != want && ++differ <= 5)
        ADD_FAILURE() << r.gauge << " at " << v << ": " << g.elements()[r.element].text << " not "
                      << want;
    }
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
