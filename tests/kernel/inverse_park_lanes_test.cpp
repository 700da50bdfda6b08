// The branch-free lane's pieces against native 64-bit products: each is documented as exact, and
// a carry lost or a rounding changed in one of them moves a result by one unit only now and then,
// too rarely for the loop tests to meet. So every piece runs over the edges of its halves and a
// million random operands.
#include "kernel/inverse_park_lanes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/reference64.h"
#include "tests/support/word_format.h"

using namespace bqx;

namespace {

// Words whose 16-bit halves sit on the edges of the partial products (zero, one, the signed and
// unsigned ends), in every combination of high and low half.
std::vector<std::uint32_t> edgeWords() {
  const std::uint32_t halves[] = {0x0000u, 0x0001u, 0x7FFFu, 0x8000u, 0x8001u, 0xFFFEu, 0xFFFFu};
  std::vector<std::uint32_t> words;
  for (std::uint32_t h : halves)
    for (std::uint32_t l : halves) words.push_back(h << 16 | l);
  return words;
}

// Operand pairs: every pair of edge words, then random pairs.
std::vector<std::pair<std::uint32_t, std::uint32_t>> operandPairs() {
  const std::vector<std::uint32_t> edges = edgeWords();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (std::uint32_t a : edges)
    for (std::uint32_t b : edges) pairs.emplace_back(a, b);
  std::mt19937 random(77u);
  for (int i = 0; i < (1 << 20); ++i) pairs.emplace_back(random(), random());
  return pairs;
}

TEST(InverseParkLanes, ProductsAreExact) {
  const std::int32_t fls[] = {0, 1, 15, 24, 30};
  int failures = 0;
  for (const auto& [a, b] : operandPairs()) {
    const auto sa = static_cast<std::int32_t>(a);
    const auto sb = static_cast<std::int32_t>(b);
    const std::uint32_t high = laneMulHigh(a, b);
    const auto wantHigh = static_cast<std::uint32_t>(reference64::mulHigh(sa, sb));
    const std::uint32_t step = laneMulHighStep(a);
    const std::uint32_t wantStep = reference64::uMulHigh(a, static_cast<std::uint32_t>(kPiQ24));
    bool same = high == wantHigh && step == wantStep;
    for (std::int32_t fl : fls)
      same = same && laneMul(a, b, laneShifts(fl)) ==
                         static_cast<std::uint32_t>(reference64::mul(sa, sb, fl));
    if (same) continue;
    ADD_FAILURE() << "a " << hexWord(a) << ", b " << hexWord(b) << "\n  laneMulHigh "
                  << hexWord(high) << ", want " << hexWord(wantHigh) << "\n  laneMulHighStep(a) "
                  << hexWord(step) << ", want " << hexWord(wantStep)
                  << "\n  or laneMul differs at one of fl 0, 1, 15, 24, 30";
    if (++failures == 5) return;
  }
}

// The residual product takes its shortcut only inside its domain: every residual angle below
// kPiQ24 and every factor up to kResidualFactorBound in magnitude. Their edges, each against
// the others, and random pairs from the whole domain.
TEST(InverseParkLanes, ResidualProductIsExactOverItsDomain) {
  constexpr auto kDeltaEnd = static_cast<std::uint32_t>(kPiQ24);
  constexpr std::uint32_t kBound = kResidualFactorBound;
  std::vector<std::uint32_t> deltas{0u,
                                    1u,
                                    0xFFFFu,
                                    0x10000u,
                                    0x1FFFFu,
                                    kDeltaEnd - 1u,
                                    kDeltaEnd - 0x10000u,
                                    kDeltaEnd & ~0xFFFFu};
  std::vector<std::uint32_t> factors;
  for (std::uint32_t m : {0u, 1u, 0xFFFFu, 0x10000u, 1u << 30, kBound - 1u, kBound}) {
    factors.push_back(m);
    factors.push_back(0u - m);
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (std::uint32_t d : deltas)
    for (std::uint32_t b : factors) pairs.emplace_back(d, b);
  std::mt19937 random(26u);
  std::uniform_int_distribution<std::uint32_t> delta(0u, kDeltaEnd - 1u);
  std::uniform_int_distribution<std::int32_t> factor(-static_cast<std::int32_t>(kBound),
                                                     static_cast<std::int32_t>(kBound));
  for (int i = 0; i < (1 << 20); ++i)
    pairs.emplace_back(delta(random), static_cast<std::uint32_t>(factor(random)));
  int failures = 0;
  for (const auto& [d, b] : pairs) {
    const std::uint32_t got = laneMulHighResidual(d, b);
    const auto want = static_cast<std::uint32_t>(
        reference64::mulHigh(static_cast<std::int32_t>(d), static_cast<std::int32_t>(b)));
    if (got == want) continue;
    ADD_FAILURE() << "delta " << hexWord(d) << ", b " << hexWord(b) << ": laneMulHighResidual "
                  << hexWord(got) << ", want " << hexWord(want);
    if (++failures == 5) return;
  }
}

}  // namespace
