// The error the block guarantees for its sine, cosine, alpha and beta, and when an output counts
// as wrapped. Errors are in LSB of Q(fl): the word minus 2^fl times the exact real value of the
// same input words.
//
// Sine and cosine: the kernel's Q30 value lies within kSineErrorQ30 (kCosineErrorQ30) units of
// 2^-30 of the exact value: the largest errors of the kernel test's exhaustive sweep of every
// angle word at fraction length 30, whose table steps and residual angles include those of every
// coarser angle. The arithmetic shift to Q(fl) then takes up to one LSB off. So the sine word's
// error lies in (-1 - a, a] with a = kSineErrorQ30 * 2^(fl-30), and its magnitude stays below
// E_s = 1 + a (E_c likewise for the cosine).
//
// alpha = floor(d c) - floor(q s) and beta = floor(q c) + floor(d s), products in Q(fl): with
// c = 2^fl cos + e_c and s = 2^fl sin + e_s, the error of alpha is d e_c - q e_s plus two
// truncations that cancel to (-1, 1); that of beta is q e_c + d e_s plus two that add to (-2, 0].
// Hence |alpha error| < |d| E_c + |q| E_s + 1 and |beta error| < |q| E_c + |d| E_s + 2, with
// |d|, |q| the real values, as long as the exact result stays inside the word range.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace simhost {

inline constexpr double kSineErrorQ30 = 3.03;    // sweep's largest: 3.027 units
inline constexpr double kCosineErrorQ30 = 4.05;  // sweep's largest: 4.046 units

// The range (below, above] that a sine or cosine word's error lies in, in LSB.
struct TrigErrorRange {
  double below;  // negative
  double above;
  double magnitude() const { return -below; }
};

inline TrigErrorRange trigErrorRange(double errorQ30, int fl) {
  const double a = std::ldexp(errorQ30, fl - 30);
  return {-1.0 - a, a};
}
inline TrigErrorRange sineErrorRange(int fl) {
  return trigErrorRange(kSineErrorQ30, fl);
}
inline TrigErrorRange cosineErrorRange(int fl) {
  return trigErrorRange(kCosineErrorQ30, fl);
}

// The block reads the angle word -2^31 as -2^31 + 1; against the exact angle that moves the
// sine and cosine by up to 2 pi LSB more.
inline double angleSaturationLsb(std::int32_t theta) {
  return theta == INT32_MIN ? 2.0 * std::numbers::pi : 0.0;
}

struct AlphaBetaBound {
  double alpha;
  double beta;
};

// The bound on |alpha error| and |beta error| in LSB for the input words d, q and theta.
inline AlphaBetaBound alphaBetaBound(std::int32_t d, std::int32_t q, std::int32_t theta, int fl) {
  const double ad = std::ldexp(std::fabs(double(d)), -fl);
  const double aq = std::ldexp(std::fabs(double(q)), -fl);
  const double extra = angleSaturationLsb(theta);
  const double ec = cosineErrorRange(fl).magnitude() + extra;
  const double es = sineErrorRange(fl).magnitude() + extra;
  return {ad * ec + aq * es + 1.0, aq * ec + ad * es + 2.0};
}

// The bound on |alpha error| and |beta error| in LSB for every input with |d|, |q| <= largest
// (real values) and an angle word other than -2^31: largest (E_c + E_s) + 1 and + 2. The
// sine and cosine words are cut to Q(fl) before the products, so their error of up to E LSB
// grows with the inputs it multiplies.
inline AlphaBetaBound alphaBetaBoundUpTo(double largest, int fl) {
  const double e = cosineErrorRange(fl).magnitude() + sineErrorRange(fl).magnitude();
  return {largest * e + 1.0, largest * e + 2.0};
}

// The radius sqrt(d^2 + q^2) (in words) below which neither output can wrap: |alpha| and |beta|
// are at most that radius h, and their errors below (|d| + |q|) E_c + 2 <= sqrt(2) h E_c + 2 LSB.
inline double wrapFreeRadius(int fl) {
  const double e = cosineErrorRange(fl).magnitude();
  return (2147483648.0 - 2.0) / (1.0 + std::sqrt(2.0) * std::ldexp(e, -fl));
}

// Whether an output wrapped: its exact value (in LSB) lies outside the word range, or the word
// lies 2^31 LSB or more away from it (it went round the edge of the range).
template <typename Real>
bool isWrapped(std::int32_t word, Real exactLsb) {
  constexpr Real kEdge = Real(2147483648.0);
  return exactLsb < -kEdge || exactLsb > kEdge - 1 || std::fabs(Real(word) - exactLsb) >= kEdge;
}

}  // namespace simhost
