// The paths of inverse_park.h that use 32-bit operations only, and so build for every target:
// scalar, portable and, on x86, avx2. The choice between every path, these and the fast ones,
// lives with the fast paths.
#pragma once

#include <cstdint>

#include "kernel/inverse_park.h"

// Whether `path` is one of these and runs on this processor.
bool referencePathAvailable(InverseParkPath path) noexcept;

// The transformation of inverseParkScalar by `path`: scalar, avx2 where the processor has it,
// portable for anything else.
void referenceLoopOn(InverseParkPath path, const std::int32_t* d, const std::int32_t* q,
                     const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                     std::int32_t count, std::int32_t fl) noexcept;
