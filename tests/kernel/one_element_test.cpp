// The one-element calls against the 64-bit reference arithmetic: the C++ calls of
// kernel/fastpath/one_element.h as this build makes them, and the two sets of steps they choose
// between, each called directly: the smull path's (wide_arm.h, native 64-bit products on the
// build machine in place of smull, smmla and smlatb) and the 32-bit lanes' (inverse_park_lanes.h:
// the vector lane's sine and cosine, and the Q30 lane of the M0 and M23). Every fraction length, on
// every table step and its neighbours, on the edges of the word, and on random words.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/fastpath/one_element.h"
#include "kernel/fastpath/wide_arm.h"
#include "kernel/inverse_park_lanes.h"
#include "tests/support/reference64.h"
#include "tests/support/word_format.h"

using namespace bqx;

namespace {

struct Words {
  std::int32_t d, q, theta;
};

// The inputs at fl: every table step, the word before it and their negations, in theta; the
// edges of the word in every input; then random words.
std::vector<Words> inputsAt(std::int32_t fl, std::mt19937& random) {
  const std::vector<std::int32_t> edges{0, 1, -1, INT32_MAX, INT32_MIN, INT32_MIN + 1};
  std::vector<Words> words;
  for (const std::int32_t d : edges) {
    for (const std::int32_t q : edges) {
      for (const std::int32_t theta : edges) words.push_back({d, q, theta});
    }
  }
  for (std::int32_t k = 0; k < 512 && fl >= 9; ++k) {
    const std::int32_t step = k << (fl - 9);
    for (const std::int32_t theta : {step, step - 1, -step, 1 - step}) {
      words.push_back({INT32_MAX - k, INT32_MIN + k, theta});
    }
  }
  std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
  for (int i = 0; i < 4000; ++i) words.push_back({any(random), any(random), any(random)});
  return words;
}

// Runs `check(words, fl)` over the inputs of every fraction length, stopping at the first
// fraction length with a failure.
template <typename Check>
void overEveryInput(Check check) {
  std::mt19937 random(20270104);
  for (std::int32_t fl = 0; fl <= 30; ++fl) {
    for (const Words& w : inputsAt(fl, random)) check(w, fl);
    if (::testing::Test::HasFailure()) return;
  }
}

#define EXPECT_WORD(got, want, w, fl)                                                          \
  EXPECT_EQ(got, want) << "fl " << (fl) << ": d " << hexWord((w).d) << " q " << hexWord((w).q) \
                       << " theta " << hexWord((w).theta) << ": " << hexWord(got) << ", want " \
                       << hexWord(want)

TEST(OneElement, TheCallsGiveTheReferenceWords) {
  overEveryInput([](const Words& w, std::int32_t fl) {
    const reference64::AlphaBeta want = reference64::inversePark(w.d, w.q, w.theta, fl);
    const AlphaBeta got = inverseParkElement(w.d, w.q, w.theta, fl);
    EXPECT_WORD(got.alpha, want.alpha, w, fl);
    EXPECT_WORD(got.beta, want.beta, w, fl);
    const reference64::SinCos64 wantSc = reference64::sinCos(w.theta, fl);
    const SinCos sc = sinCosOnFastPath(w.theta, fl);
    EXPECT_WORD(sc.sin, wantSc.sin, w, fl);
    EXPECT_WORD(sc.cos, wantSc.cos, w, fl);
  });
}

TEST(OneElement, TheSmullStepsGiveTheReferenceWords) {
  overEveryInput([](const Words& w, std::int32_t fl) {
    const reference64::AlphaBeta want = reference64::inversePark(w.d, w.q, w.theta, fl);
    std::int32_t alpha = 0;
    std::int32_t beta = 0;
    wide_arm::armElement(w.d, w.q, w.theta, alpha, beta, wide_arm::armFormat(fl));
    EXPECT_WORD(alpha, want.alpha, w, fl);
    EXPECT_WORD(beta, want.beta, w, fl);
    const reference64::SinCos64 wantSc = reference64::sinCos(w.theta, fl);
    const SinCos sc = wide_arm::armSinCos(w.theta, wide_arm::armFormat(fl));
    EXPECT_WORD(sc.sin, wantSc.sin, w, fl);
    EXPECT_WORD(sc.cos, wantSc.cos, w, fl);
  });
}

TEST(OneElement, TheLaneStepsGiveTheReferenceWords) {
  overEveryInput([](const Words& w, std::int32_t fl) {
    const reference64::SinCos64 want = reference64::sinCos(w.theta, fl);
    const LaneSinCos sc = laneSinCos(w.theta, laneShifts(fl));
    EXPECT_WORD(static_cast<std::int32_t>(sc.sine), want.sin, w, fl);
    EXPECT_WORD(static_cast<std::int32_t>(sc.cosine), want.cos, w, fl);
    // The Q30 lane of the M0 and M23: its sine and cosine shifted down, and its element.
    const LaneSinCosQ30 q30 = laneSinCosQ30(w.theta, laneFormat(fl));
    EXPECT_WORD(static_cast<std::int32_t>(q30.sine) >> (30 - fl), want.sin, w, fl);
    EXPECT_WORD(static_cast<std::int32_t>(q30.cosine) >> (30 - fl), want.cos, w, fl);
    const reference64::AlphaBeta wantAb = reference64::inversePark(w.d, w.q, w.theta, fl);
    std::int32_t alpha = 0;
    std::int32_t beta = 0;
    inverseParkLaneQ30(w.d, w.q, w.theta, alpha, beta, laneFormat(fl));
    EXPECT_WORD(alpha, wantAb.alpha, w, fl);
    EXPECT_WORD(beta, wantAb.beta, w, fl);
  });
}

}  // namespace
