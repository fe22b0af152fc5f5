// IEEE <-> Microsoft Binary Format conversions: exact values, range ends, rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "expr/mbf_number.hpp"

namespace kv {
namespace {

// Checks the conversions between doubles, decimal texts and the eight-byte Microsoft format in
// both directions. A conversion to MBF returns the bytes with a fit, and the bytes are all zero
// when the fit is overflow or underflow. Values from doubles must come back unchanged, while MBF
// bytes with more mantissa bits than a double are rounded on the way out. This helper does the way
// back for the tests that need it.
double back(const MbfBytes& b) { return mbf_to_ieee(std::span<const std::uint8_t, 8>(b)); }

// 10 is 1.25 * 2^3: the exponent byte is 0x81+3=0x84 and the fraction .25 gives 0x20 in byte 6.
// For -1500 that byte is 0x3B with the sign bit 0x80 added, hence 0xBB.
TEST(Mbf, KnownBytes) {
  struct Case {
    double value;
    MbfBytes bytes;
  } cases[] = {
      {0.0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {-0.0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {1.0, {0, 0, 0, 0, 0, 0, 0x00, 0x81}},
      {-1.0, {0, 0, 0, 0, 0, 0, 0x80, 0x81}},
      {0.5, {0, 0, 0, 0, 0, 0, 0x00, 0x80}},
      {10.0, {0, 0, 0, 0, 0, 0, 0x20, 0x84}},
      {-1500.0, {0, 0, 0, 0, 0, 0x80, 0xBB, 0x8B}},
      {0.1, {0xD0, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C, 0x7D}},
      {std::ldexp(1.0, -128), {0, 0, 0, 0, 0, 0, 0, 0x01}},   // smallest MBF magnitude
      {std::ldexp(1.0, 126), {0, 0, 0, 0, 0, 0, 0, 0xFF}},
  };
  for (const Case& c : cases) {
    MbfConversion m = ieee_to_mbf(c.value);
    EXPECT_EQ(m.fit, MbfFit::exact) << c.value;
    EXPECT_EQ(m.bytes, c.bytes) << c.value;
    EXPECT_EQ(back(c.bytes), c.value == 0 ? 0.0 : c.value) << c.value;
  }
}

// Decimal texts rounded straight to 56 bits (expected bytes worked out with exact fractions).
TEST(Mbf, DecimalTextToNearest) {
  struct Case {
    const char* digits;
    // The value is the digits times ten to this power, so "100" with 36 is 1E38.
    long exponent;
    MbfFit fit;
    MbfBytes bytes;
  } cases[] = {
      {"1", -1, MbfFit::exact, {205, 204, 204, 204, 204, 204, 76, 125}},  // 0.1
      {"0003", -1, MbfFit::exact, {154, 153, 153, 153, 153, 153, 25, 127}},
      {"1", -6, MbfFit::exact, {106, 108, 175, 5, 189, 55, 6, 109}},
      {"123456789123456789", -9, MbfFit::exact, {167, 91, 243, 163, 162, 121, 107, 155}},
      {"72057594037927937", 0, MbfFit::exact, {0, 0, 0, 0, 0, 0, 0, 185}},   // 2^56+1: tie, even
      {"72057594037927939", 0, MbfFit::exact, {2, 0, 0, 0, 0, 0, 0, 185}},   // 2^56+3: tie, up
      {"72057594037927941", 0, MbfFit::exact, {2, 0, 0, 0, 0, 0, 0, 185}},   // 2^56+5: tie, even
      {"100", 36, MbfFit::exact, {137, 13, 181, 80, 153, 118, 22, 255}},     // 1E38
      {"17014118346046923", 22, MbfFit::exact, {255, 255, 255, 255, 255, 255, 127, 255}},
      {"17014118346046924", 22, MbfFit::overflow, {}},  // rounds up to 2^127
      {"1", 39, MbfFit::overflow, {}},
      {"29387358770557188", -55, MbfFit::exact, {0, 0, 0, 0, 0, 0, 0, 1}},  // 2^-128
      {"29387358770557185", -55, MbfFit::underflow, {}},
      {"1", -60, MbfFit::underflow, {}},
      {"000", 999, MbfFit::exact, {}},
      {"", 0, MbfFit::exact, {}},
  };
  for (const Case& c : cases) {
    MbfConversion m = decimal_to_mbf(c.digits, c.exponent);
    EXPECT_EQ(m.fit, c.fit) << c.digits << "E" << c.exponent;
    // Also compared when the fit is not exact, so a refused value must leave zero bytes and no
    // half-finished mantissa.
    EXPECT_EQ(m.bytes, c.bytes) << c.digits << "E" << c.exponent;
  }
}

TEST(Mbf, ValuesMbfCannotHold) {
  // The largest double below 2^127, and with either sign still inside the MBF range.
  const double largest = std::nextafter(std::ldexp(1.0, 127), 0.0);
  EXPECT_EQ(ieee_to_mbf(largest).fit, MbfFit::exact);
  EXPECT_EQ(back(ieee_to_mbf(-largest).bytes), -largest);
  // Infinity and NaN are reported as overflow too, not as a case of their own.
  for (double v : {std::ldexp(1.0, 127), -1e300, std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(ieee_to_mbf(v).fit, MbfFit::overflow) << v;
    EXPECT_EQ(ieee_to_mbf(v).bytes, MbfBytes{}) << v;
  }
  // The first value is the nearest double below 2^-128, the smallest magnitude MBF has.
  for (double v : {std::nextafter(std::ldexp(1.0, -128), 0.0), -1e-300,
                   std::numeric_limits<double>::denorm_min()}) {
    EXPECT_EQ(ieee_to_mbf(v).fit, MbfFit::underflow) << v;
    EXPECT_EQ(ieee_to_mbf(v).bytes, MbfBytes{}) << v;
  }
}

TEST(Mbf, EveryDoubleInRangeRoundTrips) {
  // The fixed seed repeats the same values on each run, so a failure can be reproduced.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> exponent(-127.9, 126.9);
  for (int i = 0; i < 20000; ++i) {
    // The shift leaves 52 random bits, a full double fraction, for a number from 1 up to 2. The
    // cast cuts toward zero, so exponents run from -127 to 126 and stay within MBF's range.
    double v = std::ldexp(1.0 + (random() >> 12) * 0x1p-52, static_cast<int>(exponent(random)));
    if (i & 1) v = -v;
    MbfConversion m = ieee_to_mbf(v);
    ASSERT_EQ(m.fit, MbfFit::exact) << v;
    // Exact equality is right here, because a double's 53 mantissa bits fit into MBF's 56.
    ASSERT_EQ(back(m.bytes), v) << v;
  }
}

TEST(Mbf, ExtraMantissaBitsRoundToNearestEven) {
  // 1 + 4 units of the 55-bit mantissa: half an IEEE unit, tie to the even value 1.
  EXPECT_EQ(back({4, 0, 0, 0, 0, 0, 0, 0x81}), 1.0);
  // 1 + 12 units: 1.5 IEEE units, tie up to 2 units.
  EXPECT_EQ(back({12, 0, 0, 0, 0, 0, 0, 0x81}), 1.0 + 2 * 0x1p-52);
  // Eight MBF units make one IEEE unit, so 5 units are above the half and round up, while 3 are
  // below it and drop away.
  EXPECT_EQ(back({5, 0, 0, 0, 0, 0, 0, 0x81}), 1.0 + 0x1p-52);
  EXPECT_EQ(back({3, 0, 0, 0, 0, 0, 0, 0x81}), 1.0);
  // All mantissa bits set carries into the exponent: the next power of two.
  EXPECT_EQ(back({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x81}), -2.0);
  // The largest MBF number rounds up to 2^127, a value that ieee_to_mbf itself refuses as
  // overflow.
  EXPECT_EQ(back({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}), std::ldexp(1.0, 127));
  // Exponent 0 is zero whatever the mantissa.
  EXPECT_EQ(back({1, 2, 3, 4, 5, 6, 7, 0}), 0.0);
}

}  // namespace
}  // namespace kv
