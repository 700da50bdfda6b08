// The steps of sinCosOnFastPath and inverseParkElement (one_element.h), inline, so that the C
// API's calls take them without a call of their own, and the array loop of a Cortex-M core.
// BQX_FAST_PATHS (default 1) chooses: with it, the smull path's steps (wide_arm.h) where the core
// multiplies 32x32->64 bits in one instruction; without it, or on a core without such a multiply,
// the kernel's 32-bit steps.
#pragma once

#include <cstdint>

#include "kernel/fastpath/fast_paths.h"
#include "kernel/fastpath/inverse_park_paths.h"
#include "kernel/fastpath/one_element.h"
#include "kernel/inverse_park.h"
#include "kernel/inverse_park_lanes.h"
#include "kernel/trig.h"

#ifndef BQX_FAST_PATHS
#define BQX_FAST_PATHS 1
#endif

#if BQX_FAST_PATHS && (BQX_WIDE_ARM || BQX_WIDE_X86)
#define BQX_ONE_ELEMENT_WIDE 1
#include "kernel/fastpath/wide_arm.h"
#else
#define BQX_ONE_ELEMENT_WIDE 0
#endif

namespace bqx::one_element {

[[gnu::always_inline]] inline SinCos sinCos(std::int32_t x, std::int32_t q) noexcept {
#if BQX_ONE_ELEMENT_WIDE
  return wide_arm::armSinCos(x, wide_arm::armFormat(q));
#else
  const LaneSinCos sc = laneSinCos(x, laneShifts(q));
  return {static_cast<std::int32_t>(sc.sine), static_cast<std::int32_t>(sc.cosine)};
#endif
}

[[gnu::always_inline]] inline AlphaBeta inverseParkElement(std::int32_t d, std::int32_t q,
                                                           std::int32_t theta,
                                                           std::int32_t fl) noexcept {
  AlphaBeta r;
#if BQX_ONE_ELEMENT_WIDE
  wide_arm::armElement(d, q, theta, r.alpha, r.beta, wide_arm::armFormat(fl));
#else
  inverseParkLane(d, q, theta, r.alpha, r.beta, laneShifts(fl));
#endif
  return r;
}

// The loop inverseParkLoopAutomatic runs on a Cortex-M core, where the table of paths fixes it
// when compiling (its last row: wideArm where the core has smull and the fast paths are built,
// portable elsewhere), called directly, so that a firmware that calls the C API links neither
// the table nor its state, with or without --gc-sections. Elsewhere the table's choice per call.
[[gnu::always_inline]] inline void arrayLoop(const std::int32_t* d, const std::int32_t* q,
                                             const std::int32_t* theta, std::int32_t* alpha,
                                             std::int32_t* beta, std::int32_t count,
                                             std::int32_t fl) noexcept {
#if BQX_FAST_PATHS && BQX_WIDE_ARM_SMULL
  wideArmLoop(d, q, theta, alpha, beta, count, fl);
#elif defined(__arm__)
  inverseParkPortable(d, q, theta, alpha, beta, count, fl);
#else
  inverseParkLoopAutomatic(d, q, theta, alpha, beta, count, fl);
#endif
}

}  // namespace bqx::one_element
