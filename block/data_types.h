// The block's part in the host's data type propagation: accept or refuse a
// proposed port type, then give every port that is still dynamic a signed
// 32-bit type with the accepted fraction length, and insist that connected
// ports are fixed-point.
#pragma once

#include <cstdint>

#include "block/ports.h"
#include "gateway/host_records.h"

namespace inverse_park_block {

inline constexpr char kInputTypeMessage[] =
    "Input must be signed 32-bit fixed-point (with zero bias and power-of-two slope).";
inline constexpr char kInputFractionLengthMessage[] =
    "The input fraction length has to be between 1 and 29 (inclusive)";
inline constexpr char kOutputTypeMessage[] =
    "Output must be signed 32-bit fixed-point (with zero bias and power-of-two slope).";
inline constexpr char kInputNotFixedPointMessage[] = "Input must be fixed-point.";
inline constexpr char kOutputNotFixedPointMessage[] = "Output must be fixed-point.";

// Sets the proposed id on input port `port` (before any test), accepts it only
// as a signed 32-bit power-of-two-slope zero-bias type with a fraction length
// from 1 to 29, then runs the propagation over all five ports.
void mdlSetInputPortDataType(BlockInstance* block, std::int32_t port, std::int32_t id);
// The same for output port `port`; any fraction length is accepted.
void mdlSetOutputPortDataType(BlockInstance* block, std::int32_t port, std::int32_t id);

}  // namespace inverse_park_block
