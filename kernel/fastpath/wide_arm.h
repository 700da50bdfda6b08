// One element at a time with the exact widening multiplies of the Cortex-M cores that have them
// (Armv7-M, Armv7E-M, Armv8-M Mainline, Armv8.1-M): every high or low product that qSinCos and
// qMul assemble from 16-bit halves comes from one multiply instruction, and the steps are laid
// out so that each multiply does as much of the work as its words allow:
// - the Taylor steps take each product's high word and its sum in one smmla (on the cores with
//   the DSP instructions; smull and an add on the M3), the sixth in one smlatb or smlatt;
// - the table index and the fraction of a step come from one shift of |angle| by 32 - fl;
// - sine and cosine stay in Q30 with their low 30 - fl bits cleared (the same words as the
//   Q(fl) ones, shifted up), so that each product's Q(fl) word is bits 30..61 of one smull.
// The truncations are those of inverseParkScalar, and so are the words. Inline, so that the
// tests run the same steps on the build machine with native 64-bit products in place of the
// instructions (BQX_ARM_PATH_ON_ANY_PROCESSOR), and so that the C API's one-element call and
// sine and cosine take them without a call (wide_arm.cpp builds the loop for the cores).
#pragma once

#include <cstdint>

#include "kernel/fastpath/fast_paths.h"
#include "kernel/q_arith.h"
#include "kernel/sin_table.h"
#include "kernel/trig.h"

#define BQX_ARM_INLINE [[gnu::always_inline]] inline

namespace bqx::wide_arm {

// floor(a*b / 2^32): the high word of the exact signed product (smmul, or smull's high word).
// Written out on Arm, because the compiler, knowing that the residual angle is below 2^31, would
// take its product as a signed-by-unsigned one in three instructions (umull and a sign
// correction with mla).
BQX_ARM_INLINE std::int32_t mulHigh(std::int32_t a, std::int32_t b) noexcept {
#if BQX_WIDE_ARM_DSP
  std::int32_t high;
  asm("smmul %0, %1, %2" : "=r"(high) : "r"(a), "r"(b));
  return high;
#elif BQX_WIDE_ARM_SMULL
  std::int32_t low;
  std::int32_t high;
  asm("smull %0, %1, %2, %3" : "=r"(low), "=r"(high) : "r"(a), "r"(b));
  return high;
#else
  return static_cast<std::int32_t>((std::int64_t{a} * b) >> 32);
#endif
}

// c + floor(a*b / 2^32) modulo 2^32 (smmla); wraps.
BQX_ARM_INLINE std::int32_t mulHighAdd(std::int32_t a, std::int32_t b, std::int32_t c) noexcept {
#if BQX_WIDE_ARM_DSP
  std::int32_t sum;
  asm("smmla %0, %1, %2, %3" : "=r"(sum) : "r"(a), "r"(b), "r"(c));
  return sum;
#else
  return wrapAdd(mulHigh(a, b), c);
#endif
}

// The two 16-bit constants of the Taylor steps' sixth in one word: -1/6 in Q16 in the bottom
// half (the sine's step subtracts), +1/6 in Q16 in the top half (the cosine's step adds).
inline constexpr std::uint32_t kSixths = (static_cast<std::uint32_t>(kOneSixthQ16) << 16) |
                                         (static_cast<std::uint32_t>(-kOneSixthQ16) & 0xFFFFu);

// acc - (m >> 16) * kOneSixthQ16 modulo 2^32 (smlatb with the bottom half of kSixths); wraps.
BQX_ARM_INLINE std::int32_t subSixth(std::int32_t m, std::int32_t acc) noexcept {
#if BQX_WIDE_ARM_DSP
  std::int32_t sum;
  asm("smlatb %0, %1, %2, %3" : "=r"(sum) : "r"(m), "r"(kSixths), "r"(acc));
  return sum;
#else
  return wrapSub(acc, wrapMul(m >> 16, kOneSixthQ16));
#endif
}

// acc + (m >> 16) * kOneSixthQ16 modulo 2^32 (smlatt with the top half of kSixths); wraps.
BQX_ARM_INLINE std::int32_t addSixth(std::int32_t m, std::int32_t acc) noexcept {
#if BQX_WIDE_ARM_DSP
  std::int32_t sum;
  asm("smlatt %0, %1, %2, %3" : "=r"(sum) : "r"(m), "r"(kSixths), "r"(acc));
  return sum;
#else
  return wrapAdd(acc, wrapMul(m >> 16, kOneSixthQ16));
#endif
}

// floor(a*b / 2^32) of unsigned words: umull's high word.
BQX_ARM_INLINE std::uint32_t mulHighUnsigned(std::uint32_t a, std::uint32_t b) noexcept {
  return static_cast<std::uint32_t>((std::uint64_t{a} * b) >> 32);
}

// The exact signed product as its two words (smull).
struct Product {
  std::uint32_t low;
  std::int32_t high;
};

BQX_ARM_INLINE Product mulWide(std::int32_t a, std::int32_t b) noexcept {
#if BQX_WIDE_ARM_SMULL
  std::uint32_t low;
  std::int32_t high;
  asm("smull %0, %1, %2, %3" : "=r"(low), "=r"(high) : "r"(a), "r"(b));
  return {low, high};
#else
  const auto p = static_cast<std::uint64_t>(std::int64_t{a} * b);
  return {static_cast<std::uint32_t>(p), static_cast<std::int32_t>(p >> 32)};
#endif
}

// a << n for n 0..32 (32 gives 0): one lsl by a register on Arm, whose count may be 32.
BQX_ARM_INLINE std::uint32_t shiftLeft(std::uint32_t a, std::uint32_t n) noexcept {
#if BQX_WIDE_ARM_SMULL
  std::uint32_t r;
  asm("lsl %0, %1, %2" : "=r"(r) : "r"(a), "r"(n));
  return r;
#else
  return static_cast<std::uint32_t>(std::uint64_t{a} << n);
#endif
}

// What a call needs of its fraction length fl (0..30), found once per call.
struct ArmFormat {
  std::uint32_t angleLeft;    // 32 - fl: |angle| up so that its top 9 bits are the table step
  std::uint32_t resultRight;  // 30 - fl: Q30 sine and cosine down to Q(fl)
  std::int32_t q30Mask;       // the bits of a Q30 word that its Q(fl) word keeps: the top fl + 2
};

constexpr ArmFormat armFormat(std::int32_t fl) noexcept {
  const auto f = static_cast<std::uint32_t>(fl);
  // The top two bits, spread over fl more by the arithmetic shift: one shift of a constant.
  return {32u - f, 30u - f, static_cast<std::int32_t>(0xC0000000u) >> f};
}

// Sine (odd: negated for a negative angle before any truncation, as qSin does) and cosine of
// one angle in Q30, from the table step and the Taylor steps of sinQ30 and cosQ30.
struct SinCosQ30 {
  std::int32_t sin;
  std::int32_t cos;
};

BQX_ARM_INLINE SinCosQ30 sinCosQ30(std::int32_t theta, std::uint32_t angleLeft) noexcept {
  const auto x = static_cast<std::uint32_t>(theta);
  const auto negative = static_cast<std::uint32_t>(theta >> 31);  // all ones if < 0
  // |x| with -2^31 saturated to 2^31 - 1: the negation leaves -2^31 alone, its top bit set.
  std::uint32_t a = (x ^ negative) - negative;
  a -= a >> 31;
  // |angle| * 2^(32 - fl): whole turns fall out of the top, the table step is bits 23..31 and
  // the fraction of a step the bits below (none for fl <= 8, where the shift is 24 or more).
  const std::uint32_t scaled = shiftLeft(a, angleLeft);
  const std::uint32_t k = scaled >> 23;
  // The residual angle in radians, Q32: the high word of umull.
  const auto delta =
      static_cast<std::int32_t>(mulHighUnsigned(scaled << 9, static_cast<std::uint32_t>(kPiQ24)));
  const std::int32_t s0 = kSinTableQ30[k];
  const std::int32_t c0 = kSinTableQ30[k + 128u];

  // Third-order Taylor steps in Q30, nested, as sinQ30 and cosQ30.
  const std::int32_t minusS0 = wrapNeg(s0);
  const std::int32_t sinE3 = subSixth(mulHigh(delta, c0), minusS0 >> 1);
  const std::int32_t sin = mulHighAdd(delta, mulHighAdd(delta, sinE3, c0), s0);
  const std::int32_t cosE3 = addSixth(mulHigh(delta, s0), wrapNeg(c0) >> 1);
  const std::int32_t cos = mulHighAdd(delta, mulHighAdd(delta, cosE3, minusS0), c0);
  return {static_cast<std::int32_t>((static_cast<std::uint32_t>(sin) ^ negative) - negative), cos};
}

// sin and cos of 2*pi*x/2^q in Q(q), q 0..30: the words of qSinCos.
BQX_ARM_INLINE SinCos armSinCos(std::int32_t x, const ArmFormat& f) noexcept {
  const SinCosQ30 r = sinCosQ30(x, f.angleLeft);
  return {r.sin >> f.resultRight, r.cos >> f.resultRight};
}

// alpha = d*cos(theta) - q*sin(theta), beta = q*cos(theta) + d*sin(theta) of one element, all
// Q(fl): the words of inverseParkScalar. Sine and cosine in Q30 with the low 30 - fl bits
// cleared are the Q(fl) words times 2^(30 - fl), so bits 30..61 of each product are bits
// fl..fl+31 of the Q(fl) one; the difference and sum of two such words take the high words'
// difference (or sum) once.
BQX_ARM_INLINE void armElement(std::int32_t d, std::int32_t q, std::int32_t theta,
                               std::int32_t& alpha, std::int32_t& beta,
                               const ArmFormat& f) noexcept {
  const SinCosQ30 r = sinCosQ30(theta, f.angleLeft);
  const auto s = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.sin & f.q30Mask));
  const auto c = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.cos & f.q30Mask));
  const Product dc = mulWide(d, c);
  const Product qs = mulWide(q, s);
  const Product qc = mulWide(q, c);
  const Product ds = mulWide(d, s);
  alpha = static_cast<std::int32_t>((static_cast<std::uint32_t>(wrapSub(dc.high, qs.high)) << 2) +
                                    (dc.low >> 30) - (qs.low >> 30));
  beta = static_cast<std::int32_t>((static_cast<std::uint32_t>(wrapAdd(qc.high, ds.high)) << 2) +
                                   (qc.low >> 30) + (ds.low >> 30));
}

// The loop of wideArmLoop: every element from its inputs as they are before it is written.
BQX_ARM_INLINE void armElements(const std::int32_t* d, const std::int32_t* q,
                                const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                                std::int32_t count, std::int32_t fl) noexcept {
  const ArmFormat f = armFormat(fl);
  for (std::int32_t i = 0; i < count; ++i) {
    // All three inputs are read before either output is written.
    const std::int32_t di = d[i];
    const std::int32_t qi = q[i];
    armElement(di, qi, theta[i], alpha[i], beta[i], f);
  }
}

}  // namespace bqx::wide_arm
