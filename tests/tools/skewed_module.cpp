// A test module that is the block in every way but one: its loop adds 4 LSB to
// the first alpha of every call, an error beyond the bound the block
// guarantees. Its definition of the loop takes the place of the kernel's.
#include "kernel/fastpath/inverse_park_paths.h"
#include "kernel/inverse_park.h"

namespace bqx {

void inverseParkLoop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                     std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                     std::int32_t fl) noexcept {
  inverseParkScalar(d, q, theta, alpha, beta, count, fl);
  if (count > 0) alpha[0] = wrapAdd(alpha[0], 4);
}

}  // namespace bqx
