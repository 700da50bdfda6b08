// Sine and cosine of an angle in revolutions (the word 2^q stands for one full turn, 2*pi
// radians), in the angle's own Q format. Each reads two entries of the Q30 table, one step of
// 1/512 revolution apart in angle and a quarter turn apart in phase, and refines them with a
// third-order Taylor expansion over the residual angle inside the step; 32-bit words only.
#pragma once

#include <cstdint>

#include "kernel/q_arith.h"
#include "kernel/sin_table.h"

namespace bqx {

struct SinCos {
  std::int32_t sin;
  std::int32_t cos;
};

// The shared start of sine and cosine: where the angle's magnitude falls in the table.
struct TrigStep {
  std::int32_t delta;  // residual angle inside the step, radians in Q32, 0 <= delta < kPiQ24
  std::int32_t s0;     // sine at the start of the step, Q30
  std::int32_t c0;     // cosine at the start of the step, Q30
};

// Locates |x| (Q(q) revolutions, q 0..30; -2^31 taken as 2^31 - 1) modulo one turn: the table
// step from the top bits, the residual from the bits below, truncated.
constexpr TrigStep trigStep(std::int32_t x, std::int32_t q) noexcept {
  // |angle| * 2^41: the high word counts table steps (2^9 per turn), the low word is the
  // fraction of a step in units of 2^-32. Bits pushed out of the top are whole turns.
  Int64Pair p{satAbs32(x), 0u};
  if (q <= 8) {
    shl64(p, static_cast<std::int16_t>(9 - q));
  } else {
    sar64(p, static_cast<std::int16_t>(q - 9));
  }
  const std::uint32_t k = static_cast<std::uint32_t>(p.high) & 0x1FFu;
  const std::uint32_t delta = uMulHigh(p.low, static_cast<std::uint32_t>(kPiQ24));
  return {static_cast<std::int32_t>(delta), kSinTableQ30[k], kSinTableQ30[k + 128u]};
}

// Sine in Q30 of the step's magnitude: s0 + d*c0 - d^2*s0/2 - d^3*c0/6 nested, products
// truncated to their high words; stays within -2^30..2^30.
constexpr std::int32_t sinQ30(const TrigStep& t) noexcept {
  const std::int32_t e1 = wrapNeg(t.s0) >> 1;  // negate first: an odd s0 rounds down
  const std::int32_t e2 = wrapMul(qMulHigh(t.delta, t.c0) >> 16, kOneSixthQ16);
  const std::int32_t e4 = wrapAdd(qMulHigh(t.delta, wrapSub(e1, e2)), t.c0);
  return wrapAdd(qMulHigh(t.delta, e4), t.s0);
}

// Cosine in Q30 of the step's magnitude: c0 - d*s0 - d^2*c0/2 + d^3*s0/6 nested, products
// truncated to their high words; stays within -2^30..2^30.
constexpr std::int32_t cosQ30(const TrigStep& t) noexcept {
  const std::int32_t e1 = wrapNeg(t.c0) >> 1;
  const std::int32_t e2 = wrapMul(qMulHigh(t.delta, t.s0) >> 16, kOneSixthQ16);
  const std::int32_t e4 = wrapSub(qMulHigh(t.delta, wrapAdd(e1, e2)), t.s0);
  return wrapAdd(qMulHigh(t.delta, e4), t.c0);
}

// sin(2*pi*x/2^q) in Q(q), q 0..30: odd by negating the Q30 value before the final arithmetic
// shift, so it rounds toward minus infinity and qSin(-x) may be one unit below -qSin(x).
constexpr std::int32_t qSin(std::int32_t x, std::int32_t q) noexcept {
  const std::int32_t r = sinQ30(trigStep(x, q));
  return (x < 0 ? wrapNeg(r) : r) >> (30 - q);
}

// cos(2*pi*x/2^q) in Q(q), q 0..30: even; the Q30 value shifted right arithmetically.
constexpr std::int32_t qCos(std::int32_t x, std::int32_t q) noexcept {
  return cosQ30(trigStep(x, q)) >> (30 - q);
}

// Both from one table lookup, bit for bit equal to qSin(x, q) and qCos(x, q).
constexpr SinCos qSinCos(std::int32_t x, std::int32_t q) noexcept {
  const TrigStep t = trigStep(x, q);
  const std::int32_t r = sinQ30(t);
  return {(x < 0 ? wrapNeg(r) : r) >> (30 - q), cosQ30(t) >> (30 - q)};
}

}  // namespace bqx
