// The C API over the kernel: the fraction lengths checked, then the kernel's own functions; the
// loop is the one the table of paths chooses for this processor and width (on a Cortex-M core,
// chosen when compiling, so that a firmware links that loop alone).
#include "kernel/capi/bqx_kernel.h"

#include "kernel/fastpath/inverse_park_paths.h"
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
  const bqx::SinCos sc = bqx::qSinCos(x, q);
  return {sc.sin, sc.cos};
}

int bqx_inverse_park(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                     std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                     std::int32_t fl) noexcept {
  if (!loopFractionLength(fl)) return 0;
  bqx::inverseParkLoopAutomatic(d, q, theta, alpha, beta, count, fl);
  return 1;
}
}
