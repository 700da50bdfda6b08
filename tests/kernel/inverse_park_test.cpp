// The inverse Park loop over plain arrays: worked values, exact angles,
// wrapping, and the arrays it must not write past.
#include "kernel/inverse_park.h"
#include "kernel/fastpath/inverse_park_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "host/sim/guarded_signal.h"
#include "tests/support/word_format.h"

using namespace bqx;

namespace {

constexpr std::uint32_t kUnwritten = 0xA5A5A5A5u;

// Output arrays of `count` elements with the host's guard words on both sides.
struct Outputs {
  explicit Outputs(std::int32_t count)
      : alpha("alpha", count, kUnwritten), beta("beta", count, kUnwritten) {}
  void expectGuardsIntact() const {
    EXPECT_EQ(alpha.damage(), "");
    EXPECT_EQ(beta.damage(), "");
  }
  sim::GuardedSignal alpha, beta;
};

struct Row {
  const char* name;
  std::int32_t fl, d, q, theta, alpha, beta;
};

constexpr std::int32_t kMax = INT32_MAX;
constexpr std::int32_t kMin = INT32_MIN;

// 1398101 is just under 1/12 revolution in Q24: sin 8388606, cos 14529496.
const Row kRows[] = {
    {"Q24Example", 24, 1 << 23, -(1 << 22), 1398101, 9361900, 561929},
    {"Q29WrapsJustUnderFour", 29, kMax, kMax, 1 << 26, 0, -1257966802},
    // Summed before the cut the beta would be 0; each product goes down first.
    {"ProductsCutBeforeTheSum", 24, -5, 3, 1398101, -6, -1},
    {"QuarterTurnNegationWraps", 24, 7, kMin, 1 << 22, kMin, 7},
    {"ZeroAngleAtQ30", 30, kMin, kMax, 0, kMin, kMax},
    {"ZeroAngleAtQ0", 0, -123456789, 987654321, 0, -123456789, 987654321},
    {"HalfTurnQ1", 1, 5, -3, 1, -5, 3},
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << r.name;
}

class InverseParkRows : public testing::TestWithParam<Row> {};

TEST_P(InverseParkRows, SingleElement) {
  const Row& r = GetParam();
  Outputs out(1);
  inverseParkLoop(&r.d, &r.q, &r.theta, out.alpha.data(), out.beta.data(), 1, r.fl);
  EXPECT_EQ(out.alpha.at(0), r.alpha)
      << "alpha " << hexWord(out.alpha.at(0)) << " want " << hexWord(r.alpha);
  EXPECT_EQ(out.beta.at(0), r.beta)
      << "beta " << hexWord(out.beta.at(0)) << " want " << hexWord(r.beta);
  out.expectGuardsIntact();
}

INSTANTIATE_TEST_SUITE_P(Worked, InverseParkRows, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& row) {
                           return std::string(row.param.name);
                         });

TEST(InverseParkLoop, ExactAnglesForRandomComponents) {
  std::mt19937 rng(20261222);
  std::uniform_int_distribution<std::int32_t> any(kMin, kMax);
  for (std::int32_t fl = 2; fl <= 30; ++fl) {
    const std::int32_t quarter = std::int32_t{1} << (fl - 2);
    for (int n = 0; n < 64; ++n) {
      const std::int32_t d = any(rng), q = any(rng);
      const std::int32_t dIn[2] = {d, d}, qIn[2] = {q, q}, theta[2] = {0, quarter};
      Outputs out(2);
      inverseParkLoop(dIn, qIn, theta, out.alpha.data(), out.beta.data(), 2, fl);
      const std::int32_t negQ = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(q));
      ASSERT_EQ(out.alpha.at(0), d) << "fl " << fl << " d " << hexWord(d) << " q " << hexWord(q)
                                    << ": theta 0 alpha " << hexWord(out.alpha.at(0));
      ASSERT_EQ(out.beta.at(0), q) << "fl " << fl << " d " << hexWord(d) << " q " << hexWord(q)
                                   << ": theta 0 beta " << hexWord(out.beta.at(0));
      ASSERT_EQ(out.alpha.at(1), negQ) << "fl " << fl << " d " << hexWord(d) << " q " << hexWord(q)
                                       << ": quarter alpha " << hexWord(out.alpha.at(1));
      ASSERT_EQ(out.beta.at(1), d) << "fl " << fl << " d " << hexWord(d) << " q " << hexWord(q)
                                   << ": quarter beta " << hexWord(out.beta.at(1));
      out.expectGuardsIntact();
    }
  }
}

TEST(InverseParkLoop, FrameKeepsElementsApartAndStopsAtCount) {
  // Every worked Q24 row and exact angle in one frame, in a scrambled order.
  const std::int32_t d[] = {-5, 1 << 23, 11, 13, -17, 1 << 23};
  const std::int32_t q[] = {3, -(1 << 22), -19, 23, kMin, -(1 << 22)};
  const std::int32_t theta[] = {1398101, 1398101, 0, 1 << 22, 5 << 22, 1398101};
  const std::int32_t alpha[] = {-6, 9361900, 11, -23, kMin};
  const std::int32_t beta[] = {-1, 561929, -19, 13, -17};
  constexpr std::int32_t kCount = 5;  // the sixth input element is never read
  Outputs out(kCount);
  inverseParkLoop(d, q, theta, out.alpha.data(), out.beta.data(), kCount, 24);
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(out.alpha.at(i), alpha[i])
        << "element " << i << " alpha " << hexWord(out.alpha.at(i));
    EXPECT_EQ(out.beta.at(i), beta[i]) << "element " << i << " beta " << hexWord(out.beta.at(i));
  }
  out.expectGuardsIntact();
}

// A host may hand the outputs the inputs' storage; each element's beta still
// uses that element's d and q, not the alpha just written over them.
TEST(InverseParkLoop, OutputsSharingInputStorage) {
  const std::int32_t theta[] = {1398101, 1 << 22};
  std::int32_t d[] = {1 << 23, 13};
  std::int32_t q[] = {-(1 << 22), 23};
  inverseParkLoop(d, q, theta, d, q, 2, 24);
  const std::int32_t alpha[] = {9361900, -23};
  const std::int32_t beta[] = {561929, 13};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(d[i], alpha[i]) << "element " << i << " alpha " << hexWord(d[i]);
    EXPECT_EQ(q[i], beta[i]) << "element " << i << " beta " << hexWord(q[i]);
  }
}

TEST(InverseParkLoop, NoElementsWritesNothing) {
  const std::int32_t in[1] = {1};
  for (std::int32_t count : {0, -1, kMin}) {
    Outputs out(0);
    inverseParkLoop(in, in, in, out.alpha.data(), out.beta.data(), count, 24);
    out.expectGuardsIntact();
  }
}

}  // namespace
