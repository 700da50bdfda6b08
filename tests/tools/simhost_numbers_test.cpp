// simhost's numbers: the error bound the block guarantees, the wrap count and
// the statistics of run --check, and the bounded envelope that the plots draw.
// Block words come from the independent 64-bit model of the kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "host/simhost/error_bound.h"
#include "host/simhost/plot.h"
#include "host/simhost/reference.h"
#include "host/simhost/run_statistics.h"
#include "tests/support/reference64.h"
#include "tests/support/word_format.h"

namespace {

using simhost::RunStatistics;
using simhost::StepSignals;

// Rows and the block's outputs for them.
struct BlockRun {
  explicit BlockRun(int fractionLength) : fl(fractionLength) {}
  int fl;
  std::vector<std::int32_t> d, q, theta, alpha, beta;

  void add(std::int32_t dw, std::int32_t qw, std::int32_t tw) {
    const reference64::AlphaBeta out = reference64::inversePark(dw, qw, tw, fl);
    d.push_back(dw);
    q.push_back(qw);
    theta.push_back(tw);
    alpha.push_back(out.alpha);
    beta.push_back(out.beta);
  }
  // Rows [first, first + n), all of them by default.
  StepSignals step(std::size_t first = 0, std::size_t n = SIZE_MAX) const {
    n = std::min(n, d.size() - first);
    auto part = [&](const std::vector<std::int32_t>& v) { return v.data() + first; };
    return {{part(d), part(q), part(theta)}, {part(alpha), part(beta)}, n, fl};
  }
};

// What the statistics print, and whether they found every error in bound.
std::string reportText(const RunStatistics& s, bool* withinBound) {
  std::FILE* f = std::tmpfile();
  *withinBound = s.report(f);
  std::rewind(f);
  std::string text;
  char buffer[512];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

TEST(SimhostErrorBound, HoldsForTheBlockOverRandomWordsAtEveryFractionLength) {
  std::mt19937_64 rng(13);
  std::uniform_int_distribution<std::int32_t> angle(INT32_MIN, INT32_MAX);
  for (int fl = 1; fl <= 29; ++fl) {
    // The unit range, where the error is a few LSB, and up to the headroom
    // limit less the bound's room: at small fl the error, in LSB, is a fair
    // part of |d| + |q| itself.
    const auto limit = static_cast<std::int32_t>(0.99 * 2147483648.0 / std::sqrt(2.0) /
                                                 (1.0 + 1.5 * std::ldexp(1.0, -fl)));
    std::uniform_int_distribution<std::int32_t> wide(-limit, limit);
    std::uniform_int_distribution<std::int32_t> unit(-(1 << fl), 1 << fl);
    for (int i = 0; i < 4000; ++i) {
      const bool small = i % 2 == 0;
      const std::int32_t d = small ? unit(rng) : wide(rng);
      const std::int32_t q = small ? unit(rng) : wide(rng);
      const std::int32_t theta = i == 1 ? INT32_MIN : angle(rng);
      const reference64::AlphaBeta out = reference64::inversePark(d, q, theta, fl);
      const auto exact = simhost::inversePark<long double>(d, q, theta, fl);
      const simhost::AlphaBetaBound bound = simhost::alphaBetaBound(d, q, theta, fl);
      const long double ea = simhost::errorLsb(out.alpha, exact.alpha, fl);
      const long double eb = simhost::errorLsb(out.beta, exact.beta, fl);
      ASSERT_LT(std::fabs(ea), bound.alpha) << "fl " << fl << " d " << hexWord(d) << " q "
                                            << hexWord(q) << " theta " << hexWord(theta);
      ASSERT_LT(std::fabs(eb), bound.beta) << "fl " << fl << " d " << hexWord(d) << " q "
                                           << hexWord(q) << " theta " << hexWord(theta);
      // d = 1, q = 0: beta is the sine word and alpha the cosine word.
      if (theta == INT32_MIN) continue;
      const reference64::AlphaBeta unitOut = reference64::inversePark(1 << fl, 0, theta, fl);
      const auto unitExact = simhost::inversePark<long double>(1 << fl, 0, theta, fl);
      const long double es = simhost::errorLsb(unitOut.beta, unitExact.beta, fl);
      const long double ec = simhost::errorLsb(unitOut.alpha, unitExact.alpha, fl);
      const simhost::TrigErrorRange sine = simhost::sineErrorRange(fl);
      const simhost::TrigErrorRange cosine = simhost::cosineErrorRange(fl);
      ASSERT_TRUE(es > sine.below && es <= sine.above) << "fl " << fl << " sine error " << es;
      ASSERT_TRUE(ec > cosine.below && ec <= cosine.above) << "fl " << fl << " cosine " << ec;
    }
  }
}

TEST(SimhostErrorBound, AWrapIsAWordFarFromAnExactValueOrAnExactValueOutOfRange) {
  struct Case {
    std::int32_t word;
    long double exactLsb;
    bool wrapped;
  } cases[] = {
      {0, 0.3L, false},
      {INT32_MAX, 2147483646.6L, false},
      {INT32_MIN, -2147483648.0L, false},
      {INT32_MAX, 2147483647.5L, true},  // beyond the largest word
      {INT32_MIN, -2147483648.2L, true},
      {INT32_MIN, 2147483646.9L, true},  // in range, but the word went round the edge
      {-1257966802, 3037000499.97L, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(simhost::isWrapped(c.word, c.exactLsb), c.wrapped)
        << hexWord(c.word) << " for " << double(c.exactLsb);
}

// Below 2^(31-fl)/sqrt(2), with 1% to spare for the block's own error, no
// output wraps at any angle; just above it, alpha or beta does at 1/8 turn.
TEST(SimhostRunStatistics, HeadroomRuleKeepsOutputsFromWrapping) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::int32_t> angle(INT32_MIN, INT32_MAX);
  for (int fl : {8, 16, 24, 29}) {
    const double limit = 2147483648.0 / std::sqrt(2.0);
    const auto inside = static_cast<std::int32_t>(0.99 * limit);
    const auto outside = static_cast<std::int32_t>(1.01 * limit);
    BlockRun run(fl);
    for (int i = 0; i < 500; ++i) {
      run.add(inside, inside, angle(rng));
      run.add(-inside, inside, angle(rng));
    }
    RunStatistics safe(true);
    safe.observe(run.step());
    bool within = false;
    const std::string text = reportText(safe, &within);
    EXPECT_EQ(safe.wrapped(), 0u) << "fl " << fl << "\n" << text;
    EXPECT_TRUE(within) << text;

    BlockRun beyond(fl);
    beyond.add(outside, outside, 1 << (fl - 3));   // beta = sqrt(2) * outside
    beyond.add(outside, -outside, 1 << (fl - 3));  // alpha = sqrt(2) * outside
    RunStatistics over(false);
    over.observe(beyond.step());
    EXPECT_EQ(over.wrapped(), 2u) << "fl " << fl;
  }
}

TEST(SimhostRunStatistics, CountsWrapsAndFindsErrorsBeyondTheBound) {
  BlockRun run(24);
  run.add(127 << 24, 127 << 24, 1 << 21);    // beta = 179.6 does not fit Q24
  run.add(1 << 23, -(1 << 22), 1398101);     // the worked example
  run.add(-(1 << 23), 1 << 22, -(1 << 21));  // an ordinary row
  RunStatistics wraps(false);
  wraps.observe(run.step());
  bool within = false;
  EXPECT_EQ(reportText(wraps, &within),
            "simhost: 1 of 6 outputs wrapped (the first: beta of data row 1): their exact values "
            "lie outside the range of Q24, -2^7 to 2^7; |d| and |q| below 2^7/sqrt(2) = 90.5097 "
            "keep alpha and beta inside it\n");
  EXPECT_TRUE(within);

  RunStatistics check(true);
  check.observe(run.step());
  const std::string good = reportText(check, &within);
  EXPECT_TRUE(within) << good;
  EXPECT_NE(good.find("over 3 rows, in LSB of Q24"), std::string::npos) << good;
  EXPECT_NE(good.find("(1 wrapped outputs left out)"), std::string::npos) << good;
  EXPECT_NE(good.find("every error lies within the block's bound"), std::string::npos) << good;

  // Four LSB off on row 3's alpha: far beyond (|d| + |q|) E + 1 for d = -0.5,
  // q = 0.25; the statistics see it on any step, the second one here.
  BlockRun bad = run;
  bad.alpha[2] += 4;
  RunStatistics twoSteps(true);
  twoSteps.observe(bad.step(0, 2));
  twoSteps.observe(bad.step(2));
  const std::string text = reportText(twoSteps, &within);
  EXPECT_FALSE(within) << text;
  EXPECT_NE(text.find("alpha  "), std::string::npos) << text;
  EXPECT_NE(text.find("simhost: 1 of 6 outputs lie beyond the block's error bound (the first: "
                      "alpha of data row 3, error 3."),
            std::string::npos)
      << text;
}

// Without --check wraps are counted by a quicker route; on random words of
// the whole range, where most rows lie beyond the radius that cannot wrap,
// it finds the wraps the exact one finds, at every fraction length.
TEST(SimhostRunStatistics, TheQuickWrapCountIsTheExactOne) {
  std::mt19937 rng(23);
  std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
  for (int fl : {1, 4, 12, 20, 24, 29}) {
    BlockRun run(fl);
    for (int i = 0; i < 20000; ++i) run.add(any(rng), any(rng), any(rng));
    // Rows at the range's corners, where both outputs wrap or lie at an edge.
    run.add(INT32_MIN, INT32_MIN, 1 << (fl - 1));
    run.add(INT32_MAX, INT32_MIN, fl >= 3 ? 1 << (fl - 3) : 0);  // 1/8 turn where it is a word
    RunStatistics quick(false), exact(true);
    quick.observe(run.step());
    exact.observe(run.step());
    EXPECT_EQ(quick.wrapped(), exact.wrapped()) << "fl " << fl;
    EXPECT_GT(quick.wrapped(), 0u) << "fl " << fl;
    // The same note: count, first row and output.
    bool within = false;
    const std::string quickText = reportText(quick, &within);
    const std::string exactText = reportText(exact, &within);
    EXPECT_EQ(quickText, exactText.substr(0, quickText.size())) << "fl " << fl;
  }
}

// A run cut into parts, each counted from its first row and merged in
// order, reports what the whole run does, to the last printed digit.
TEST(SimhostRunStatistics, PartsMergedInOrderReportAsTheWholeRun) {
  std::mt19937 rng(31);
  std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
  BlockRun run(24);
  for (int i = 0; i < 3000; ++i) run.add(any(rng) / 8, any(rng) / 8, any(rng));
  for (int i = 0; i < 40; ++i) run.add(any(rng), any(rng), any(rng));  // some wrap
  run.alpha[1777] += 900;                                              // beyond the bound
  for (bool check : {false, true}) {
    RunStatistics whole(check);
    whole.observe(run.step());
    RunStatistics merged(check);
    for (std::size_t first :
         {std::size_t{0}, std::size_t{5}, std::size_t{1777}, std::size_t{2001}}) {
      const std::size_t end = first == 2001 ? run.d.size()
                              : first == 0  ? 5
                              : first == 5  ? 1777
                                            : 2001;
      RunStatistics part(check, first);
      part.observe(run.step(first, end - first));
      merged.merge(part);
    }
    bool wholeWithin = false, mergedWithin = false;
    EXPECT_EQ(reportText(merged, &mergedWithin), reportText(whole, &wholeWithin));
    EXPECT_EQ(mergedWithin, wholeWithin);
  }
}

TEST(SimhostEnvelope, KeepsTheSmallestAndLargestValuePerBinInBoundedBins) {
  for (std::size_t positions :
       {std::size_t{5}, std::size_t{8}, std::size_t{9}, std::size_t{1000}}) {
    SCOPED_TRACE(positions);
    simhost::Envelope e(2, 8);
    for (std::size_t i = 0; i < positions; ++i) {
      // Series 1 has a value at every third position only.
      const double values[] = {double(i), i % 3 == 0 ? -double(i) : NAN};
      e.add(values);
    }
    ASSERT_LE(e.bins(), 8u);
    ASSERT_GE(e.bins() * e.binWidth(), positions);
    ASSERT_LT((e.bins() - 1) * e.binWidth(), positions);
    for (std::size_t b = 0; b < e.bins(); ++b) {
      const std::size_t first = b * e.binWidth();
      const std::size_t last = std::min<std::size_t>(first + e.binWidth(), positions) - 1;
      EXPECT_EQ(e.min(b, 0), double(first));
      EXPECT_EQ(e.max(b, 0), double(last));
      EXPECT_EQ(e.centre(b), 0.5 * double(first + last));
      const std::size_t firstThird = (first + 2) / 3 * 3;
      if (firstThird > last) {
        EXPECT_TRUE(std::isnan(e.max(b, 1))) << "bin " << b;
      } else {
        EXPECT_EQ(e.max(b, 1), -double(firstThird)) << "bin " << b;
        EXPECT_EQ(e.min(b, 1), -double(last / 3 * 3)) << "bin " << b;
      }
    }
  }
}

}  // namespace
