#include "host/simhost/run_statistics.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/simhost/error_bound.h"
#include "host/simhost/inverse_park_step.h"
#include "host/simhost/reference.h"

namespace simhost {
namespace {

// The largest error is chosen by its magnitude rounded to 2^-20 LSB (about
// 10^-6), and among equal ones the first row: the long-double reference is
// off by far less, but the last bits of its sine and cosine differ between
// systems' math libraries, and the row named must not. A rounded magnitude is
// a plain number, so the choice is the same however the rows are cut into
// parts: in one pass, and in the merge of the parts of a --jobs run.
constexpr int kTieBits = 20;

std::int64_t roundedMagnitude(long double magnitude) noexcept {
  return std::llround(std::ldexp(magnitude, kTieBits));
}

// Whether the double reference (off by far less than 10^-6 LSB) decides
// isWrapped as the long-double one does: nothing lies within 1 LSB of an edge.

bool farFromEdges(std::int32_t word, double exactLsb) {
  constexpr double kEdge = 2147483648.0;
  const double distance = std::fabs(double(word) - exactLsb);
  return std::fabs(std::fabs(exactLsb) - kEdge) > 1.0 && std::fabs(exactLsb - kEdge + 1) > 1.0 &&
         std::fabs(distance - kEdge) > 1.0;
}

// Which outputs wrapped, told without their exact values: a rotation keeps
// d^2 + q^2, so the words with 2^32 added or taken where an output wrapped
// must keep it too. With both words 2^24 from the range's ends, the sums of
// squares of the nine ways to undo wraps lie more than 2^57 apart, while the
// block's own error, at most (|d| + |q|) 2^-fl 3.1 + 2 LSB (error_bound.h),
// moves the sum by far less where that error is below 2^20 LSB. Returns the
// wrapped outputs (1: alpha, 2: beta, 3: both, 0: none), or -1 where the
// sums cannot tell.
int wrapsByNorm(std::int32_t d, std::int32_t q, std::int32_t alpha, std::int32_t beta, int fl) {
  constexpr double kEdge = 2147483648.0;
  constexpr double kEdgeMargin = 16777216.0;
  constexpr double kWrap = 4294967296.0;
  const double a = alpha, b = beta;
  if (std::fabs(a) >= kEdge - kEdgeMargin || std::fabs(b) >= kEdge - kEdgeMargin) return -1;
  const double e =
      (std::fabs(double(d)) + std::fabs(double(q))) * 3.1 * powerOfTwo<double>(-fl) + 2.0;
  if (e > 1048576.0) return -1;
  const double norm = double(d) * double(d) + double(q) * double(q);
  int found = -1;
  for (int ka = -1; ka <= 1; ++ka) {
    for (int kb = -1; kb <= 1; ++kb) {
      const double x = a + ka * kWrap, y = b + kb * kWrap;
      // (x + e)^2 - x^2 for each output, and the rounding of sums near 2^65.
      const double tolerance = 2.0 * e * (std::fabs(x) + std::fabs(y)) + 6.0 * e * e + 1048576.0;
      if (std::fabs(x * x + y * y - norm) > tolerance) continue;
      if (found >= 0) return -1;
      found = (ka != 0 ? 1 : 0) | (kb != 0 ? 2 : 0);
    }
  }
  return found;
}
}  // namespace

void ExactSum::add128(std::uint64_t lo, std::int64_t hi) noexcept {
  const std::uint64_t before = lo_;
  lo_ += lo;
  // Wrapping through unsigned words: the 128-bit sum modulo 2^128.
  hi_ = static_cast<std::int64_t>(static_cast<std::uint64_t>(hi_) + static_cast<std::uint64_t>(hi) +
                                  (lo_ < before ? 1u : 0u));
}

void ExactSum::add(long double term) noexcept {
  const std::int64_t units = std::llround(std::ldexp(term, 30));
  add128(static_cast<std::uint64_t>(units), units < 0 ? -1 : 0);
}

void ExactSum::add(const ExactSum& other) noexcept {
  add128(other.lo_, other.hi_);
}

long double ExactSum::value() const noexcept {
  return std::ldexp(static_cast<long double>(hi_), 64 - 30) +
         std::ldexp(static_cast<long double>(lo_), -30);
}

void RunStatistics::merge(const RunStatistics& later) {
  if (fl_ == 0) {
    fl_ = later.fl_;
    wrapFreeRadiusSquared_ = later.wrapFreeRadiusSquared_;
  }
  rows_ = later.rows_;
  if (wrapped_ == 0 && later.wrapped_ > 0) {
    firstWrappedRow_ = later.firstWrappedRow_;
    firstWrappedOutput_ = later.firstWrappedOutput_;
  }
  wrapped_ += later.wrapped_;
  if (beyondBound_ == 0 && later.beyondBound_ > 0) {
    firstBeyondRow_ = later.firstBeyondRow_;
    firstBeyondOutput_ = later.firstBeyondOutput_;
    firstBeyondError_ = later.firstBeyondError_;
    firstBeyondBound_ = later.firstBeyondBound_;
  }
  beyondBound_ += later.beyondBound_;
  for (auto [mine, theirs] : {std::pair{&alpha_, &later.alpha_}, std::pair{&beta_, &later.beta_}}) {
    // The first row of the largest error, as one pass over the rows finds it.
    if (theirs->counted > 0 && (mine->counted == 0 || theirs->worstRounded > mine->worstRounded)) {
      mine->worst = theirs->worst;
      mine->worstRounded = theirs->worstRounded;
      mine->worstRow = theirs->worstRow;
    }
    mine->sum.add(theirs->sum);
    mine->counted += theirs->counted;
    mine->worstOfBound = std::max(mine->worstOfBound, theirs->worstOfBound);
  }
}

void RunStatistics::countWrap(const Output& out, std::uint64_t row) {
  if (wrapped_++ == 0) {
    firstWrappedRow_ = row;
    firstWrappedOutput_ = out.name;
  }
}

void RunStatistics::add(Output& out, std::int32_t word, long double exact, double bound,
                        std::uint64_t row, int fl) {
  const long double exactLsb = exact * powerOfTwo<long double>(fl);
  if (isWrapped(word, exactLsb)) {
    countWrap(out, row);
    return;
  }
  if (!check_) return;
  const long double error = static_cast<long double>(word) - exactLsb;
  const long double magnitude = std::fabs(error);
  out.sum.add(error);
  ++out.counted;
  const std::int64_t rounded = roundedMagnitude(magnitude);
  if (rounded > out.worstRounded || out.worstRow == 0) {
    out.worst = magnitude;
    out.worstRounded = rounded;
    out.worstRow = row;
  }
  const double ofBound = double(magnitude) / bound;
  if (ofBound > out.worstOfBound) out.worstOfBound = ofBound;
  if (magnitude >= bound && beyondBound_++ == 0) {
    firstBeyondRow_ = row;
    firstBeyondOutput_ = out.name;
    firstBeyondError_ = double(error);
    firstBeyondBound_ = bound;
  }
}

void RunStatistics::observe(const StepSignals& signals) {
  const InverseParkStep step = byRole(signals);
  if (step.fl != fl_) {
    fl_ = step.fl;
    const double radius = wrapFreeRadius(fl_);
    wrapFreeRadiusSquared_ = radius * radius;
  }
  if (!check_) {
    // Most steps lie inside the radius where nothing can wrap: one pass with
    // no branch finds whether any row needs a closer look.
    bool beyond = false;
    for (std::size_t i = 0; i < step.d.size(); ++i)
      beyond |= double(step.d[i]) * double(step.d[i]) + double(step.q[i]) * double(step.q[i]) >=
                wrapFreeRadiusSquared_;
    if (!beyond) {
      rows_ += step.d.size();
      return;
    }
  }
  for (std::size_t i = 0; i < step.d.size(); ++i) {
    const std::uint64_t row = ++rows_;
    const std::int32_t d = step.d[i], q = step.q[i], theta = step.theta[i];
    // Without --check only outputs that might wrap need the exact values, and
    // the faster double ones serve unless an output lies near an edge.
    if (!check_) {
      if (double(d) * double(d) + double(q) * double(q) < wrapFreeRadiusSquared_) continue;
      if (const int wraps = wrapsByNorm(d, q, step.alpha[i], step.beta[i], fl_); wraps >= 0) {
        if ((wraps & 1) != 0) countWrap(alpha_, row);
        if ((wraps & 2) != 0) countWrap(beta_, row);
        continue;
      }
      const auto near = inversePark<double>(d, q, theta, fl_);
      if (farFromEdges(step.alpha[i], near.alpha * powerOfTwo<double>(fl_)) &&
          farFromEdges(step.beta[i], near.beta * powerOfTwo<double>(fl_))) {
        add(alpha_, step.alpha[i], near.alpha, 0.0, row, fl_);
        add(beta_, step.beta[i], near.beta, 0.0, row, fl_);
        continue;
      }
    }
    const auto exact = inversePark<long double>(d, q, theta, fl_);
    const AlphaBetaBound bound = alphaBetaBound(d, q, theta, fl_);
    add(alpha_, step.alpha[i], exact.alpha, bound.alpha, row, fl_);
    add(beta_, step.beta[i], exact.beta, bound.beta, row, fl_);
  }
}

bool RunStatistics::writeJson(JsonWriter& json) const {
  json.key("wrapped").beginObject().key("count").value(wrapped_).key("first");
  if (wrapped_ > 0) {
    json.beginObject().key("output").value(firstWrappedOutput_).key("row").value(firstWrappedRow_);
    json.endObject();
  } else {
    json.null();
  }
  json.endObject();
  json.key("check");
  if (!check_) {
    json.null();
    return true;
  }
  json.beginObject();
  for (const Output* o : {&alpha_, &beta_}) {
    json.key(o->name);
    if (o->counted == 0) {
      json.null();
      continue;
    }
    json.beginObject();
    json.key("largest").value(double(o->worst)).key("atRow").value(o->worstRow);
    json.key("mean").value(double(o->sum.value() / static_cast<long double>(o->counted)));
    json.key("ofBound").value(o->worstOfBound).key("counted").value(o->counted);
    json.endObject();
  }
  json.key("beyondBound").value(beyondBound_).key("firstBeyondBound");
  if (beyondBound_ > 0) {
    json.beginObject().key("output").value(firstBeyondOutput_).key("row").value(firstBeyondRow_);
    json.key("error").value(firstBeyondError_).key("bound").value(firstBeyondBound_).endObject();
  } else {
    json.null();
  }
  json.key("withinBound").value(beyondBound_ == 0);
  json.endObject();
  return beyondBound_ == 0;
}

bool RunStatistics::report(std::FILE* out) const {
  if (wrapped_ > 0) {
    std::fprintf(out,
                 "simhost: %llu of %llu outputs wrapped (the first: %s of data row %llu): their "
                 "exact values lie outside the range of Q%d, -2^%d to 2^%d; |d| and |q| below "
                 "2^%d/sqrt(2) = %.6g keep alpha and beta inside it\n",
                 static_cast<unsigned long long>(wrapped_),
                 static_cast<unsigned long long>(2 * rows_), firstWrappedOutput_,
                 static_cast<unsigned long long>(firstWrappedRow_), fl_, 31 - fl_, 31 - fl_,
                 31 - fl_, std::ldexp(1.0, 31 - fl_) / std::sqrt(2.0));
  }
  if (!check_) return true;
  if (rows_ == 0) {
    std::fprintf(out, "simhost: check against long-double math: the input has no rows\n");
    return true;
  }
  std::fprintf(out, "simhost: check against long-double math over %llu rows, in LSB of Q%d:\n",
               static_cast<unsigned long long>(rows_), fl_);
  std::fprintf(out, "  %-6s %10s %12s %10s %9s\n", "", "largest", "at data row", "mean",
               "of bound");
  for (const Output* o : {&alpha_, &beta_}) {
    if (o->counted == 0) {
      std::fprintf(out, "  %-6s %10s\n", o->name, "-");
      continue;
    }
    std::fprintf(out, "  %-6s %10.3f %12llu %10.3f %8.1f%%\n", o->name, double(o->worst),
                 static_cast<unsigned long long>(o->worstRow),
                 double(o->sum.value() / static_cast<long double>(o->counted)),
                 100.0 * o->worstOfBound);
  }
  if (wrapped_ > 0)
    std::fprintf(out, "  (%llu wrapped outputs left out)\n",
                 static_cast<unsigned long long>(wrapped_));
  if (beyondBound_ > 0) {
    std::fprintf(out,
                 "simhost: %llu of %llu outputs lie beyond the block's error bound (the first: %s "
                 "of data row %llu, error %.3f LSB, bound %.3f LSB)\n",
                 static_cast<unsigned long long>(beyondBound_),
                 static_cast<unsigned long long>(2 * rows_), firstBeyondOutput_,
                 static_cast<unsigned long long>(firstBeyondRow_), firstBeyondError_,
                 firstBeyondBound_);
    return false;
  }
  std::fprintf(out, "  every error lies within the block's bound\n");
  return true;
}

}  // namespace simhost
