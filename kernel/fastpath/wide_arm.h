// One element at a time with the exact widening multiplies of the Cortex-M cores that have them
// (Armv7-M, Armv7E-M, Armv8-M Mainline): smull gives the signed 64-bit product of two words and
// umull the unsigned one, each in one instruction, so every high or low product that qSinCos and
// qMul assemble from 16-bit halves comes from one multiply. The steps, the table and the
// truncations are those of inverseParkScalar, and so are the words. Inline, so that the tests
// run the same steps on the build machine (wide_arm.cpp builds the loop for the cores).
#pragma once

#include <cstdint>

#include "kernel/fastpath/fast_paths.h"
#include "kernel/q_arith.h"
#include "kernel/sin_table.h"

namespace bqx::wide_arm {

// floor(a*b / 2^32) of the exact signed product: the high word of smull. Written out on Arm,
// because the compiler, knowing that the residual angle is below 2^31, would take its product as
// a signed-by-unsigned one in three instructions (umull, a sign correction with mla). Elsewhere
// (the tests on the build machine) the same product in 64 bits.
[[gnu::always_inline]] inline std::int32_t mulHigh(std::int32_t a, std::int32_t b) noexcept {
#if BQX_WIDE_ARM_SMULL
  std::int32_t low;
  std::int32_t high;
  asm("smull %0, %1, %2, %3" : "=r"(low), "=r"(high) : "r"(a), "r"(b));
  return high;
#else
  return static_cast<std::int32_t>((std::int64_t{a} * b) >> 32);
#endif
}

// The shift counts that depend on the fraction length fl (0..30), fixed once per call.
struct ArmShifts {
  std::uint32_t stepLeft;      // 9 - fl for fl <= 8, else 0: |angle| up to Q9 step counts
  std::uint32_t stepRight;     // fl - 9 for fl >= 9, else 0: |angle| down to Q9 step counts
  std::uint32_t fractionLeft;  // 31 - stepRight: the bits below the step count, then one more
  std::uint32_t resultRight;   // 30 - fl: Q30 sine and cosine down to Q(fl)
  std::uint32_t productLeft;   // 31 - fl: the product's high word up to bit 32 - fl, then one more
  std::uint32_t productRight;  // fl: the product's low word down by fl
};

constexpr ArmShifts armShifts(std::int32_t fl) noexcept {
  const auto f = static_cast<std::uint32_t>(fl);
  const std::uint32_t right = f >= 9u ? f - 9u : 0u;
  return {f <= 8u ? 9u - f : 0u, right, 31u - right, 30u - f, 31u - f, f};
}

// floor(a*b / 2^fl) modulo 2^32 (qMul): bits fl..fl+31 of smull's product. The high word goes up
// in two steps so that fl = 0 gives 0 from it instead of a shift by 32.
[[gnu::always_inline]] inline std::uint32_t mulQ(std::int32_t a, std::int32_t b,
                                                 const ArmShifts& s) noexcept {
  const auto p = static_cast<std::uint64_t>(std::int64_t{a} * b);
  const auto high = static_cast<std::uint32_t>(p >> 32);
  const auto low = static_cast<std::uint32_t>(p);
  return ((high << s.productLeft) << 1) | (low >> s.productRight);
}

[[gnu::always_inline]] inline void armElement(std::int32_t d, std::int32_t q, std::int32_t theta,
                                              std::int32_t& alpha, std::int32_t& beta,
                                              const ArmShifts& s) noexcept {
  const auto x = static_cast<std::uint32_t>(theta);
  const std::uint32_t negative = static_cast<std::uint32_t>(theta >> 31);  // all ones if < 0
  // |x| with -2^31 saturated to 2^31 - 1: the negation leaves -2^31 alone, its top bit set.
  std::uint32_t a = (x ^ negative) - negative;
  a -= a >> 31;
  // |angle| * 2^41: the step count above bit 32, the fraction of a step below.
  const std::uint32_t k = ((a << s.stepLeft) >> s.stepRight) & 0x1FFu;
  const std::uint32_t fraction = (a << s.fractionLeft) << 1;
  // The residual angle in radians, Q32: the high word of umull.
  const auto delta = static_cast<std::int32_t>(
      (std::uint64_t{fraction} * static_cast<std::uint32_t>(kPiQ24)) >> 32);
  const std::int32_t* entry = kSinTableQ30 + k;
  const std::int32_t s0 = entry[0];
  const std::int32_t c0 = entry[128];

  // Third-order Taylor steps in Q30, nested, as sinQ30 and cosQ30.
  const std::int32_t sinE3 =
      wrapSub(wrapNeg(s0) >> 1, wrapMul(mulHigh(delta, c0) >> 16, kOneSixthQ16));
  const std::int32_t sinQ30 = wrapAdd(mulHigh(delta, wrapAdd(mulHigh(delta, sinE3), c0)), s0);
  const std::int32_t cosE3 =
      wrapAdd(wrapNeg(c0) >> 1, wrapMul(mulHigh(delta, s0) >> 16, kOneSixthQ16));
  const std::int32_t cosQ30 = wrapAdd(mulHigh(delta, wrapSub(mulHigh(delta, cosE3), s0)), c0);
  // The sine is odd: its Q30 value is negated before the final shift, as qSin does.
  const std::int32_t sine =
      static_cast<std::int32_t>((static_cast<std::uint32_t>(sinQ30) ^ negative) - negative) >>
      s.resultRight;
  const std::int32_t cosine = cosQ30 >> s.resultRight;
  alpha = static_cast<std::int32_t>(mulQ(d, cosine, s) - mulQ(q, sine, s));
  beta = static_cast<std::int32_t>(mulQ(q, cosine, s) + mulQ(d, sine, s));
}

// The loop of wideArmLoop: every element from its inputs as they are before it is written.
[[gnu::always_inline]] inline void armElements(const std::int32_t* d, const std::int32_t* q,
                                               const std::int32_t* theta, std::int32_t* alpha,
                                               std::int32_t* beta, std::int32_t count,
                                               std::int32_t fl) noexcept {
  const ArmShifts s = armShifts(fl);
  for (std::int32_t i = 0; i < count; ++i) {
    // All three inputs are read before either output is written.
    const std::int32_t di = d[i];
    const std::int32_t qi = q[i];
    armElement(di, qi, theta[i], alpha[i], beta[i], s);
  }
}

}  // namespace bqx::wide_arm
