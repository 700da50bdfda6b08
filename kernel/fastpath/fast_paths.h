// The loops that use the processor's exact widening multiplies: a 32x32-bit multiply whose
// 64-bit result is the exact product, which is what the kernel's high and low products are
// defined to be. Each loop gives the words of inverseParkScalar (inverse_park.h) for every input;
// each lives in a file of its own, named for its instruction set.
#pragma once

#include <cstdint>

#include "kernel/inverse_park.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && defined(__SSE2__)
#define BQX_WIDE_X86 1
#else
#define BQX_WIDE_X86 0
#endif

// The AVX-512 loop needs the compiler's AVX-512 intrinsics under a function's target attribute
// (GCC or Clang on x86, 32 or 64 bits, Linux or Windows).
#if BQX_WIDE_X86 && (defined(__clang__) || __GNUC__ >= 8)
#define BQX_WIDE_AVX512 1
#else
#define BQX_WIDE_AVX512 0
#endif

// The Cortex-M cores whose Thumb-2 instruction set has smull and umull: Armv7-M, Armv7E-M and
// Armv8-M Mainline (and later M-profile architectures). Armv6-M and Armv8-M Baseline have a
// 32x32->32 multiply only.
// BQX_ARM_PATH_ON_ANY_PROCESSOR builds the path's steps with native 64-bit products wherever
// the build runs, for the tests on the build machine.
#if defined(__arm__) && defined(__ARM_ARCH_PROFILE) && __ARM_ARCH_PROFILE == 'M' && \
    defined(__ARM_ARCH_ISA_THUMB) && __ARM_ARCH_ISA_THUMB >= 2
#define BQX_WIDE_ARM 1
#define BQX_WIDE_ARM_SMULL 1
#elif defined(BQX_ARM_PATH_ON_ANY_PROCESSOR)
#define BQX_WIDE_ARM 1
#define BQX_WIDE_ARM_SMULL 0
#else
#define BQX_WIDE_ARM 0
#define BQX_WIDE_ARM_SMULL 0
#endif

// The cores among those with smull that also have the DSP instructions (smmla, smlatb:
// Armv7E-M, Armv8-M Mainline with its DSP extension, Armv8.1-M).
#if BQX_WIDE_ARM_SMULL && defined(__ARM_FEATURE_DSP)
#define BQX_WIDE_ARM_DSP 1
#else
#define BQX_WIDE_ARM_DSP 0
#endif

// The cores among those with smull that also have Helium, the M-profile vector extension
// (Armv8.1-M with MVE, the M55; GCC enables it with a floating-point ABI, softfp or hard).
#if BQX_WIDE_ARM_SMULL && defined(__ARM_FEATURE_MVE)
#define BQX_WIDE_HELIUM 1
#else
#define BQX_WIDE_HELIUM 0
#endif

namespace bqx {

#if BQX_WIDE_HELIUM
// Four lanes at a time with Helium's vmulh, vmul and gathers (wide_helium.cpp). Each block of
// four reads its inputs before it writes its outputs (see blocksMatchElementOrder).
void wideHeliumLoop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                    std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                    std::int32_t fl) noexcept;

// The shortest width at which the Helium loop is ahead of the one-element smull loop.
inline constexpr std::int32_t kHeliumShortestWidth = 2;
#endif

#if BQX_WIDE_ARM
// One element at a time with smull and umull (wide_arm.cpp).
void wideArmLoop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                 std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                 std::int32_t fl) noexcept;
#endif

#if BQX_WIDE_ARM_DSP
// One element of wideArmLoop with its fraction length checked: alpha to out[0], beta to out[1]
// and 1, or nothing written and 0 for fl outside 0..30 (wide_arm.cpp).
int wideArmInverseParkOne(std::int32_t d, std::int32_t q, std::int32_t theta, std::int32_t fl,
                          std::int32_t* out) noexcept;
#endif

#if BQX_WIDE_X86
// One element at a time with native 64-bit products (wide_scalar.cpp). Reads every input of an
// element before it writes the element, so any overlap of outputs and inputs gives the words of
// inverseParkScalar.
void wideScalarLoop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                    std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                    std::int32_t fl) noexcept;

// One element at a time with SSE4.1's signed widening multiply, the sine's and the cosine's steps
// side by side (wide_sse41.cpp); only on a processor that reports SSE4.1. Reads every input of an
// element before it writes the element, as wideScalarLoop does.
void wideSse41Loop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                   std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                   std::int32_t fl) noexcept;
bool processorRunsSse41() noexcept;

// Four lanes with SSE2's unsigned widening multiply and a sign correction (wide_sse2.cpp).
void wideSse2Loop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                  std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                  std::int32_t fl) noexcept;

// Eight lanes with AVX2's signed widening multiply and table gathers (wide_avx2.cpp); only on a
// processor that reports AVX2.
void wideAvx2Loop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                  std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                  std::int32_t fl) noexcept;
#endif

#if BQX_WIDE_AVX512
// Sixteen lanes with AVX-512's signed widening multiply, table gathers and a masked last block
// (wide_avx512.cpp); only where the processor reports AVX-512 F, VL, BW and DQ and the system
// saves the registers (XGETBV).
void wideAvx512Loop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                    std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                    std::int32_t fl) noexcept;
bool processorRunsAvx512() noexcept;
#endif

// The shift counts of the vector loops that depend on the fraction length fl (0..30), fixed
// once per call; each loop loads them into its shift-count registers.
struct WideShiftCounts {
  int stepLeft;      // 9 - fl for fl <= 8, else 0: |angle| up to Q9 step counts
  int stepRight;     // fl - 9 for fl >= 9, else 0: |angle| down to Q9 step counts
  int fractionLeft;  // 32 - stepRight: the bits below the step count (a count of 32 gives 0)
  int resultRight;   // 30 - fl: Q30 sine and cosine down to Q(fl)
  int productRight;  // fl: the 64-bit product down to Q(fl)
  int productLeft;   // 32 - fl: the odd lanes' product up into the high word
};

constexpr WideShiftCounts wideShiftCounts(std::int32_t fl) noexcept {
  const int right = fl >= 9 ? fl - 9 : 0;
  return {fl <= 8 ? 9 - fl : 0, right, 32 - right, 30 - fl, fl, 32 - fl};
}

// Whether a loop that reads a block of `lanes` elements of every input before it writes that
// block of both outputs gives the words of the one-element-at-a-time loop: true when no output
// overlaps an input, or an overlapping output starts at or below its input (the block's reads then
// see nothing that an earlier element wrote, as one element at a time would not).
inline bool blocksMatchElementOrder(const std::int32_t* d, const std::int32_t* q,
                                    const std::int32_t* theta, const std::int32_t* alpha,
                                    const std::int32_t* beta, std::int32_t count) noexcept {
  const auto n = static_cast<std::uintptr_t>(count) * sizeof(std::int32_t);
  const auto safe = [n](const std::int32_t* out, const std::int32_t* in) {
    const auto o = reinterpret_cast<std::uintptr_t>(out);
    const auto i = reinterpret_cast<std::uintptr_t>(in);
    return o <= i || o >= i + n;
  };
  return safe(alpha, d) && safe(alpha, q) && safe(alpha, theta) && safe(beta, d) && safe(beta, q) &&
         safe(beta, theta);
}

}  // namespace bqx
