// The loop with Helium (the M-profile vector extension, MVE) for the Cortex-M cores that have it
// (Armv8.1-M with MVE: the M55): the steps of the smull path (wide_arm.h) four lanes at a time,
// each high product one vmulh, each low one vmul, the table entries two gathers, the last block
// predicated by the count left. Each block reads the inputs of its four elements before it
// writes their outputs, so outputs over their own inputs (alpha over d) give the words of the
// one-element loop; an output that starts above an input it overlaps needs that loop instead,
// which the callers see to (blocksMatchElementOrder).
#include "kernel/fastpath/fast_paths.h"
#include "kernel/float_abi.h"

#if BQX_WIDE_HELIUM

#include <arm_mve.h>

#include "kernel/fastpath/wide_arm.h"

namespace bqx {

namespace {

// floor(a*b / 2^30) modulo 2^32, lane by lane: bits 30..61 of the exact product, the high word
// shifted up by two with the top two bits of the low word inserted below.
[[gnu::always_inline]] inline int32x4_t q30Product(int32x4_t a, int32x4_t b) {
  return vsriq_n_s32(vshlq_n_s32(vmulhq_s32(a, b), 2), vmulq_s32(a, b), 30);
}

}  // namespace

void wideHeliumLoop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                    std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                    std::int32_t fl) noexcept {
  const wide_arm::ArmFormat f = wide_arm::armFormat(fl);
  const auto angleLeft = static_cast<std::int32_t>(f.angleLeft);  // 32 shifts every bit out
  const uint32x4_t pi = vdupq_n_u32(static_cast<std::uint32_t>(kPiQ24));
  const int32x4_t mask = vdupq_n_s32(f.q30Mask);
  for (std::int32_t i = 0; i < count; i += 4) {
    const mve_pred16_t lanes = vctp32q(static_cast<std::uint32_t>(count - i));
    const int32x4_t x = vldrwq_z_s32(theta + i, lanes);
    const int32x4_t dv = vldrwq_z_s32(d + i, lanes);
    const int32x4_t qv = vldrwq_z_s32(q + i, lanes);
    const int32x4_t negative = vshrq_n_s32(x, 31);
    // |theta| with -2^31 saturated to 2^31 - 1, up by 32 - fl: the table step in bits 23..31.
    const uint32x4_t scaled = vshlq_r_u32(vreinterpretq_u32_s32(vqabsq_s32(x)), angleLeft);
    const uint32x4_t k = vshrq_n_u32(scaled, 23);
    const int32x4_t delta = vreinterpretq_s32_u32(vmulhq_u32(vshlq_n_u32(scaled, 9), pi));
    const int32x4_t s0 = vldrwq_gather_shifted_offset_z_s32(kSinTableQ30, k, lanes);
    const int32x4_t c0 = vldrwq_gather_shifted_offset_z_s32(kSinTableQ30 + 128, k, lanes);

    // Third-order Taylor steps in Q30, nested, as sinQ30 and cosQ30.
    const int32x4_t minusS0 = vnegq_s32(s0);
    const int32x4_t sinE3 =
        vmlaq_n_s32(vshrq_n_s32(minusS0, 1), vshrq_n_s32(vmulhq_s32(delta, c0), 16), -kOneSixthQ16);
    const int32x4_t sin = vaddq_s32(vmulhq_s32(delta, vaddq_s32(vmulhq_s32(delta, sinE3), c0)), s0);
    const int32x4_t cosE3 = vmlaq_n_s32(vshrq_n_s32(vnegq_s32(c0), 1),
                                        vshrq_n_s32(vmulhq_s32(delta, s0), 16), kOneSixthQ16);
    const int32x4_t cos =
        vaddq_s32(vmulhq_s32(delta, vaddq_s32(vmulhq_s32(delta, cosE3), minusS0)), c0);
    // The sine negated for a negative angle, then both in Q30 with the low 30 - fl bits cleared.
    const int32x4_t s = vandq_s32(vsubq_s32(veorq_s32(sin, negative), negative), mask);
    const int32x4_t c = vandq_s32(cos, mask);
    vstrwq_p_s32(alpha + i, vsubq_s32(q30Product(dv, c), q30Product(qv, s)), lanes);
    vstrwq_p_s32(beta + i, vaddq_s32(q30Product(qv, c), q30Product(dv, s)), lanes);
  }
}

}  // namespace bqx

#endif
