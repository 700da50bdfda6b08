// One element of the inverse Park transformation with native 64-bit products: the steps and
// truncations of qSinCos and qMul, each high or low product taken from the exact 64-bit product
// instead of four 16-bit halves, each truncation a right shift of it. Inline so that the vector
// loops finish their tails with it.
#pragma once

#include <cstdint>

#include "kernel/fastpath/sin_cos_pairs.h"
#include "kernel/q_arith.h"

namespace bqx {

// alpha = d*cos(theta) - q*sin(theta), beta = q*cos(theta) + d*sin(theta) of one element, all
// Q(fl) (fl 0..30), theta in revolutions; the words of inverseParkScalar. The Taylor steps are
// held in 64-bit words: none of their sums leaves the 32-bit range (the sine and cosine stay
// within +-2^30, every step on the way too, for every table step and residual angle), so they
// take the 32-bit steps' values without the sign extension between them; only the final
// difference and sum wrap, modulo 2^32.
constexpr void wideElement(std::int32_t d, std::int32_t q, std::int32_t theta, std::int32_t& alpha,
                           std::int32_t& beta, std::int32_t fl) noexcept {
  const std::int32_t a = satAbs32(theta);
  // |angle| * 2^41: table steps above bit 32, the fraction of a step below; bits shifted out of
  // the top are whole turns.
  const std::uint64_t scaled = static_cast<std::uint64_t>(a) << (41 - fl);
  const auto k = static_cast<std::uint32_t>(scaled >> 32) & 0x1FFu;
  const auto delta = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(scaled)) * kPiQ24) >> 32);
  const SinCosPair p = kSinCosPairsQ30[k];
  const std::int64_t s0 = p.sin, c0 = p.cos;
  // floor(floor(delta*x / 2^32) / 2^16) is floor(delta*x / 2^48).
  const std::int64_t sinE3 = ((-s0) >> 1) - ((delta * c0) >> 48) * kOneSixthQ16;
  const std::int64_t sinQ30 = ((delta * (((delta * sinE3) >> 32) + c0)) >> 32) + s0;
  const std::int64_t cosE3 = ((-c0) >> 1) + ((delta * s0) >> 48) * kOneSixthQ16;
  const std::int64_t cosQ30 = ((delta * (((delta * cosE3) >> 32) - s0)) >> 32) + c0;
  const std::int64_t s = (theta < 0 ? -sinQ30 : sinQ30) >> (30 - fl);
  const std::int64_t c = cosQ30 >> (30 - fl);
  // Each product goes down to Q(fl) on its own; the low 32 bits of the 64-bit difference and
  // sum are those of the 32-bit ones.
  alpha = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(((d * c) >> fl) - ((q * s) >> fl))));
  beta = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(((q * c) >> fl) + ((d * s) >> fl))));
}

// Elements [from, count) one at a time, each from its inputs as they are before it is written.
inline void wideElements(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                         std::int32_t* alpha, std::int32_t* beta, std::int32_t from,
                         std::int32_t count, std::int32_t fl) noexcept {
  for (std::int32_t i = from; i < count; ++i) {
    const std::int32_t di = d[i];
    const std::int32_t qi = q[i];
    wideElement(di, qi, theta[i], alpha[i], beta[i], fl);
  }
}

}  // namespace bqx
