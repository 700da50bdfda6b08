// The loops over the branch-free lanes. The lanes are written once (inverse_park_lanes.h); this
// file builds them for the baseline instruction set and, where the target is x86 and the
// compiler GCC or Clang, a second time for AVX2 in a function of its own that runs only on a
// processor that reports AVX2. Nothing here allocates.
#include "kernel/inverse_park.h"

#include "kernel/float_abi.h"
#include "kernel/inverse_park_lanes.h"

namespace bqx {

namespace {

// The shift counts come from fl once; every element then takes the same steps. On 32-bit Arm
// (built for the M0 and M23, where nothing is vectorized) the lane with the fewer steps.
BQX_LANE_INLINE void laneLoop(const std::int32_t* d, const std::int32_t* q,
                              const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                              std::int32_t count, std::int32_t fl) noexcept {
#if defined(__arm__)
  const LaneFormat format = laneFormat(fl);
  for (std::int32_t i = 0; i < count; ++i) {
    inverseParkLaneQ30(d[i], q[i], theta[i], alpha[i], beta[i], format);
  }
#else
  const LaneShifts shifts = laneShifts(fl);
  for (std::int32_t i = 0; i < count; ++i) {
    inverseParkLane(d[i], q[i], theta[i], alpha[i], beta[i], shifts);
  }
#endif
}

}  // namespace

void inverseParkPortable(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                         std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                         std::int32_t fl) noexcept {
  laneLoop(d, q, theta, alpha, beta, count, fl);
}

#if BQX_LANES_AVX2
namespace {

// The same lanes, inlined here and so compiled for AVX2: eight elements per step.
__attribute__((target("avx2"))) void avx2Loop(const std::int32_t* d, const std::int32_t* q,
                                              const std::int32_t* theta, std::int32_t* alpha,
                                              std::int32_t* beta, std::int32_t count,
                                              std::int32_t fl) noexcept {
  laneLoop(d, q, theta, alpha, beta, count, fl);
}

}  // namespace

bool processorRunsAvx2() noexcept {
  // The answer includes whether the system saves the wide registers. A test of the flags the
  // runtime read at start-up, cheap enough for every call, and no cached state that threads
  // calling at once would race on.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

void inverseParkAvx2(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                     std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                     std::int32_t fl) noexcept {
  if (processorRunsAvx2()) {
    avx2Loop(d, q, theta, alpha, beta, count, fl);
  } else {
    inverseParkPortable(d, q, theta, alpha, beta, count, fl);
  }
}
#elif !defined(__arm__)
bool processorRunsAvx2() noexcept {
  return false;
}
#endif

}  // namespace bqx
