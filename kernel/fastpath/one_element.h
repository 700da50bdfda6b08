// One element of the inverse Park transformation, and the sine and cosine of one angle, on the
// fastest arithmetic this core has: the steps of the smull path (wide_arm.h) where products of
// 32x32->64 bits are single instructions (the Cortex-M cores with smull, and x86 with native
// 64-bit products), the kernel's 32-bit steps elsewhere (the M0 and M23). The words are those of
// inverseParkScalar and qSinCos. The calls a control loop makes once per period for one motor:
// no loop, no table of paths, nothing to set up but the fraction length's shift counts.
#pragma once

#include <cstdint>

#include "kernel/fastpath/fast_paths.h"
#include "kernel/trig.h"

namespace bqx {

// alpha and beta of one element, Q(fl).
struct AlphaBeta {
  std::int32_t alpha;
  std::int32_t beta;
};

// sin and cos of 2*pi*x/2^q in Q(q), q 0..30 (other q: not supported): the words of qSinCos
// (each rounds toward minus infinity after the Q30 steps; x = -2^31 taken as -(2^31 - 1)).
SinCos sinCosOnFastPath(std::int32_t x, std::int32_t q) noexcept;

// alpha = d*cos(theta) - q*sin(theta), beta = q*cos(theta) + d*sin(theta), all in Q(fl), fl
// 0..30 (other fl: not supported): the words of inverseParkScalar for one element (each product
// toward minus infinity on its own, the difference and sum wrapping).
AlphaBeta inverseParkElement(std::int32_t d, std::int32_t q, std::int32_t theta,
                             std::int32_t fl) noexcept;

}  // namespace bqx
