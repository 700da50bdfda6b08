// The block's declaration of itself: parameter count, ports, sample time and
// options.
#pragma once

#include <cstdint>

#include "block/ports.h"
#include "gateway/host_records.h"

namespace inverse_park_block {

inline constexpr std::int32_t kNumParams = 0;  // no dialog parameters
inline constexpr double kSamplePeriod = -1.0;
inline constexpr double kSampleOffset = 1.0;

// Declares the block in the host's instance: runs the parameter check, then
// three inputs and two outputs with dynamic dimensions and types, inherited
// frames and real signals, one sample time, and the option bits. Stops at once,
// without a message, when the check fails or a host service refuses.
void mdlDeclareSizes(BlockInstance* block);

// Stores `expected` in numParamsExpected, then answers whether the host passed
// exactly that many dialog parameters. Stores no message.
bool checkParameterCount(BlockInstance* block, std::int32_t expected);

// Writes the period -1.0 and the offset 1.0 into element 0 of the sample-time
// arrays, and nothing else.
void mdlDeclareSampleTimes(BlockInstance* block);

}  // namespace inverse_park_block
