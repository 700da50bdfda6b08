// The shift counts of wideShiftCounts in SSE registers, for the vector loops' shifts by a
// register count: SSE2, AVX2 and AVX-512 shifts all take their count from the low 64 bits of an
// XMM register, so every x86 vector loop loads the same six once per call.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "kernel/fastpath/fast_paths.h"

namespace bqx {

struct WideShiftRegisters {
  __m128i stepLeft, stepRight, fractionLeft, resultRight, productRight, productLeft;
};

inline WideShiftRegisters wideShiftRegisters(std::int32_t fl) noexcept {
  const WideShiftCounts c = wideShiftCounts(fl);
  return {_mm_cvtsi32_si128(c.stepLeft),     _mm_cvtsi32_si128(c.stepRight),
          _mm_cvtsi32_si128(c.fractionLeft), _mm_cvtsi32_si128(c.resultRight),
          _mm_cvtsi32_si128(c.productRight), _mm_cvtsi32_si128(c.productLeft)};
}

}  // namespace bqx
