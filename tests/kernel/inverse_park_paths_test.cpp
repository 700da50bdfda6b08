// Every way of running the inverse Park loop (one element at a time, the branch-free lanes for
// the baseline instruction set, the same lanes for AVX2 where the processor has it) against the
// same arithmetic done with native 64-bit products: the same words for every fraction length,
// on boundary and random inputs, for widths that are and are not a multiple of a vector, and
// nothing written outside the outputs.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/sim/guarded_signal.h"
#include "kernel/inverse_park.h"
#include "tests/support/reference64.h"
#include "tests/support/word_format.h"

namespace {

constexpr std::int32_t kMin = INT32_MIN;
constexpr std::int32_t kMax = INT32_MAX;
constexpr std::uint32_t kUnwritten = 0xA5A5A5A5u;
constexpr std::int32_t kGuardWords = 8;

const char* pathName(InverseParkPath path) {
  switch (path) {
    case InverseParkPath::automatic:
      return "automatic";
    case InverseParkPath::scalar:
      return "scalar";
    case InverseParkPath::portable:
      return "portable";
    case InverseParkPath::avx2:
      return "avx2";
  }
  return "?";
}

// The explicit paths this machine runs; AVX2 only where the processor reports it.
std::vector<InverseParkPath> runnablePaths() {
  std::vector<InverseParkPath> paths{InverseParkPath::scalar, InverseParkPath::portable};
  if (inverseParkPathAvailable(InverseParkPath::avx2)) paths.push_back(InverseParkPath::avx2);
  return paths;
}

// Words that sit on the edges of the arithmetic: zero, one, the ends of the word, powers of two
// and their neighbours, and whole, half and quarter turns (and their neighbours) at fl.
std::vector<std::int32_t> boundaryWords(std::int32_t fl) {
  std::vector<std::int32_t> words{0, 1, -1, kMax, kMin, kMin + 1, kMax - 1};
  for (std::int32_t e = 0; e <= 30; ++e) {
    const std::int32_t p = 1 << e;
    for (std::int32_t w : {p, -p, p - 1, 1 - p, p + 1, -p - 1}) words.push_back(w);
  }
  for (std::int32_t e = fl - 2; e <= fl; ++e) {
    if (e < 0) continue;
    for (std::int32_t turns = -3; turns <= 3; ++turns) {
      const std::int32_t w = static_cast<std::int32_t>(static_cast<std::uint32_t>(turns) << e);
      for (std::int32_t off : {-1, 0, 1}) words.push_back(wrapAdd(w, off));
    }
  }
  return words;
}

// Three input signals of `width` elements: boundary words in every role (d, q and theta run
// through the list at different strides, so that they meet in many combinations), the rest
// random.
struct Inputs {
  std::vector<std::int32_t> d, q, theta;
};

Inputs makeInputs(std::int32_t width, std::int32_t fl, std::mt19937& random) {
  const std::vector<std::int32_t> edges = boundaryWords(fl);
  const auto n = static_cast<std::size_t>(width);
  Inputs in{std::vector<std::int32_t>(n), std::vector<std::int32_t>(n),
            std::vector<std::int32_t>(n)};
  for (std::size_t i = 0; i < n; ++i) {
    const bool edge = i % 3 != 2;
    in.d[i] = edge ? edges[(i * 7) % edges.size()] : static_cast<std::int32_t>(random());
    in.q[i] = edge ? edges[(i * 11 + 3) % edges.size()] : static_cast<std::int32_t>(random());
    in.theta[i] = (i % 5 != 4) ? edges[i % edges.size()] : static_cast<std::int32_t>(random());
  }
  return in;
}

// An output signal with guard words on both sides (a whole vector of eight lanes), all cells
// first marked as unwritten.
sim::GuardedSignal guardedOutput(const char* name, std::int32_t width) {
  return sim::GuardedSignal(name, width, kUnwritten, kGuardWords);
}

// Runs `path` and compares each element with the 64-bit formulation; stops at the first
// difference and prints the inputs beside the words.
void expectSameAsReference(InverseParkPath path, const Inputs& in, std::int32_t width,
                           std::int32_t fl) {
  sim::GuardedSignal alpha = guardedOutput("alpha", width);
  sim::GuardedSignal beta = guardedOutput("beta", width);
  inverseParkLoopOn(path, in.d.data(), in.q.data(), in.theta.data(), alpha.data(), beta.data(),
                    width, fl);
  std::vector<std::int32_t> wantAlpha(static_cast<std::size_t>(width));
  std::vector<std::int32_t> wantBeta(static_cast<std::size_t>(width));
  reference64::inversePark(in.d.data(), in.q.data(), in.theta.data(), wantAlpha.data(),
                           wantBeta.data(), width, fl);
  for (std::int32_t i = 0; i < width; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (alpha.at(i) == wantAlpha[k] && beta.at(i) == wantBeta[k]) continue;
    ADD_FAILURE() << pathName(path) << ", fl " << fl << ", width " << width << ", element " << i
                  << ": d " << hexWord(in.d[k]) << ", q " << hexWord(in.q[k]) << ", theta "
                  << hexWord(in.theta[k]) << "\n  alpha " << hexWord(alpha.at(i)) << ", want "
                  << hexWord(wantAlpha[k]) << "\n  beta  " << hexWord(beta.at(i)) << ", want "
                  << hexWord(wantBeta[k]);
    return;
  }
  EXPECT_EQ(alpha.damage(), "") << pathName(path) << ", fl " << fl << ", width " << width;
  EXPECT_EQ(beta.damage(), "") << pathName(path) << ", fl " << fl << ", width " << width;
}

TEST(InverseParkPaths, EveryPathGivesTheWordsOfSixtyFourBitArithmetic) {
  // Short widths end inside the first vector, the others in a partial vector or exactly on a
  // vector boundary, for four and for eight lanes.
  const std::int32_t widths[] = {1,  2,  3,  4,  5,  7,  8,  9,    15,
                                 16, 17, 31, 33, 63, 64, 65, 1021, 4099};
  std::mt19937 random(2026u);
  for (InverseParkPath path : runnablePaths()) std::printf("path %s\n", pathName(path));
  for (std::int32_t fl = 0; fl <= 30; ++fl) {
    for (std::int32_t width : widths) {
      const Inputs in = makeInputs(width, fl, random);
      for (InverseParkPath path : runnablePaths()) expectSameAsReference(path, in, width, fl);
    }
  }
}

TEST(InverseParkPaths, EmptyAndNegativeCountsWriteNothing) {
  const std::int32_t in[1] = {12345};
  for (InverseParkPath path : runnablePaths()) {
    for (std::int32_t count : {0, -1, kMin}) {
      sim::GuardedSignal alpha = guardedOutput("alpha", 0);
      sim::GuardedSignal beta = guardedOutput("beta", 0);
      inverseParkLoopOn(path, in, in, in, alpha.data(), beta.data(), count, 24);
      EXPECT_EQ(alpha.damage(), "") << pathName(path) << ", count " << count;
      EXPECT_EQ(beta.damage(), "") << pathName(path) << ", count " << count;
    }
  }
}

// Outputs over the inputs: in place (a host may hand an input's buffer out again) every element
// still comes from its own inputs; shifted by one element every path still gives the words of
// the one-element-at-a-time loop.
TEST(InverseParkPaths, OutputsOverTheInputs) {
  std::mt19937 random(9u);
  const std::int32_t width = 77;
  const std::int32_t fl = 24;
  const Inputs in = makeInputs(width + 1, fl, random);
  std::vector<std::int32_t> wantAlpha(width), wantBeta(width);
  reference64::inversePark(in.d.data(), in.q.data(), in.theta.data(), wantAlpha.data(),
                           wantBeta.data(), width, fl);
  std::vector<std::int32_t> shiftedD = in.d, shiftedQ = in.q;
  inverseParkScalar(shiftedD.data() + 1, shiftedQ.data() + 1, in.theta.data(), shiftedD.data(),
                    shiftedQ.data(), width, fl);
  for (InverseParkPath path : runnablePaths()) {
    std::vector<std::int32_t> d = in.d, q = in.q;
    inverseParkLoopOn(path, d.data(), q.data(), in.theta.data(), d.data(), q.data(), width, fl);
    d.pop_back();
    q.pop_back();
    EXPECT_EQ(d, wantAlpha) << pathName(path) << " in place";
    EXPECT_EQ(q, wantBeta) << pathName(path) << " in place";
    d = in.d;
    q = in.q;
    inverseParkLoopOn(path, d.data() + 1, q.data() + 1, in.theta.data(), d.data(), q.data(), width,
                      fl);
    EXPECT_EQ(d, shiftedD) << pathName(path) << " one element below the inputs";
    EXPECT_EQ(q, shiftedQ) << pathName(path) << " one element below the inputs";
  }
}

// The loop runs the path last selected; automatic means AVX2 where the processor has it.
TEST(InverseParkPaths, SelectionFollowsTheProcessor) {
  const InverseParkPath fastest = inverseParkPathAvailable(InverseParkPath::avx2)
                                      ? InverseParkPath::avx2
                                      : InverseParkPath::portable;
  EXPECT_EQ(inverseParkPath(), fastest) << pathName(inverseParkPath());
  for (InverseParkPath path : runnablePaths()) {
    ASSERT_TRUE(setInverseParkPath(path)) << pathName(path);
    EXPECT_EQ(inverseParkPath(), path) << pathName(path);
  }
  if (!inverseParkPathAvailable(InverseParkPath::avx2)) {
    EXPECT_FALSE(setInverseParkPath(InverseParkPath::avx2));
    EXPECT_NE(inverseParkPath(), InverseParkPath::avx2);
  }
  ASSERT_TRUE(setInverseParkPath(InverseParkPath::automatic));
  EXPECT_EQ(inverseParkPath(), fastest) << pathName(inverseParkPath());
}

}  // namespace
