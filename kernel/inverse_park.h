// The inverse Park transformation over plain arrays of Q-format words, as the kernel computes it
// with 32-bit words only: one element at a time with qSinCos and qMul (inverseParkScalar), or in
// the branch-free lanes of inverse_park_lanes.h, built for the baseline instruction set and, on
// x86, for AVX2. Every loop gives the same words. The choice among these and the fast paths with
// widening multiplies lives one layer up, in kernel/fastpath/inverse_park_paths.h.
#pragma once

#include <cstdint>

#include "kernel/q_arith.h"
#include "kernel/trig.h"

// Whether the kernel builds its lanes a second time for AVX2: x86 with GCC or Clang.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define BQX_LANES_AVX2 1
#else
#define BQX_LANES_AVX2 0
#endif

namespace bqx {

// The fraction lengths fl the loops are defined for.
inline constexpr std::int32_t kMinLoopFractionLength = 0;
inline constexpr std::int32_t kMaxLoopFractionLength = 30;

// For i in [0, count): alpha[i] = d*cos(theta) - q*sin(theta), beta[i] = q*cos(theta) +
// d*sin(theta), all five signals in Q(fl), theta in revolutions; fl must lie in 0..30. Each
// product goes down to Q(fl) on its own (qMul, toward minus infinity) before the difference or
// sum, which wrap modulo 2^32 and never saturate. count <= 0 writes nothing. One element at a
// time, in increasing order, each from its inputs as they are before its outputs are written.
constexpr void inverseParkScalar(const std::int32_t* d, const std::int32_t* q,
                                 const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                                 std::int32_t count, std::int32_t fl) noexcept {
  for (std::int32_t i = 0; i < count; ++i) {
    // All three inputs are read before either output is written.
    const std::int32_t di = d[i];
    const std::int32_t qi = q[i];
    const SinCos sc = qSinCos(theta[i], fl);
    alpha[i] = wrapSub(qMul(di, sc.cos, fl), qMul(qi, sc.sin, fl));
    beta[i] = wrapAdd(qMul(qi, sc.cos, fl), qMul(di, sc.sin, fl));
  }
}

// The words of inverseParkScalar from the branch-free lanes, built for the baseline instruction
// set (vectorized where the compiler can). Outputs may lie over their inputs, element for element.
void inverseParkPortable(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                         std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                         std::int32_t fl) noexcept;

#if defined(__ARM_ARCH_6M__)
// One element of inverseParkPortable with its fraction length checked, on the Armv6-M cores (in
// assembly, as the loop there): alpha to out[0], beta to out[1] and 1, or nothing written and 0
// for fl outside 0..30.
int inverseParkOneThumb1(std::int32_t d, std::int32_t q, std::int32_t theta, std::int32_t fl,
                         std::int32_t* out) noexcept;
#endif

#if BQX_LANES_AVX2
// The same lanes built for AVX2, eight elements per step, where processorRunsAvx2() holds;
// on a processor without AVX2 it runs the baseline lanes.
void inverseParkAvx2(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                     std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                     std::int32_t fl) noexcept;
#endif

#if !defined(__arm__)
// Whether this is an x86 build and the processor runs AVX2, the system saving its registers
// included; false on every other processor (an Arm build, which has no x86 path, has none).
bool processorRunsAvx2() noexcept;
#endif

}  // namespace bqx
