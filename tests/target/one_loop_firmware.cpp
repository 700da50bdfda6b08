// A firmware's use of the kernel: the C API's loop and nothing else of the table of paths. On
// every Cortex-M core the choice of path is fixed when compiling, so this program links one loop
// (check_one_loop.cmake holds it to that).
#include <cstdint>

#include "kernel/capi/bqx_kernel.h"

int targetMain() {
  const std::int32_t d[4] = {1 << 24, 0, -(1 << 23), 12345};
  const std::int32_t q[4] = {0, 1 << 24, 1 << 22, -678};
  const std::int32_t theta[4] = {0, 1 << 22, -(1 << 21), 1 << 23};
  std::int32_t alpha[4] = {}, beta[4] = {};
  return bqx_inverse_park(d, q, theta, alpha, beta, 4, 24) == 1 && alpha[0] == 1 << 24 ? 0 : 1;
}
