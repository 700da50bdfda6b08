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
    const SinCos sc = qSinCos(theta[i], fl);
    const auto dCos = static_cast<std::uint32_t>(qMul(d[i], sc.cos, fl));
    const auto qSinT = static_cast<std::uint32_t>(qMul(q[i], sc.sin, fl));
    const auto qCosT = static_cast<std::uint32_t>(qMul(q[i], sc.cos, fl));
    const auto dSin = static_cast<std::uint32_t>(qMul(d[i], sc.sin, fl));
    alpha[i] = static_cast<std::int32_t>(dCos - qSinT);
    beta[i] = static_cast<std::int32_t>(qCosT + dSin);
  }
}
