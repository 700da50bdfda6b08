// How far the kernel's sine, cosine, alpha and beta may lie from the exact values, derived from
// the arithmetic's own steps (table rounding, residual angle, third-order correction and every
// truncation), and the exact values in long double. The bound is independent of the words any
// implementation produces: a result outside it is wrong whatever a second formulation says.
// Errors are in LSB of Q(fl), kernel word minus exact value, taken modulo 2^32 (the outputs wrap).
#pragma once

#include <cmath>
#include <cstdint>

#include "kernel/sin_table.h"

namespace accuracy {

using bqx::kOneSixthQ16;
using bqx::kPiQ24;
using bqx::kSinTableQ30;

// A closed range of errors in LSB.
struct Interval {
  long double lo, hi;
  bool holds(long double e) const { return e >= lo && e <= hi; }
};

constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;
constexpr long double kTwo32 = 4294967296.0L;

// The largest error of the Q30 sine or cosine before the final shift, in units of 2^-30, as the
// sum of what each step can contribute (D is the residual angle in radians, D < pi/256):
//   residual: floor(fraction * kPiQ24 / 2^32) is off pi*2^24 by at most 1/2 and truncates, so D
//     is within 1.5 * 2^-32 rad, and the sine's slope is at most 1: 1.5/4 unit;
//   table: s0 and c0 are rounded to nearest; s0 enters with weight at most 1, c0 with weight D;
//   third order: the Taylor remainder is at most D^4/24;
//   D*c0/6: the high product truncates (1 unit), the shift by 16 drops up to 2^16 units of it
//     and 1/6 is kOneSixthQ16/2^16 (off by up to 2^-16 per unit); the whole enters with D^2;
//   the two nested high products truncate: 1 unit times D for the inner, 1 unit for the outer;
//   -s0/2 truncates by at most 1/2, with weight D^2.
inline long double trigQ30Bound() {
  const long double d = kTwoPi / 512.0L;
  const long double sixth = 65536.0L / 6.0L;
  const long double stepOff = std::fabs(static_cast<long double>(kPiQ24) - d * kTwo32);
  const long double residual = (stepOff + 1.0L) / 4.0L;
  const long double table = 0.5L + 0.5L * d;
  const long double taylor = d * d * d * d / 24.0L * 1073741824.0L;
  const long double dc0Units = d * 1073741824.0L / 65536.0L + 1.0L;  // largest D*c0 >> 16
  const long double sixthTerm =
      (sixth + 1.0L / 6.0L + dc0Units * std::fabs(kOneSixthQ16 - sixth)) * d * d;
  const long double nested = d + 1.0L;
  const long double half = 0.5L * d * d;
  return residual + table + taylor + sixthTerm + nested + half;
}

// The error of sine and cosine in Q(fl), fl 0..30: the Q30 error scaled down, and below it the
// final arithmetic shift, which truncates toward minus infinity (none at fl 30).
inline Interval trigError(std::int32_t fl) {
  const long double e = trigQ30Bound() / std::ldexp(1.0L, 30 - fl);
  return {-e - (fl < 30 ? 1.0L : 0.0L), e};
}

// The angle the kernel works on, in revolutions modulo one turn: the word over 2^fl, with -2^31
// taken as -(2^31 - 1) as the kernel takes it. Reduced exactly in integers before the sine.
inline long double angleRadians(std::int32_t theta, std::int32_t fl) {
  const std::int64_t x = theta == INT32_MIN ? -std::int64_t{INT32_MAX} : theta;
  const std::int64_t turn = std::int64_t{1} << fl;
  const std::int64_t r = ((x % turn) + turn) % turn;
  return kTwoPi * static_cast<long double>(r) / static_cast<long double>(turn);
}

// Exact sine and cosine in LSB of Q(fl).
struct Exact {
  long double sin, cos;
};
inline Exact exactSinCos(std::int32_t theta, std::int32_t fl) {
  const long double a = angleRadians(theta, fl);
  const long double one = std::ldexp(1.0L, fl);
  return {std::sin(a) * one, std::cos(a) * one};
}

// Exact alpha = d*cos - q*sin and beta = q*cos + d*sin in LSB of Q(fl), not wrapped.
struct ExactAlphaBeta {
  long double alpha, beta;
};
inline ExactAlphaBeta exactAlphaBeta(std::int32_t d, std::int32_t q, std::int32_t theta,
                                     std::int32_t fl) {
  const long double a = angleRadians(theta, fl);
  const long double c = std::cos(a), s = std::sin(a);
  return {d * c - q * s, q * c + d * s};
}

// got - exact, brought into [-2^31, 2^31) modulo 2^32.
inline long double wordError(std::int32_t got, long double exact) {
  const long double e = static_cast<long double>(got) - exact;
  return e - kTwo32 * std::floor(e / kTwo32 + 0.5L);
}

// v times every value in [i.lo, i.hi].
inline Interval scaled(long double v, Interval i) {
  const long double a = v * i.lo, b = v * i.hi;
  return {a < b ? a : b, a < b ? b : a};
}
inline Interval operator+(Interval a, Interval b) {
  return {a.lo + b.lo, a.hi + b.hi};
}

// The errors of alpha = floor(d*cos/2^fl) - floor(q*sin/2^fl) and beta = floor(q*cos/2^fl) +
// floor(d*sin/2^fl): d and q (as reals, word/2^fl) carry the sine and cosine errors, and each of
// the two truncations adds up to one LSB below, so alpha spans one LSB either way and beta two
// below. A little slack covers long double rounding of the exact values.
inline Interval alphaError(std::int32_t d, std::int32_t q, std::int32_t fl) {
  const Interval t = trigError(fl);
  const long double one = std::ldexp(1.0L, fl);
  return scaled(d / one, t) + scaled(-(q / one), t) + Interval{-1.0L - 1e-6L, 1.0L + 1e-6L};
}
inline Interval betaError(std::int32_t d, std::int32_t q, std::int32_t fl) {
  const Interval t = trigError(fl);
  const long double one = std::ldexp(1.0L, fl);
  return scaled(q / one, t) + scaled(d / one, t) + Interval{-2.0L - 1e-6L, 1e-6L};
}

}  // namespace accuracy
