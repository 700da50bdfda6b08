// The sine table and its constants, recomputed in long double.
#include "kernel/sin_table.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include <gtest/gtest.h>

#include "tests/support/word_format.h"

using namespace bqx;

namespace {

// Recomputes each sine-table entry and both constants from their formulas and requires exactly the
// same word.
constexpr long double kPi = std::numbers::pi_v<long double>;

TEST(SinTable, EveryEntryIsTheRoundedQ30Sine) {
  // One turn is 512 entries; the extra 128 let index k + 128 read a cosine without wrapping.
  static_assert(sizeof kSinTableQ30 / sizeof kSinTableQ30[0] == 640);
  for (int i = 0; i < 640; ++i) {
    const long double exact = std::sin(2.0L * kPi * static_cast<long double>(i) / 512.0L);
    const auto want = static_cast<std::int32_t>(std::llround(std::ldexp(exact, 30)));
    ASSERT_PRED_FORMAT2(sameWord, kSinTableQ30[i], want) << "entry " << i;
  }
}

TEST(SinTable, ConstantsAreOneStepInQ32AndOneSixthInQ16) {
  // One step, 2 pi / 512, scaled by 2^32 is pi * 2^24.
  EXPECT_PRED_FORMAT2(sameWord, kPiQ24, static_cast<std::int32_t>(std::llround(kPi * 0x1p24L)));
  // Integer division truncates: 10922, not 10923.
  EXPECT_PRED_FORMAT2(sameWord, kOneSixthQ16, 65536 / 6);
}

}  // namespace
