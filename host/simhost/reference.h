// Floating-point references for the block's results: the exact transform of
// the Q words it was given, in double and in long double precision.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace simhost {

// 2^e, exact, for |e| below 1000: the scale between a Q word and its value,
// without a call into the math library for every row.
template <typename Real>
Real powerOfTwo(int e) noexcept {
  return static_cast<Real>(std::bit_cast<double>(static_cast<std::uint64_t>(1023 + e) << 52));
}

template <typename Real>
struct AlphaBeta {
  Real alpha;
  Real beta;
};

// The angle word as radians, reduced to one revolution first in integers so
// that no precision is lost on large words.
template <typename Real>
Real angleRadians(std::int32_t theta, int fl) {
  const std::int64_t revolution = std::int64_t{1} << fl;
  const std::int64_t reduced = ((std::int64_t{theta} % revolution) + revolution) % revolution;
  return Real(2) * std::numbers::pi_v<Real> * (Real(reduced) * powerOfTwo<Real>(-fl));
}

// alpha = d c - q s, beta = q c + d s for d and q read as Q(fl) words and the
// sine s and cosine c of the angle; results as real values.
template <typename Real>
AlphaBeta<Real> rotate(std::int32_t d, std::int32_t q, Real s, Real c, int fl) {
  const Real dr = Real(d) * powerOfTwo<Real>(-fl);
  const Real qr = Real(q) * powerOfTwo<Real>(-fl);
  return {dr * c - qr * s, qr * c + dr * s};
}

// alpha = d cos(theta) - q sin(theta), beta = q cos(theta) + d sin(theta), for
// d, q and theta (revolutions) read as Q(fl) words; results as real values.
template <typename Real>
AlphaBeta<Real> inversePark(std::int32_t d, std::int32_t q, std::int32_t theta, int fl) {
  const Real a = angleRadians<Real>(theta, fl);
  return rotate(d, q, std::sin(a), std::cos(a), fl);
}

// The same transform over n values as a floating-point block computes it: std::sin and
// std::cos of 2*pi*theta as it stands, in Real throughout (what the block's timings are set
// against).
template <typename Real>
void inverseParkValues(const Real* d, const Real* q, const Real* theta, Real* alpha, Real* beta,
                       std::size_t n) {
  constexpr Real kTwoPi = 2 * std::numbers::pi_v<Real>;
  for (std::size_t i = 0; i < n; ++i) {
    const Real angle = kTwoPi * theta[i];
    const Real s = std::sin(angle);
    const Real c = std::cos(angle);
    alpha[i] = d[i] * c - q[i] * s;
    beta[i] = q[i] * c + d[i] * s;
  }
}

// The difference of a word from a real value, in units of the word's last bit.
template <typename Real>
Real errorLsb(std::int32_t word, Real exact, int fl) {
  return Real(word) - std::ldexp(exact, fl);
}

}  // namespace simhost
