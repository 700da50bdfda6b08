// One element of the inverse Park transformation with native 64-bit products: the steps and
// truncations of qSinCos and qMul, each high or low product taken from the exact 64-bit product
// instead of four 16-bit halves. Inline so that the vector loops finish their tails with it.
#pragma once

#include <cstdint>

#include "kernel/fastpath/sin_cos_pairs.h"
#include "kernel/q_arith.h"

namespace bqx {

// floor(a*b / 2^32) of the exact signed product, as qMulHigh.
constexpr std::int32_t wideMulHigh(std::int32_t a, std::int32_t b) noexcept {
  return static_cast<std::int32_t>((std::int64_t{a} * b) >> 32);
}

// floor(a*b / 2^fl) modulo 2^32 for fl 0..32, as qMul: toward minus infinity, wrapping.
constexpr std::int32_t wideMul(std::int32_t a, std::int32_t b, std::int32_t fl) noexcept {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::uint64_t>((std::int64_t{a} * b) >> fl)));
}

// alpha = d*cos(theta) - q*sin(theta), beta = q*cos(theta) + d*sin(theta) of one element, all
// Q(fl) (fl 0..30), theta in revolutions; the words of inverseParkScalar.
constexpr void wideElement(std::int32_t d, std::int32_t q, std::int32_t theta, std::int32_t& alpha,
                           std::int32_t& beta, std::int32_t fl) noexcept {
  const std::int32_t a = satAbs32(theta);
  // |angle| * 2^41: table steps above bit 32, the fraction of a step below; bits shifted out of
  // the top are whole turns.
  const std::uint64_t scaled = static_cast<std::uint64_t>(a) << (41 - fl);
  const auto k = static_cast<std::uint32_t>(scaled >> 32) & 0x1FFu;
  const auto delta = static_cast<std::int32_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(scaled)) * kPiQ24) >> 32);
  const SinCosPair p = kSinCosPairsQ30[k];
  const std::int32_t sinE3 =
      wrapSub(wrapNeg(p.sin) >> 1, wrapMul(wideMulHigh(delta, p.cos) >> 16, kOneSixthQ16));
  const std::int32_t sinQ30 =
      wrapAdd(wideMulHigh(delta, wrapAdd(wideMulHigh(delta, sinE3), p.cos)), p.sin);
  const std::int32_t cosE3 =
      wrapAdd(wrapNeg(p.cos) >> 1, wrapMul(wideMulHigh(delta, p.sin) >> 16, kOneSixthQ16));
  const std::int32_t cosQ30 =
      wrapAdd(wideMulHigh(delta, wrapSub(wideMulHigh(delta, cosE3), p.sin)), p.cos);
  const std::int32_t s = (theta < 0 ? wrapNeg(sinQ30) : sinQ30) >> (30 - fl);
  const std::int32_t c = cosQ30 >> (30 - fl);
  alpha = wrapSub(wideMul(d, c, fl), wideMul(q, s, fl));
  beta = wrapAdd(wideMul(q, c, fl), wideMul(d, s, fl));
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
