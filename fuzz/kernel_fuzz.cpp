// The kernel against a plain 64-bit formulation of the same arithmetic: every
// primitive, sine and cosine, and the inverse Park loop on every path this
// processor runs must agree bit for bit; sine, cosine, alpha and beta must also
// lie within the error bound of the arithmetic against long-double math.
// The input is read as records of two words and one control byte; the tail
// after the records feeds the loop (path, fraction length, then d, q and theta).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "kernel/fastpath/inverse_park_paths.h"
#include "kernel/inverse_park.h"
#include "kernel/q_arith.h"
#include "kernel/sin_table.h"
#include "kernel/trig.h"
#include "tests/support/accuracy_bound.h"
#include "tests/support/reference64.h"

using namespace bqx;

namespace {

std::int64_t pairValue(const Int64Pair& p) {
  return static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.high)) << 32) | p.low);
}

// ---- checks ------------------------------------------------------------------

[[noreturn]] void mismatch(const char* what, std::int32_t a, std::int32_t b, int n,
                           std::int64_t got, std::int64_t want) {
  std::fprintf(stderr,
               "%s(a=0x%08X %d, b=0x%08X %d, n=%d): got 0x%016llX (%lld), want 0x%016llX (%lld)\n",
               what, static_cast<unsigned>(a), a, static_cast<unsigned>(b), b, n,
               static_cast<unsigned long long>(got), static_cast<long long>(got),
               static_cast<unsigned long long>(want), static_cast<long long>(want));
  std::abort();
}
void expect(const char* what, std::int32_t a, std::int32_t b, int n, std::int64_t got,
            std::int64_t want) {
  if (got != want) mismatch(what, a, b, n, got, want);
}

// got must lie within `bound` LSB of the exact value.
void expectWithin(const char* what, std::int32_t a, std::int32_t b, int n, std::int32_t got,
                  long double exact, accuracy::Interval bound) {
  const long double e = accuracy::wordError(got, exact);
  if (bound.holds(e)) return;
  std::fprintf(stderr,
               "%s(a=0x%08X %d, b=0x%08X %d, n=%d): got 0x%08X (%d), exact %.6Lf: error %.6Lf "
               "LSB outside [%.6Lf, %.6Lf]\n",
               what, static_cast<unsigned>(a), a, static_cast<unsigned>(b), b, n,
               static_cast<unsigned>(got), got, exact, e, bound.lo, bound.hi);
  std::abort();
}

void checkPrimitives(std::int32_t a, std::int32_t b, std::uint8_t control) {
  expect("qMulHigh", a, b, 0, qMulHigh(a, b), reference64::mulHigh(a, b));
  const auto ua = static_cast<std::uint32_t>(a);
  const auto ub = static_cast<std::uint32_t>(b);
  expect("uMulHigh", a, b, 0, uMulHigh(ua, ub), reference64::uMulHigh(ua, ub));
  expect("qMulLow", a, b, 0, qMulLow(a, b), reference64::mulLow(a, b));
  const int q = control % 33;
  expect("qMul", a, b, q, qMul(a, b, q), reference64::mul(a, b, q));
  const std::int16_t count = static_cast<std::int16_t>(control % 64);
  const std::int64_t value = pairValue(Int64Pair{a, ub});
  Int64Pair left{a, ub};
  shl64(left, count);
  expect("shl64", a, b, count, pairValue(left),
         static_cast<std::int64_t>(static_cast<std::uint64_t>(value) << count));
  Int64Pair right{a, ub};
  sar64(right, count);
  expect("sar64", a, b, count, pairValue(right), value >> count);
  const std::int32_t abs = satAbs32(a);
  expect("satAbs32", a, 0, 0, abs, a == INT32_MIN ? INT32_MAX : std::llabs(a));
}

void checkTrig(std::int32_t x, std::uint8_t control) {
  const int q = control % 31;
  const std::int32_t s = qSin(x, q);
  const std::int32_t c = qCos(x, q);
  expect("qSin", x, 0, q, s, reference64::sin(x, q));
  expect("qCos", x, 0, q, c, reference64::cos(x, q));
  const SinCos both = qSinCos(x, q);
  expect("qSinCos.sin", x, 0, q, both.sin, s);
  expect("qSinCos.cos", x, 0, q, both.cos, c);
  const std::int64_t one = std::int64_t{1} << q;
  if (std::llabs(s) > one || std::llabs(c) > one) mismatch("trig range", x, 0, q, s, c);
  const accuracy::Exact exact = accuracy::exactSinCos(x, q);
  const accuracy::Interval bound = accuracy::trigError(q);
  expectWithin("qSin", x, 0, q, s, exact.sin, bound);
  expectWithin("qCos", x, 0, q, c, exact.cos, bound);
}

// The paths of the loop this build and processor run.
std::vector<InverseParkPath> runnablePaths() {
  std::vector<InverseParkPath> paths;
  for (const InverseParkPathRow& row : inverseParkPaths())
    if (row.available()) paths.push_back(row.path);
  return paths;
}
const std::vector<InverseParkPath>& paths() {
  static const std::vector<InverseParkPath> runnable = runnablePaths();
  return runnable;
}

// alpha over d and beta over q, each output beginning k elements above its
// input (k from 1 to count - 1; `above` false: below it), in one array per
// pair with a guard word at each end: the path must leave both arrays as the
// one-element-at-a-time 32-bit loop does, which above reads what it wrote.
void checkShiftedOverlap(InverseParkPath path, const std::vector<std::int32_t>& d,
                         const std::vector<std::int32_t>& q, const std::vector<std::int32_t>& theta,
                         std::int32_t k, bool above, int fl) {
  constexpr std::int32_t kGuard = 0x5A5A5A5A;
  const auto count = static_cast<std::int32_t>(d.size());
  const std::size_t inAt = above ? 1 : static_cast<std::size_t>(1 + k);
  const std::size_t outAt = above ? static_cast<std::size_t>(1 + k) : 1;
  std::vector<std::int32_t> dAlpha(d.size() + static_cast<std::size_t>(k) + 2, kGuard);
  std::vector<std::int32_t> qBeta(dAlpha.size(), kGuard);
  std::copy(d.begin(), d.end(), dAlpha.begin() + static_cast<std::ptrdiff_t>(inAt));
  std::copy(q.begin(), q.end(), qBeta.begin() + static_cast<std::ptrdiff_t>(inAt));
  std::vector<std::int32_t> wantDAlpha = dAlpha, wantQBeta = qBeta;
  inverseParkScalar(wantDAlpha.data() + inAt, wantQBeta.data() + inAt, theta.data(),
                    wantDAlpha.data() + outAt, wantQBeta.data() + outAt, count, fl);
  inverseParkLoopOn(path, dAlpha.data() + inAt, qBeta.data() + inAt, theta.data(),
                    dAlpha.data() + outAt, qBeta.data() + outAt, count, fl);
  for (std::size_t i = 0; i < dAlpha.size(); ++i) {
    expect(above ? "alpha over d, above" : "alpha over d, below", k, static_cast<std::int32_t>(i),
           fl, dAlpha[i], wantDAlpha[i]);
    expect(above ? "beta over q, above" : "beta over q, below", k, static_cast<std::int32_t>(i), fl,
           qBeta[i], wantQBeta[i]);
  }
}

// The loop over arrays cut from the input, on the path the first byte picks,
// with guard words on both sides of every output array; with the control
// byte's top bit the outputs share the storage of d and q, as a host may
// arrange; with the next bit instead each output begins some elements above
// or below its input.
void checkLoop(FuzzInput& in) {
  const InverseParkPath path = paths()[in.byte() % paths().size()];
  const std::uint8_t control = in.byte();
  const int fl = control % 31;
  const bool inPlace = (control & 0x80) != 0;
  const std::int32_t count = static_cast<std::int32_t>(in.remaining() / 12);
  std::vector<std::int32_t> d(static_cast<std::size_t>(count));
  std::vector<std::int32_t> q(d.size());
  std::vector<std::int32_t> theta(d.size());
  for (std::size_t i = 0; i < d.size(); ++i) {
    d[i] = in.word();
    q[i] = in.word();
    theta[i] = in.word();
  }
  if (!inPlace && (control & 0x40) != 0 && count > 1) {
    const auto k = static_cast<std::int32_t>(1 + static_cast<std::uint32_t>(theta[0]) % 0x10000u %
                                                     static_cast<std::uint32_t>(count - 1));
    checkShiftedOverlap(path, d, q, theta, k, (control & 0x20) != 0, fl);
    return;
  }
  constexpr std::int32_t kGuard = 0x5A5A5A5A;
  std::vector<std::int32_t> alpha(d.size() + 2, kGuard);
  std::vector<std::int32_t> beta(d.size() + 2, kGuard);
  if (inPlace) {
    std::copy(d.begin(), d.end(), alpha.begin() + 1);
    std::copy(q.begin(), q.end(), beta.begin() + 1);
    inverseParkLoopOn(path, alpha.data() + 1, beta.data() + 1, theta.data(), alpha.data() + 1,
                      beta.data() + 1, count, fl);
  } else {
    inverseParkLoopOn(path, d.data(), q.data(), theta.data(), alpha.data() + 1, beta.data() + 1,
                      count, fl);
  }
  if (alpha.front() != kGuard || alpha.back() != kGuard || beta.front() != kGuard ||
      beta.back() != kGuard)
    mismatch("loop guard words", count, fl, 0, alpha.front(), alpha.back());
  for (std::size_t i = 0; i < d.size(); ++i) {
    const reference64::AlphaBeta want = reference64::inversePark(d[i], q[i], theta[i], fl);
    expect("alpha", d[i], q[i], fl, alpha[i + 1], want.alpha);
    expect("beta", d[i], q[i], fl, beta[i + 1], want.beta);
    const accuracy::ExactAlphaBeta exact = accuracy::exactAlphaBeta(d[i], q[i], theta[i], fl);
    expectWithin("alpha bound", d[i], q[i], fl, alpha[i + 1], exact.alpha,
                 accuracy::alphaError(d[i], q[i], fl));
    expectWithin("beta bound", d[i], q[i], fl, beta[i + 1], exact.beta,
                 accuracy::betaError(d[i], q[i], fl));
  }
}

// The table itself, entry by entry, from long-double math.
void checkTable() {
  for (int i = 0; i < 640; ++i) {
    const long double exact =
        std::sin(6.283185307179586476925286766559005768L * i / 512.0L) * 1073741824.0L;
    const auto want = static_cast<std::int64_t>(std::llround(exact));
    expect("kSinTableQ30", i, 0, 0, kSinTableQ30[i], want);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  checkTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::size_t records = in.byte() % 16;
  for (std::size_t r = 0; r < records && in.remaining() >= 9; ++r) {
    const std::int32_t a = in.word();
    const std::int32_t b = in.word();
    const std::uint8_t control = in.byte();
    checkPrimitives(a, b, control);
    checkTrig(a, control);
    checkTrig(b, static_cast<std::uint8_t>(control >> 3));
  }
  checkLoop(in);
  return 0;
}
