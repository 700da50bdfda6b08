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

// blocksMatchElementOrder for count >= 1, without an early exit: the same answer in the same
// few instructions whatever the addresses, so that a call's count does not depend on where its
// arrays lie. An output overlaps an input the wrong way when it starts 1 to n - 1 bytes above
// it (n the bytes of a signal): then out - in - 1, modulo the address space, is below n - 1;
// for an output at or below the input, or past its end, it is n - 1 or more.
[[gnu::always_inline]] inline bool blocksKeepElementOrder(
    const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
    const std::int32_t* alpha, const std::int32_t* beta, std::int32_t count) noexcept {
  const std::uintptr_t last = static_cast<std::uintptr_t>(count) * sizeof(std::int32_t) - 1u;
  const auto above = [last](const std::int32_t* out, const std::int32_t* in) {
    return static_cast<unsigned>(
        reinterpret_cast<std::uintptr_t>(out) - reinterpret_cast<std::uintptr_t>(in) - 1u < last);
  };
  return (above(alpha, d) | above(alpha, q) | above(alpha, theta) | above(beta, d) |
          above(beta, q) | above(beta, theta)) == 0;
}

[[gnu::always_inline]] inline SinCos sinCos(std::int32_t x, std::int32_t q) noexcept {
#if BQX_ONE_ELEMENT_WIDE
  return wide_arm::armSinCos(x, wide_arm::armFormat(q));
#else
  const LaneSinCosQ30 sc = laneSinCosQ30(x, laneFormat(q));
  return {static_cast<std::int32_t>(sc.sine) >> (30 - q),
          static_cast<std::int32_t>(sc.cosine) >> (30 - q)};
#endif
}

[[gnu::always_inline]] inline AlphaBeta inverseParkElement(std::int32_t d, std::int32_t q,
                                                           std::int32_t theta,
                                                           std::int32_t fl) noexcept {
  AlphaBeta r;
#if BQX_ONE_ELEMENT_WIDE
  wide_arm::armElement(d, q, theta, r.alpha, r.beta, wide_arm::armFormat(fl));
#elif defined(__ARM_ARCH_6M__)
  // The lane in assembly: fewer instructions than the compiler's lane inline.
  static_assert(sizeof(AlphaBeta) == 2 * sizeof(std::int32_t));
  inverseParkOneThumb1(d, q, theta, fl, &r.alpha);
#else
  inverseParkLaneQ30(d, q, theta, r.alpha, r.beta, laneFormat(fl));
#endif
  return r;
}

// The loop inverseParkLoopAutomatic runs on a Cortex-M core, where the table of paths fixes it
// when compiling (its last row: wideArm where the core has smull and the fast paths are built,
// portable elsewhere; on a core with Helium, wideHelium from its shortest width on where the
// outputs allow blocks, as automatic chooses), called directly, so that a firmware that calls the C
// API links neither the table nor its state, with or without --gc-sections. Elsewhere the table's
// choice per call.
[[gnu::always_inline]] inline void arrayLoop(const std::int32_t* d, const std::int32_t* q,
                                             const std::int32_t* theta, std::int32_t* alpha,
                                             std::int32_t* beta, std::int32_t count,
                                             std::int32_t fl) noexcept {
#if BQX_FAST_PATHS && BQX_WIDE_HELIUM
  // The table's choice by width and overlap, as automatic makes it.
  if (count >= kHeliumShortestWidth && blocksKeepElementOrder(d, q, theta, alpha, beta, count)) {
    wideHeliumLoop(d, q, theta, alpha, beta, count, fl);
  } else {
    wideArmLoop(d, q, theta, alpha, beta, count, fl);
  }
#elif BQX_FAST_PATHS && BQX_WIDE_ARM_SMULL
  wideArmLoop(d, q, theta, alpha, beta, count, fl);
#elif defined(__arm__)
  inverseParkPortable(d, q, theta, alpha, beta, count, fl);
#else
  inverseParkLoopAutomatic(d, q, theta, alpha, beta, count, fl);
#endif
}

}  // namespace bqx::one_element
