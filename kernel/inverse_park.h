// The inverse Park transformation over plain arrays of Q-format words, with the ways of
// running it: one element at a time with qSinCos and qMul, the branch-free lanes of
// inverse_park_lanes.h built for the baseline instruction set and, on x86, for AVX2, and the fast
// paths of kernel/fastpath, which take each exact product from the processor's widening
// multiply. Every way gives the same words; inverseParkLoop runs the fastest one the processor
// has for the width of the call.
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
  automatic,   // chosen per call by width among the fastest this processor runs (the default)
  scalar,      // inverseParkScalar
  portable,    // the branch-free lanes for the baseline instruction set, vectorized where it can
  avx2,        // the branch-free lanes for AVX2 (x86 builds, on processors with AVX2)
  wideScalar,  // one element at a time with native 64-bit products (fast-path builds)
  wideSse2,    // four lanes with SSE2 widening multiplies (fast-path builds on x86)
  wideAvx2,    // eight lanes with AVX2 widening multiplies and gathers (x86, with AVX2)
  wideAvx512,  // sixteen lanes with AVX-512 widening multiplies and gathers (x86, with AVX-512)
};

// Every path but automatic, each of which a caller may force (where it is available).
inline constexpr InverseParkPath kInverseParkPaths[] = {
    InverseParkPath::scalar,     InverseParkPath::portable, InverseParkPath::avx2,
    InverseParkPath::wideScalar, InverseParkPath::wideSse2, InverseParkPath::wideAvx2,
    InverseParkPath::wideAvx512,
};

// The path's name as the enumerator spells it, for messages and reports.
constexpr const char* inverseParkPathName(InverseParkPath path) noexcept {
  switch (path) {
    case InverseParkPath::automatic:
      return "automatic";
    case InverseParkPath::scalar:
      return "scalar";
    case InverseParkPath::portable:
      return "portable";
    case InverseParkPath::avx2:
      return "avx2";
    case InverseParkPath::wideScalar:
      return "wideScalar";
    case InverseParkPath::wideSse2:
      return "wideSse2";
    case InverseParkPath::wideAvx2:
      return "wideAvx2";
    case InverseParkPath::wideAvx512:
      return "wideAvx512";
  }
  return "?";
}

// The choice of path below is made, and defined, one layer up, in kernel/fastpath/dispatch.cpp
// (target kernel_fastpath, built in every configuration): it chooses among these 32-bit loops
// and the fast paths.

// Whether this build and this processor can run the path; automatic always can.
bool inverseParkPathAvailable(InverseParkPath path) noexcept;

// Makes inverseParkLoop run `path` from now on (tests and benchmarks; the module leaves the
// default, automatic). Returns false and changes nothing when the path is not available.
bool setInverseParkPath(InverseParkPath path) noexcept;

// The path inverseParkLoop runs now for long signals, automatic resolved.
InverseParkPath inverseParkPath() noexcept;

// The path inverseParkLoop takes for a call of `count` elements: automatic resolved as the
// width decides it (short signals run one element at a time, long ones in vector lanes).
InverseParkPath inverseParkPathFor(std::int32_t count) noexcept;

// The transformation of inverseParkScalar, computed by `path` (automatic chooses by width as
// inverseParkLoop does; an unavailable one runs portable). Outputs that overlap inputs give the
// words of inverseParkScalar too.
void inverseParkLoopOn(InverseParkPath path, const std::int32_t* d, const std::int32_t* q,
                       const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                       std::int32_t count, std::int32_t fl) noexcept;

// The transformation of inverseParkScalar, computed by the path inverseParkPath() names.
void inverseParkLoop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                     std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                     std::int32_t fl) noexcept;
