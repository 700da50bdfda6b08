// The inverse Park transformation over plain arrays of Q-format words.
#pragma once

#include <cstdint>

#include "kernel/q_arith.h"
#include "kernel/trig.h"

// For i in [0, count): alpha[i] = d·cos θ − q·sin θ, beta[i] = q·cos θ + d·sin θ,
// all five signals in Q(fl), θ in revolutions; fl must lie in 0..30.
// Each product goes down to Q(fl) on its own (qMul, toward minus infinity)
// before the difference or sum, which wrap modulo 2^32 and never saturate.
// count ≤ 0 writes nothing.
constexpr void inverseParkLoop(const std::int32_t* d, const std::int32_t* q,
                               const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                               std::int32_t count, std::int32_t fl) noexcept {
  for (std::int32_t i = 0; i < count; ++i) {
    // Both components are read before alpha is written, so that an output
    // array that shares storage with an input still gives the right beta.
    const std::int32_t di = d[i];
    const std::int32_t qi = q[i];
    const SinCos sc = qSinCos(theta[i], fl);
    alpha[i] = wrapSub(qMul(di, sc.cos, fl), qMul(qi, sc.sin, fl));
    beta[i] = wrapAdd(qMul(qi, sc.cos, fl), qMul(di, sc.sin, fl));
  }
}
