#include "host/simhost/run_statistics.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/simhost/error_bound.h"
#include "host/simhost/errors.h"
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
  checkedRows_ += later.checkedRows_;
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
                        std::uint64_t row, int fl, bool check) {
  const long double exactLsb = exact * powerOfTwo<long double>(fl);
  if (isWrapped(word, exactLsb)) {
    countWrap(out, row);
    return;
  }
  if (!check) return;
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
  if (!check_ || !places_.time.windowed()) {
    observeRows(step, check_);
    return;
  }
  // Step by step: the window's are checked, the others only counted where
  // they wrapped.
  const std::size_t width = static_cast<std::size_t>(places_.width);
  for (std::size_t first = 0; first + width <= step.d.size(); first += width) {
    const auto part = [&](std::span<const std::int32_t> s) { return s.subspan(first, width); };
    observeRows(
        {part(step.d), part(step.q), part(step.theta), part(step.alpha), part(step.beta), step.fl},
        places_.time.contains(rows_ / places_.width));
  }
}

void RunStatistics::observeRows(const InverseParkStep& step, bool check) {
  if (check) checkedRows_ += step.d.size();
  if (!check) {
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
    if (!check) {
      if (double(d) * double(d) + double(q) * double(q) < wrapFreeRadiusSquared_) continue;
      if (const int wraps = wrapsByNorm(d, q, step.alpha[i], step.beta[i], fl_); wraps >= 0) {
        if ((wraps & 1) != 0) countWrap(alpha_, row);
        if ((wraps & 2) != 0) countWrap(beta_, row);
        continue;
      }
      const auto near = inversePark<double>(d, q, theta, fl_);
      if (farFromEdges(step.alpha[i], near.alpha * powerOfTwo<double>(fl_)) &&
          farFromEdges(step.beta[i], near.beta * powerOfTwo<double>(fl_))) {
        add(alpha_, step.alpha[i], near.alpha, 0.0, row, fl_, false);
        add(beta_, step.beta[i], near.beta, 0.0, row, fl_, false);
        continue;
      }
    }
    const auto exact = inversePark<long double>(d, q, theta, fl_);
    const AlphaBetaBound bound = alphaBetaBound(d, q, theta, fl_);
    add(alpha_, step.alpha[i], exact.alpha, bound.alpha, row, fl_, check);
    add(beta_, step.beta[i], exact.beta, bound.beta, row, fl_, check);
  }
}

void RunStatistics::writePlace(JsonWriter& json, std::uint64_t row) const {
  const std::uint64_t step = (row - 1) / places_.width;
  json.key("row").value(row).key("step").value(step);
  json.key("element").value((row - 1) % places_.width);
  json.key("time");
  if (places_.time.hasRate()) {
    json.value(places_.time.seconds(step));
  } else {
    json.null();
  }
}

std::string RunStatistics::emptyWindow() const {
  const std::uint64_t steps = rows_ / places_.width;
  return "--steps " + places_.time.windowText() + ": the input has only " + std::to_string(steps) +
         " time step" + (steps == 1 ? "" : "s") + ", so the window holds none to check";
}

bool RunStatistics::writeJson(JsonWriter& json) const {
  json.key("wrapped").beginObject().key("count").value(wrapped_).key("first");
  if (wrapped_ > 0) {
    json.beginObject().key("output").value(firstWrappedOutput_);
    writePlace(json, firstWrappedRow_);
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
  if (rows_ > 0 && checkedRows_ == 0) throw InputError(emptyWindow());
  json.beginObject();
  json.key("rows").value(checkedRows_);
  for (const Output* o : {&alpha_, &beta_}) {
    json.key(o->name);
    if (o->counted == 0) {
      json.null();
      continue;
    }
    const std::uint64_t step = (o->worstRow - 1) / places_.width;
    json.beginObject();
    json.key("largest").value(double(o->worst)).key("atRow").value(o->worstRow);
    json.key("atStep").value(step).key("atElement").value((o->worstRow - 1) % places_.width);
    json.key("atTime");
    if (places_.time.hasRate()) {
      json.value(places_.time.seconds(step));
    } else {
      json.null();
    }
    json.key("mean").value(double(o->sum.value() / static_cast<long double>(o->counted)));
    json.key("ofBound").value(o->worstOfBound).key("counted").value(o->counted);
    json.endObject();
  }
  json.key("beyondBound").value(beyondBound_).key("firstBeyondBound");
  if (beyondBound_ > 0) {
    json.beginObject().key("output").value(firstBeyondOutput_);
    writePlace(json, firstBeyondRow_);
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
                 "simhost: %llu of %llu outputs wrapped (the first: %s of %s): their exact values "
                 "lie outside the range of Q%d, -2^%d to 2^%d; |d| and |q| below 2^%d/sqrt(2) = "
                 "%.6g keep alpha and beta inside it\n",
                 static_cast<unsigned long long>(wrapped_),
                 static_cast<unsigned long long>(2 * rows_), firstWrappedOutput_,
                 places_.text(firstWrappedRow_).c_str(), fl_, 31 - fl_, 31 - fl_, 31 - fl_,
                 std::ldexp(1.0, 31 - fl_) / std::sqrt(2.0));
  }
  if (!check_) return true;
  const TimeAxis& time = places_.time;
  if (rows_ == 0) {
    std::fprintf(out, "simhost: check against long-double math: the input has no rows\n");
    return true;
  }
  if (checkedRows_ == 0) throw InputError(emptyWindow());
  const std::uint64_t steps = checkedRows_ / places_.width;
  std::string over = std::to_string(steps) + " time step" + (steps == 1 ? "" : "s");
  if (places_.width > 1) over += " of width " + std::to_string(places_.width);
  if (time.windowed()) {
    const std::uint64_t first = time.first, last = time.first + steps - 1;
    if (first == last) {
      over += " (step " + std::to_string(first);
      if (time.hasRate()) over += ", " + secondsText(time.seconds(first)) + " s";
    } else {
      over += " (steps " + std::to_string(first) + " to " + std::to_string(last);
      if (time.hasRate())
        over += ", " + secondsText(time.seconds(first)) + " s to " +
                secondsText(time.seconds(last)) + " s";
    }
    over += ")";
  }
  std::fprintf(out, "simhost: check against long-double math over %s, in LSB of Q%d:\n",
               over.c_str(), fl_);
  // The place of each largest error: its step, its element at a width
  // above 1, and its time with a rate.
  const bool elements = places_.width > 1, times = time.hasRate();
  std::fprintf(out, "  %-6s %10s %10s", "", "largest", "at step");
  if (elements) std::fprintf(out, " %8s", "element");
  if (times) std::fprintf(out, " %12s", "at time/s");
  std::fprintf(out, " %10s %9s\n", "mean", "of bound");
  for (const Output* o : {&alpha_, &beta_}) {
    if (o->counted == 0) {
      std::fprintf(out, "  %-6s %10s\n", o->name, "-");
      continue;
    }
    const std::uint64_t step = (o->worstRow - 1) / places_.width;
    std::fprintf(out, "  %-6s %10.3f %10llu", o->name, double(o->worst),
                 static_cast<unsigned long long>(step));
    if (elements)
      std::fprintf(out, " %8llu",
                   static_cast<unsigned long long>((o->worstRow - 1) % places_.width));
    if (times) std::fprintf(out, " %12s", secondsText(time.seconds(step)).c_str());
    std::fprintf(out, " %10.3f %8.1f%%\n",
                 double(o->sum.value() / static_cast<long double>(o->counted)),
                 100.0 * o->worstOfBound);
  }
  if (wrapped_ > 0)
    std::fprintf(out, "  (%llu wrapped outputs left out)\n",
                 static_cast<unsigned long long>(wrapped_));
  if (beyondBound_ > 0) {
    std::fprintf(out,
                 "simhost: %llu of %llu outputs lie beyond the block's error bound (the first: %s "
                 "of %s, error %.3f LSB, bound %.3f LSB)\n",
                 static_cast<unsigned long long>(beyondBound_),
                 static_cast<unsigned long long>(2 * checkedRows_), firstBeyondOutput_,
                 places_.text(firstBeyondRow_).c_str(), firstBeyondError_, firstBeyondBound_);
    return false;
  }
  std::fprintf(out, "  every error lies within the block's bound\n");
  return true;
}

}  // namespace simhost
