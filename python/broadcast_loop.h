// One of the kernel's element loops run over the broadcast of its inputs: the longest run of
// trailing axes along which every input either lies in memory as the outputs do or holds one
// value goes to the loop in one call (one call for inputs of equal shapes); an input that
// holds one value along the run is repeated into a small buffer. Large calls run without
// Python's global lock.
#pragma once

#include <cstdint>

#include "python/word_operands.h"

namespace bqx_python {

// in[i] and out[j] point at `count` contiguous words each.
using ElementLoop = void (*)(const std::int32_t* const* in, std::int32_t* const* out,
                             std::int32_t count, std::int32_t fl);

inline constexpr int kMaxInputs = 3;
inline constexpr int kMaxOutputs = 2;

// Calls from this many elements on release the global lock while the loop runs.
inline constexpr npy_intp kReleaseLockFrom = 8192;

// Runs `loop` over `shape`: ins[0..inputCount) broadcast to it, outs[0..outputCount) of exactly
// that shape and C-contiguous. Returns false with MemoryError set when a buffer fails.
bool runBroadcast(ElementLoop loop, const WordOperand* ins, int inputCount,
                  PyArrayObject* const* outs, int outputCount, const Shape& shape, std::int32_t fl);

}  // namespace bqx_python
