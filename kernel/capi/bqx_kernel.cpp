// The C API over the kernel: the fraction lengths checked, then the kernel's own functions; the
// loop is the one the table of paths chooses for this processor and width (on a Cortex-M core,
// chosen when compiling, so that a firmware links that loop alone); sine and cosine and the
// one-element call take the fastest steps of the core inline (one_element_steps.h).
#include "kernel/capi/bqx_kernel.h"

#include <cstddef>

#include "kernel/fastpath/inverse_park_paths.h"
#include "kernel/fastpath/one_element_steps.h"
#include "kernel/float_abi.h"
#include "kernel/inverse_park.h"
#include "kernel/q_arith.h"
#include "kernel/trig.h"

static_assert(BQX_MIN_FRACTION_LENGTH == bqx::kMinLoopFractionLength);
static_assert(BQX_MAX_FRACTION_LENGTH == bqx::kMaxLoopFractionLength);

namespace {

constexpr bool loopFractionLength(std::int32_t fl) noexcept {
  return fl >= bqx::kMinLoopFractionLength && fl <= bqx::kMaxLoopFractionLength;
}

}  // namespace

extern "C" {

std::int32_t bqx_q_mul(std::int32_t a, std::int32_t b, std::int32_t q) noexcept {
  return q >= 0 && q <= 32 ? bqx::qMul(a, b, q) : 0;
}

bqx_sin_cos_t bqx_sin_cos(std::int32_t x, std::int32_t q) noexcept {
  if (!loopFractionLength(q)) return {0, 0};
  const bqx::SinCos sc = bqx::one_element::sinCos(x, q);
  return {sc.sin, sc.cos};
}

int bqx_inverse_park(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                     std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                     std::int32_t fl) noexcept {
  if (!loopFractionLength(fl)) return 0;
  bqx::one_element::arrayLoop(d, q, theta, alpha, beta, count, fl);
  return 1;
}

int bqx_inverse_park_one(std::int32_t d, std::int32_t q, std::int32_t theta, std::int32_t fl,
                         bqx_alpha_beta_t* out) noexcept {
  // Where the element is in assembly, the check included, this call becomes one branch.
  static_assert(offsetof(bqx_alpha_beta_t, beta) == sizeof(std::int32_t));
#if BQX_FAST_PATHS && BQX_WIDE_ARM_DSP
  return bqx::wideArmInverseParkOne(d, q, theta, fl, &out->alpha);
#elif defined(__ARM_ARCH_6M__)
  return bqx::inverseParkOneThumb1(d, q, theta, fl, &out->alpha);
#endif
  if (!loopFractionLength(fl)) return 0;
  const bqx::AlphaBeta r = bqx::one_element::inverseParkElement(d, q, theta, fl);
  out->alpha = r.alpha;
  out->beta = r.beta;
  return 1;
}
}
