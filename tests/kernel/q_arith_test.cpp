// The 32-bit primitives against 64-bit arithmetic, on boundary and random operands.
#include "kernel/q_arith.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/reference64.h"
#include "tests/support/word_format.h"

using namespace bqx;

namespace {

// Checks the multiply, shift and absolute-value primitives word by word against results computed
// in 64 bits. The list from operands() feeds four of the tests, as pairs of factors, as the two
// halves of a 64-bit value, or singly. Products are compared with reference64, while shifts and
// absolute values are worked out in the test itself. A short table of fixed products checks qMul
// without reference64.
constexpr std::int32_t kMin = INT32_MIN;
constexpr std::int32_t kMax = INT32_MAX;

// Usable in constant expressions: the primitives are meant for tables computed at compile time.
static_assert(qMulHigh(-1, 1) == -1);
// The full product is 0xFFFFFFFE00000001; read as signed, -1 * -1 would have a high word of 0.
static_assert(uMulHigh(0xFFFFFFFFu, 0xFFFFFFFFu) == 0xFFFFFFFEu);
static_assert(qMul(3 << 23, 1 << 24, 24) == 3 << 23);

// Boundary words and the words around the 16-bit split, then random words.
std::vector<std::int32_t> operands() {
  std::vector<std::int32_t> words{
      0,    1,      -1,     1 << 15, -(1 << 15), 1 << 16,    -(1 << 16), kMax,
      kMin, 0xFFFF, 0x7FFF, -0x8001, 0x10001,    0x7FFF8000, kMin + 1,   0x0000FFFF << 8};
  // The fixed seed gives the same 200 words on each run, so a failing pair can be reproduced.
  std::mt19937 random(20240603u);
  for (int i = 0; i < 200; ++i) words.push_back(static_cast<std::int32_t>(random()));
  return words;
}

std::uint64_t pairBits(Int64Pair p) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.high)) << 32) | p.low;
}

TEST(QArith, ProductsEqualTheExactSixtyFourBitProduct) {
  const std::vector<std::int32_t> words = operands();
  for (std::int32_t a : words) {
    for (std::int32_t b : words) {
      // A lambda, because the assertion evaluates its streamed text only on failure: passing pairs
      // build no strings.
      const auto where = [&] { return "a = " + hexWord(a) + ", b = " + hexWord(b); };
      ASSERT_PRED_FORMAT2(sameWord, qMulHigh(a, b), reference64::mulHigh(a, b)) << where();
      ASSERT_PRED_FORMAT2(sameWord, qMulLow(a, b), reference64::mulLow(a, b)) << where();
      const std::uint32_t ua = static_cast<std::uint32_t>(a);
      const std::uint32_t ub = static_cast<std::uint32_t>(b);
      ASSERT_PRED_FORMAT2(sameWord, uMulHigh(ua, ub), reference64::uMulHigh(ua, ub)) << where();
    }
  }
}

TEST(QArith, QMulKeepsBitsQToQPlus31ForEveryQ) {
  const std::vector<std::int32_t> words = operands();
  // Both ends count: q = 0 keeps the low word of the product, q = 32 the high word.
  for (std::int32_t q = 0; q <= 32; ++q) {
    for (std::int32_t a : words) {
      for (std::int32_t b : words) {
        ASSERT_PRED_FORMAT2(sameWord, qMul(a, b, q), reference64::mul(a, b, q))
            << "a = " << hexWord(a) << ", b = " << hexWord(b) << ", q = " << q;
      }
    }
  }
}

// Rounding direction and wrapping, independently of the oracle above.
TEST(QArith, QMulRoundsDownAndWraps) {
  // want is a * b / 2^q rounded down, then cut to 32 bits: kMin * kMin is 2^62, so q = 32 leaves
  // 2^30 and q = 0 leaves 0.
  struct Case {
    std::int32_t a, b, q, want;
  } const cases[] = {
      {3 << 23, 1 << 24, 24, 3 << 23},  // 1.5 * 1.0 in Q24
      {-3, 1, 1, -2},                   // -1.5 goes down to -2, not to -1
      {3, 1, 1, 1},
      {-1, 1, 1, -1},
      {1 << 30, 1 << 30, 29, kMin},  // 4.0 has no Q29 form: wraps
      {kMin, kMin, 32, 1 << 30},
      {kMin, kMin, 0, 0},
      {-1, 1, 32, -1},  // the high word of -1 is -1, not 0
  };
  for (const Case& c : cases) {
    EXPECT_PRED_FORMAT2(sameWord, qMul(c.a, c.b, c.q), c.want)
        << "a = " << hexWord(c.a) << ", b = " << hexWord(c.b) << ", q = " << c.q;
  }
}

TEST(QArith, ShiftsAreExactForEveryCount) {
  const std::vector<std::int32_t> words = operands();
  // Stops at 63 because the 64-bit shifts behind the expected values are undefined for a count of
  // 64.
  for (std::int16_t count = 0; count <= 63; ++count) {
    for (std::size_t i = 0; i < words.size(); ++i) {
      for (std::size_t j = 0; j < words.size(); ++j) {
        const Int64Pair before{words[i], static_cast<std::uint32_t>(words[j])};
        const std::uint64_t bits = pairBits(before);
        Int64Pair left = before;
        shl64(left, count);
        Int64Pair right = before;
        sar64(right, count);
        // Shifted as signed so that the sign bit is copied down: high word -1, low word 0 and
        // count 63 give all ones in both words.
        const auto wantRight = static_cast<std::uint64_t>(static_cast<std::int64_t>(bits) >> count);
        const auto where = [&] {
          return "pair = " + hexWord(before.high) + " : " + hexWord(before.low) +
                 ", count = " + std::to_string(count);
        };
        ASSERT_PRED_FORMAT2(sameWord, left.high, static_cast<std::int32_t>((bits << count) >> 32))
            << where();
        ASSERT_PRED_FORMAT2(sameWord, left.low, static_cast<std::uint32_t>(bits << count))
            << where();
        ASSERT_PRED_FORMAT2(sameWord, right.high, static_cast<std::int32_t>(wantRight >> 32))
            << where();
        ASSERT_PRED_FORMAT2(sameWord, right.low, static_cast<std::uint32_t>(wantRight)) << where();
      }
    }
  }
}

TEST(QArith, SatAbsSaturatesOnlyTheMostNegativeWord) {
  for (std::int32_t a : operands()) {
    // Widened before the negation, since -kMin does not fit in 32 bits: it becomes 2147483648,
    // which the next line cuts to kMax.
    const std::int64_t magnitude = a < 0 ? -static_cast<std::int64_t>(a) : a;
    const auto want = static_cast<std::int32_t>(magnitude > kMax ? kMax : magnitude);
    EXPECT_PRED_FORMAT2(sameWord, satAbs32(a), want) << "a = " << hexWord(a);
  }
}

}  // namespace
