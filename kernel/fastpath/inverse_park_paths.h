// The ways of running the inverse Park loop and the choice among them: the kernel's 32-bit loops
// (kernel/inverse_park.h) and the fast paths, which take each exact product from the processor's
// widening multiply. Every path gives the words of inverseParkScalar; inverseParkLoop runs the
// fastest one this build and processor have for the width of the call. Defined by the
// kernel_fastpath target, from one table of paths (dispatch.cpp).
#pragma once

#include <cstdint>
#include <span>

#include "kernel/fastpath/path_table.h"

namespace bqx {

// A path's identity; its name, availability, loop and shortest width are its row in
// inverseParkPaths().
enum class InverseParkPath : std::int32_t {
  automatic,   // chosen per call by width among the fastest this processor runs (the default)
  scalar,      // inverseParkScalar
  portable,    // the branch-free lanes for the baseline instruction set, vectorized where it can
  avx2,        // the branch-free lanes for AVX2 (x86 builds, on processors with AVX2)
  wideScalar,  // one element at a time with native 64-bit products (fast-path builds on x86)
  wideSse41,   // one element at a time, sine and cosine side by side in SSE4.1 lanes (x86)
  wideSse2,    // four lanes with SSE2 widening multiplies (fast-path builds on x86)
  wideAvx2,    // eight lanes with AVX2 widening multiplies and gathers (x86, with AVX2)
  wideAvx512,  // sixteen lanes with AVX-512 widening multiplies and gathers (x86, with AVX-512)
  wideArm,     // one element at a time with smull and umull (Cortex-M cores that have them)
  wideHelium,  // four lanes with Helium's vmulh and gathers (Cortex-M cores with MVE: the M55)
};

// The loops every path has: the transformation of inverseParkScalar over count elements in Q(fl).
using InverseParkLoopFunction = void (*)(const std::int32_t* d, const std::int32_t* q,
                                         const std::int32_t* theta, std::int32_t* alpha,
                                         std::int32_t* beta, std::int32_t count,
                                         std::int32_t fl) noexcept;

// One row of the table of paths (kernel/fastpath/path_table.h).
using InverseParkPathRow = PathRow<InverseParkPath, InverseParkLoopFunction>;

// Every path this build has, automatic excluded, from the slowest to the fastest: automatic takes
// the last available row whose shortest width the call reaches.
std::span<const InverseParkPathRow> inverseParkPaths() noexcept;

// Whether every row of this build is always available, so that automatic runs the last row for
// every call and inverseParkLoopAutomatic calls that loop directly (the Cortex-M builds).
bool inverseParkAutomaticIsFixed() noexcept;

// The path's name ("automatic" for automatic, "?" for one this build does not have).
const char* inverseParkPathName(InverseParkPath path) noexcept;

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

// The path inverseParkLoop takes for this call: automatic resolved by the width and by how the
// outputs overlap the inputs (an output that begins above an input it overlaps runs one element
// at a time, as a block of lanes would read inputs an earlier element had overwritten).
InverseParkPath inverseParkPathForCall(const std::int32_t* d, const std::int32_t* q,
                                       const std::int32_t* theta, const std::int32_t* alpha,
                                       const std::int32_t* beta, std::int32_t count) noexcept;

// The transformation of inverseParkScalar, computed by `path` (automatic chooses by width and
// overlap as inverseParkLoop does; an unavailable one runs portable). Outputs that overlap inputs
// give the words of inverseParkScalar too.
void inverseParkLoopOn(InverseParkPath path, const std::int32_t* d, const std::int32_t* q,
                       const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                       std::int32_t count, std::int32_t fl) noexcept;

// The transformation of inverseParkScalar, computed by the path automatic takes for the call, as
// inverseParkLoopOn(InverseParkPath::automatic, ...) does, whatever path is set. Where the table
// fixes that path when compiling (every row always available, whatever their shortest widths: the
// Cortex-M builds) it calls the last row's loop directly, so that a program links that loop alone.
void inverseParkLoopAutomatic(const std::int32_t* d, const std::int32_t* q,
                              const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                              std::int32_t count, std::int32_t fl) noexcept;

// The transformation of inverseParkScalar, computed by the path inverseParkPath() names.
void inverseParkLoop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                     std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                     std::int32_t fl) noexcept;

}  // namespace bqx
