// The loop with smull and umull for the Cortex-M cores that have them (wide_arm.h).
#include "kernel/fastpath/fast_paths.h"
#include "kernel/float_abi.h"

#if BQX_WIDE_ARM

#include "kernel/fastpath/wide_arm.h"

namespace bqx {

void wideArmLoop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                 std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                 std::int32_t fl) noexcept {
  wide_arm::armElements(d, q, theta, alpha, beta, count, fl);
}

}  // namespace bqx

#endif
