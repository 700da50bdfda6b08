// The inverse Park transformation over plain arrays of Q-format words, with the ways of
// running it: one element at a time with qSinCos and qMul, and the branch-free lanes of
// inverse_park_lanes.h built for the baseline instruction set and, on x86, for AVX2. Every way
// gives the same words; inverseParkLoop runs the fastest one the processor has.
#pragma once

#include <cstdint>

#include "kernel/q_arith.h"
#include "kernel/trig.h"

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

// How inverseParkLoop computes.
enum class InverseParkPath : std::int32_t {
  automatic,  // the fastest of the others that this processor runs (the default)
  scalar,     // inverseParkScalar
  portable,   // the branch-free lanes for the baseline instruction set, vectorized where it can
  avx2,       // the branch-free lanes for AVX2 (x86 builds, on processors with AVX2)
};

// Whether this build and this processor can run the path; automatic always can.
bool inverseParkPathAvailable(InverseParkPath path) noexcept;

// Makes inverseParkLoop run `path` from now on (tests and benchmarks; the module leaves the
// default, automatic). Returns false and changes nothing when the path is not available.
bool setInverseParkPath(InverseParkPath path) noexcept;

// The path inverseParkLoop runs now, automatic resolved: scalar, portable or avx2.
InverseParkPath inverseParkPath() noexcept;

// The transformation of inverseParkScalar, computed by `path` (an unavailable one runs
// portable). Outputs that overlap inputs give the words of inverseParkScalar too.
void inverseParkLoopOn(InverseParkPath path, const std::int32_t* d, const std::int32_t* q,
                       const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                       std::int32_t count, std::int32_t fl) noexcept;

// The transformation of inverseParkScalar, computed by the path inverseParkPath() names.
void inverseParkLoop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                     std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                     std::int32_t fl) noexcept;
