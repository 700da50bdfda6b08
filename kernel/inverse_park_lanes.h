// The inverse Park transformation of one element written without branches, so that a
// compiler can run it in 32-bit vector lanes: every step is a 32-bit add, and, shift or
// multiply, each shift count is the same for every element of a call, and the only
// memory access beside the signals is the two table reads. The words equal those of
// qSinCos and qMul; the 64-bit products are assembled from exact 16-bit-half products.
#pragma once

#include <cstdint>

#include "kernel/sin_table.h"

#if defined(__GNUC__)
#define BQX_LANE_INLINE [[gnu::always_inline]] inline
#else
#define BQX_LANE_INLINE inline
#endif

namespace bqx {

// The shift counts that depend on the fraction length fl (0..30), fixed once per call.
struct LaneShifts {
  std::uint32_t stepLeft;      // 9 - fl for fl <= 8, else 0: |angle| up to Q9 step counts
  std::uint32_t stepRight;     // fl - 9 for fl >= 9, else 0: |angle| down to Q9 step counts
  std::uint32_t resultRight;   // 30 - fl: Q30 sine and cosine down to Q(fl)
  std::uint32_t productLeft;   // 31 - fl: high product word up to bit 32 - fl (then one more)
  std::uint32_t productRight;  // fl: low product word down by fl
};

// Shift counts for fraction length fl, 0..30 (other fraction lengths: not supported).
constexpr LaneShifts laneShifts(std::int32_t fl) noexcept {
  const std::uint32_t f = static_cast<std::uint32_t>(fl);
  return {f <= 8u ? 9u - f : 0u, f >= 9u ? f - 9u : 0u, 30u - f, 31u - f, f};
}

// Arithmetic right shift of a word held unsigned: rounds toward minus infinity.
BQX_LANE_INLINE constexpr std::uint32_t laneSar(std::uint32_t a, std::uint32_t n) noexcept {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(a) >> n);
}

// floor(a*b / 2^32) of signed a and b, the exact high word, from four 16x16-bit products
// that each fit a signed word; no carry compare, the low halves are summed in one word.
BQX_LANE_INLINE constexpr std::uint32_t laneMulHigh(std::uint32_t a, std::uint32_t b) noexcept {
  const std::int32_t aH = static_cast<std::int32_t>(a) >> 16;
  const std::int32_t bH = static_cast<std::int32_t>(b) >> 16;
  const std::int32_t aL = static_cast<std::int32_t>(a & 0xFFFFu);
  const std::int32_t bL = static_cast<std::int32_t>(b & 0xFFFFu);
  const std::uint32_t w = static_cast<std::uint32_t>(aH * bH);
  const std::uint32_t x = static_cast<std::uint32_t>(aH * bL);
  const std::uint32_t y = static_cast<std::uint32_t>(aL * bH);
  const std::uint32_t z = static_cast<std::uint32_t>(aL) * static_cast<std::uint32_t>(bL);
  // a*b = w*2^32 + (x + y)*2^16 + z; the bits below 2^32 are summed below 3*2^16.
  const std::uint32_t low = (x & 0xFFFFu) + (y & 0xFFFFu) + (z >> 16);
  return w + laneSar(x, 16) + laneSar(y, 16) + (low >> 16);
}

// The largest magnitude of a factor that laneMulHighResidual takes: every factor of the Taylor
// steps (a table entry, at most 2^30; a nested sum, which adds less than 2^24 to one).
inline constexpr std::uint32_t kResidualFactorBound = (1u << 30) + (1u << 24);

// floor(delta*b / 2^32) of a residual angle 0 <= delta < kPiQ24 (< 2^26) and a signed b with
// |b| <= kResidualFactorBound: exact, as laneMulHigh, in fewer steps. With delta's high half
// below 2^10 and b's high half below 2^14 + 2^8 in magnitude, the middle sum of the partial
// products stays below 2^31 in magnitude, so it needs no carry of its own.
BQX_LANE_INLINE constexpr std::uint32_t laneMulHighResidual(std::uint32_t delta,
                                                            std::uint32_t b) noexcept {
  const std::uint32_t dH = delta >> 16;
  const std::uint32_t bH = laneSar(b, 16);  // the signed high half, held unsigned
  const std::uint32_t dL = delta & 0xFFFFu;
  const std::uint32_t bL = b & 0xFFFFu;
  // delta*b = dH*bH*2^32 + middle*2^16 + (the low half of dL*bL), which is below 2^16; the
  // words wrap as signed ones would not.
  const std::uint32_t middle = dH * bL + dL * bH + ((dL * bL) >> 16);
  return dH * bH + laneSar(middle, 16);
}

// floor(a*b / 2^fl) modulo 2^32 (qMul) for fl 0..30: the high word from laneMulHigh, the low
// word the plain product; rounds toward minus infinity, wraps, no saturation.
BQX_LANE_INLINE constexpr std::uint32_t laneMul(std::uint32_t a, std::uint32_t b,
                                                const LaneShifts& s) noexcept {
  // Shifting the high word in two steps gives 0 for fl = 0 instead of a shift by 32.
  return ((laneMulHigh(a, b) << s.productLeft) << 1) | ((a * b) >> s.productRight);
}

// floor(a*kPiQ24 / 2^32) of an unsigned a: the residual angle in radians, Q32, below
// kPiQ24, from the fraction of a table step; exact, as uMulHigh(a, kPiQ24).
BQX_LANE_INLINE constexpr std::uint32_t laneMulHighStep(std::uint32_t a) noexcept {
  constexpr std::uint32_t kStepH = static_cast<std::uint32_t>(kPiQ24) >> 16;
  constexpr std::uint32_t kStepL = static_cast<std::uint32_t>(kPiQ24) & 0xFFFFu;
  const std::uint32_t aH = a >> 16;
  const std::uint32_t aL = a & 0xFFFFu;
  const std::uint32_t x = aH * kStepL;
  const std::uint32_t y = aL * kStepH;
  const std::uint32_t low = (x & 0xFFFFu) + (y & 0xFFFFu) + ((aL * kStepL) >> 16);
  return aH * kStepH + (x >> 16) + (y >> 16) + (low >> 16);
}

// Sine and cosine of one angle in Q(fl), theta in revolutions, without a branch: the words of
// qSinCos(thetaWord, fl).
struct LaneSinCos {
  std::uint32_t sine;
  std::uint32_t cosine;
};

// Sine and cosine of one angle in Q30, before the final shift (the sine of |angle| in the
// Taylor steps, negated for a negative angle in laneSinCosQ30).
struct LaneSinCosQ30 {
  std::uint32_t sine;
  std::uint32_t cosine;
};

// The third-order Taylor steps in Q30 from table step k and the residual angle delta (radians,
// Q32), nested; both share delta and the two table entries. Each product truncated toward minus
// infinity, the sums wrapping.
BQX_LANE_INLINE constexpr LaneSinCosQ30 laneTaylorQ30(std::uint32_t k,
                                                      std::uint32_t delta) noexcept {
  const std::uint32_t s0 = static_cast<std::uint32_t>(kSinTableQ30[k]);
  const std::uint32_t c0 = static_cast<std::uint32_t>(kSinTableQ30[k + 128u]);
  constexpr std::uint32_t kSixth = static_cast<std::uint32_t>(kOneSixthQ16);
  const std::uint32_t sinE3 =
      laneSar(0u - s0, 1) - laneSar(laneMulHighResidual(delta, c0), 16) * kSixth;
  const std::uint32_t sinQ30 =
      laneMulHighResidual(delta, laneMulHighResidual(delta, sinE3) + c0) + s0;
  const std::uint32_t cosE3 =
      laneSar(0u - c0, 1) + laneSar(laneMulHighResidual(delta, s0), 16) * kSixth;
  const std::uint32_t cosQ30 =
      laneMulHighResidual(delta, laneMulHighResidual(delta, cosE3) - s0) + c0;
  return {sinQ30, cosQ30};
}

BQX_LANE_INLINE constexpr LaneSinCos laneSinCos(std::int32_t thetaWord,
                                                const LaneShifts& s) noexcept {
  const std::uint32_t x = static_cast<std::uint32_t>(thetaWord);
  const std::uint32_t negative = laneSar(x, 31);  // all ones for a negative angle
  // |x| with -2^31 saturated to 2^31 - 1: the negation leaves -2^31 alone, its top bit set.
  std::uint32_t a = (x ^ negative) - negative;
  a -= a >> 31;
  // |angle| * 2^41 as two words: the step count above, the fraction of a step below.
  const std::uint32_t k = ((a << s.stepLeft) >> s.stepRight) & 0x1FFu;
  const std::uint32_t fraction = (a << (31u - s.stepRight)) << 1;  // 0 when nothing is cut
  const std::uint32_t delta = laneMulHighStep(fraction);           // radians, Q32
  const LaneSinCosQ30 t = laneTaylorQ30(k, delta);
  // The sine is odd: negate its Q30 value before the final shift, as qSin does.
  return {laneSar((t.sine ^ negative) - negative, s.resultRight), laneSar(t.cosine, s.resultRight)};
}

// alpha = d*cos(theta) - q*sin(theta), beta = q*cos(theta) + d*sin(theta) of one element,
// all in Q(fl) with theta in revolutions; each product truncated toward minus infinity on its
// own, the difference and sum wrapping. Bit for bit the words of qSinCos and qMul.
BQX_LANE_INLINE constexpr void inverseParkLane(std::int32_t dWord, std::int32_t qWord,
                                               std::int32_t thetaWord, std::int32_t& alphaWord,
                                               std::int32_t& betaWord,
                                               const LaneShifts& s) noexcept {
  const LaneSinCos sc = laneSinCos(thetaWord, s);
  const std::uint32_t d = static_cast<std::uint32_t>(dWord);
  const std::uint32_t q = static_cast<std::uint32_t>(qWord);
  alphaWord = static_cast<std::int32_t>(laneMul(d, sc.cosine, s) - laneMul(q, sc.sine, s));
  betaWord = static_cast<std::int32_t>(laneMul(q, sc.cosine, s) + laneMul(d, sc.sine, s));
}

// The same element in fewer steps where nothing is vectorized (the Cortex-M0 and M23), laid
// out as the smull path is (kernel/fastpath/wide_arm.h) but with 32-bit words only: one shift
// of |angle| by 32 - fl gives the table step (bits 23..31) and the fraction of a step (below),
// and sine and cosine stay in Q30 with their low 30 - fl bits cleared, the Q(fl) words times
// 2^(30 - fl), so that each product's Q(fl) word is bits 30..61 of the exact product: its high
// word shifted up by two and the top two bits of its low word, with no shift count of fl.
struct LaneFormat {
  std::uint32_t angleLeft;  // 31 - fl: |angle| up by this and then by one more
  std::uint32_t q30Mask;    // the bits of a Q30 word that its Q(fl) word keeps: the top fl + 2
};

constexpr LaneFormat laneFormat(std::int32_t fl) noexcept {
  const std::uint32_t f = static_cast<std::uint32_t>(fl);
  return {31u - f, ~0u << (30u - f)};
}

BQX_LANE_INLINE constexpr LaneSinCosQ30 laneSinCosQ30(std::int32_t thetaWord,
                                                      const LaneFormat& f) noexcept {
  const std::uint32_t x = static_cast<std::uint32_t>(thetaWord);
  const std::uint32_t negative = laneSar(x, 31);
  std::uint32_t a = (x ^ negative) - negative;
  a -= a >> 31;
  // |angle| * 2^(32 - fl): whole turns out of the top, the step in bits 23..31.
  const std::uint32_t scaled = (a << f.angleLeft) << 1;
  const std::uint32_t k = scaled >> 23;
  const std::uint32_t delta = laneMulHighStep(scaled << 9);
  const LaneSinCosQ30 t = laneTaylorQ30(k, delta);
  return {(t.sine ^ negative) - negative, t.cosine};
}

// The element of inverseParkLane from laneSinCosQ30: the same words.
BQX_LANE_INLINE constexpr void inverseParkLaneQ30(std::int32_t dWord, std::int32_t qWord,
                                                  std::int32_t thetaWord, std::int32_t& alphaWord,
                                                  std::int32_t& betaWord,
                                                  const LaneFormat& f) noexcept {
  const LaneSinCosQ30 sc = laneSinCosQ30(thetaWord, f);
  const std::uint32_t s = sc.sine & f.q30Mask;
  const std::uint32_t c = sc.cosine & f.q30Mask;
  const std::uint32_t d = static_cast<std::uint32_t>(dWord);
  const std::uint32_t q = static_cast<std::uint32_t>(qWord);
  // Bits 30..61 of each product: the high word up by two plus the low word's top two bits; the
  // difference and sum take the high words' difference and sum once.
  alphaWord = static_cast<std::int32_t>(((laneMulHigh(d, c) - laneMulHigh(q, s)) << 2) +
                                        ((d * c) >> 30) - ((q * s) >> 30));
  betaWord = static_cast<std::int32_t>(((laneMulHigh(q, c) + laneMulHigh(d, s)) << 2) +
                                       ((q * c) >> 30) + ((d * s) >> 30));
}

}  // namespace bqx
