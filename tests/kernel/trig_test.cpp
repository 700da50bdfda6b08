// Sine and cosine: against the same steps done in 64-bit arithmetic for every fraction length,
// against known values, and against long-double sine and cosine in Q30.
#include "kernel/trig.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/sin_table.h"
#include "tests/support/reference64.h"
#include "tests/support/word_format.h"

using namespace bqx;

namespace {

constexpr std::int32_t kMin = INT32_MIN;
constexpr std::int32_t kMax = INT32_MAX;

// The worked example holds at compile time too.
static_assert(qSin(1398101, 24) == 8388606 && qCos(1398101, 24) == 14529496);

// Whole and quarter turns around zero and the ends of the word, then random angles.
std::vector<std::int32_t> angles(std::int32_t q, std::mt19937& random) {
  std::vector<std::int32_t> words{0, 1, -1, kMax, kMin, kMin + 1, kMax - 1};
  for (std::int32_t e = 0; e <= 30; ++e) {
    const std::int32_t p = 1 << e;
    for (std::int32_t w : {p, -p, p - 1, 1 - p, p + 1, -p - 1, 3 * (p >> 1)}) words.push_back(w);
  }
  if (q >= 2) {
    for (std::int32_t turns = -5; turns <= 5; ++turns) words.push_back(turns << (q - 2));
  }
  for (int i = 0; i < 40000; ++i) words.push_back(static_cast<std::int32_t>(random()));
  return words;
}

TEST(Trig, MatchesTheSameStepsInSixtyFourBitsForEveryQ) {
  std::mt19937 random(77u);
  for (std::int32_t q = 0; q <= 30; ++q) {
    for (std::int32_t x : angles(q, random)) {
      const auto where = [&] { return "x = " + hexWord(x) + ", q = " + std::to_string(q); };
      // The 64-bit Q30 values stay within the word: the kernel's wrapping steps lose nothing.
      const reference64::TrigQ30 q30 = reference64::trigQ30(x, q);
      ASSERT_LE(std::abs(q30.sin), std::int64_t{1} << 30) << where();
      ASSERT_LE(std::abs(q30.cos), std::int64_t{1} << 30) << where();
      const reference64::SinCos64 want = reference64::sinCos(x, q);
      const std::int32_t s = qSin(x, q);
      const std::int32_t c = qCos(x, q);
      ASSERT_PRED_FORMAT2(sameWord, s, want.sin) << where();
      ASSERT_PRED_FORMAT2(sameWord, c, want.cos) << where();
      const SinCos both = qSinCos(x, q);
      ASSERT_PRED_FORMAT2(sameWord, both.sin, s) << where();
      ASSERT_PRED_FORMAT2(sameWord, both.cos, c) << where();
      // Odd and even up to the rounding of the final shift: sin(-x) is -sin(x) or one below.
      if (x != kMin) {
        const std::int32_t gap = wrapAdd(qSin(-x, q), s);
        ASSERT_TRUE(gap == 0 || (gap == -1 && q < 30))
            << "qSin(-x) + qSin(x) = " << gap << ", " << where();
        ASSERT_PRED_FORMAT2(sameWord, qCos(-x, q), c) << where();
      }
    }
  }
}

TEST(Trig, KnownValues) {
  struct Case {
    std::int32_t x, q, sin, cos;
  } const cases[] = {
      {1398101, 24, 8388606, 14529496},    // just under 30 degrees
      {-1398101, 24, -8388607, 14529496},  // sign applied before the shift: one unit lower
      {1 << 22, 24, 1 << 24, 0},           // quarter turn
      {5 << 22, 24, 1 << 24, 0},           // 1.25 turns
      {-(1 << 22), 24, -(1 << 24), 0},
      {1, 1, 0, -2},  // half a turn in Q1
      {-1, 1, 0, -2},
      {100, 9, 482, 172},  // whole steps: table entries 100 and 228 shifted by 21
      {1 << 28, 30, 1 << 30, 0},
      {kMax, 29, -7, 536870910},  // just under four turns
      {kMin, 29, 6, 536870910},   // taken as -(2^31 - 1)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("x = " + hexWord(c.x) + ", q = " + std::to_string(c.q));
    EXPECT_PRED_FORMAT2(sameWord, qSin(c.x, c.q), c.sin);
    EXPECT_PRED_FORMAT2(sameWord, qCos(c.x, c.q), c.cos);
  }
}

// With q of 9 or less an angle is a whole number of table steps: no interpolation, the entries
// themselves come back, shifted; with q = 0 every angle is a whole turn.
TEST(Trig, CoarseAnglesReadTheTableDirectly) {
  for (std::int32_t q = 0; q <= 9; ++q) {
    for (std::int32_t x = -1100; x <= 1100; ++x) {
      const std::uint32_t k = (static_cast<std::uint32_t>(std::abs(x)) << (9 - q)) & 0x1FFu;
      const std::int32_t s0 = kSinTableQ30[k];
      ASSERT_PRED_FORMAT2(sameWord, qSin(x, q), (x < 0 ? -s0 : s0) >> (30 - q)) << "q = " << q;
      ASSERT_PRED_FORMAT2(sameWord, qCos(x, q), kSinTableQ30[k + 128] >> (30 - q)) << "q = " << q;
    }
  }
  for (std::int32_t x : {0, 1, -1, 12345, kMax, kMin}) {
    EXPECT_PRED_FORMAT2(sameWord, qSin(x, 0), 0);
    EXPECT_PRED_FORMAT2(sameWord, qCos(x, 0), 1);
  }
  for (std::int32_t q = 0; q <= 30; ++q) {
    EXPECT_PRED_FORMAT2(sameWord, qSin(0, q), 0);
    EXPECT_PRED_FORMAT2(sameWord, qCos(0, q), 1 << q);
  }
}

// Q30 results against long-double sine and cosine of the (saturated) angle, over angles spread
// across the whole word and across every residual inside a table step, plus the worst angles of
// an exhaustive sweep of one turn (every x from 0 to 2^30 - 1): there the largest errors are
// 3.027 units of 2^-30 for the sine (x = 0x30FF885C) and 4.046 for the cosine (x = 0x00FF88F0).
TEST(Trig, Q30AccuracyAgainstLongDouble) {
  constexpr long double kTwoPi = 2.0L * std::numbers::pi_v<long double>;
  constexpr long double kSinBound = 3.03L;
  constexpr long double kCosBound = 4.05L;
  std::vector<std::int32_t> sweep{0x30FF885C, 0x00FF88F0, -0x30FF885C, kMin, kMax};
  for (std::uint32_t i = 0; i < (1u << 22); ++i) {
    sweep.push_back(static_cast<std::int32_t>(i * 1021u));  // odd stride over the whole word
  }
  long double worstSin = 0.0L;
  long double worstCos = 0.0L;
  std::int32_t worstSinAngle = 0;
  std::int32_t worstCosAngle = 0;
  for (std::int32_t x : sweep) {
    const std::int64_t magnitude = x == kMin ? kMax : std::abs(static_cast<std::int64_t>(x));
    const long double turns = static_cast<long double>(magnitude % (1 << 30)) / 0x1p30L;
    const long double sign = x < 0 ? -1.0L : 1.0L;
    const long double sinError =
        std::fabs(qSin(x, 30) - sign * std::ldexp(std::sin(kTwoPi * turns), 30));
    const long double cosError = std::fabs(qCos(x, 30) - std::ldexp(std::cos(kTwoPi * turns), 30));
    if (sinError > worstSin) {
      worstSin = sinError;
      worstSinAngle = x;
    }
    if (cosError > worstCos) {
      worstCos = cosError;
      worstCosAngle = x;
    }
  }
  std::printf("largest Q30 error: sine %.3Lf units at x = %s, cosine %.3Lf units at x = %s\n",
              worstSin, hexWord(worstSinAngle).c_str(), worstCos, hexWord(worstCosAngle).c_str());
  EXPECT_LE(worstSin, kSinBound);
  EXPECT_LE(worstCos, kCosBound);
}

}  // namespace
