// The one-element-at-a-time loop with native 64-bit products: the path for widths too short
// to fill a vector, and for outputs that overlap inputs in a way a vector block would not see.
#include "kernel/fastpath/fast_paths.h"

#if BQX_WIDE_X86

#include "kernel/fastpath/wide_scalar.h"

namespace bqx {

void wideScalarLoop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                    std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                    std::int32_t fl) noexcept {
  wideElements(d, q, theta, alpha, beta, 0, count, fl);
}

}  // namespace bqx

#endif
