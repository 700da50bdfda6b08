// Dimension and frame propagation: the block's answers to the host's
// proposals of port dimensions and frame settings.
#pragma once

#include <cstdint>

#include "gateway/host_records.h"

namespace inverse_park_block {

inline constexpr char kInputNot1DOr2DMessage[] = "Input must be 1-D or 2-D.";
inline constexpr char kInputsDifferInDimsMessage[] = "All inputs must have same dimensions";

// Stores an input port's dimensions through the host; requires 1-D or 2-D;
// once every input width is known, requires equal input dimensions and hands
// the same DimsInfo to each output whose width is still -1.
void mdlSetInputPortDimensionInfo(BlockInstance* block, std::int32_t port,
                                  const DimsInfo* dimsInfo);

// Stores an output port's dimensions through the host; nothing else.
void mdlSetOutputPortDimensionInfo(BlockInstance* block, std::int32_t port,
                                   const DimsInfo* dimsInfo);

// Stores an input port's frame setting and copies it to every port whose
// setting still reads as inherited.
void mdlSetInputPortFrameData(BlockInstance* block, std::int32_t port, std::int32_t value);

// Hand a port's DimsInfo to the host's dimension service of its direction.
// A null service is skipped and counts as accepted; false when it refused.
bool storeInputPortDims(BlockInstance* block, std::int32_t port, const DimsInfo* dimsInfo);
bool storeOutputPortDims(BlockInstance* block, std::int32_t port, const DimsInfo* dimsInfo);

// True when the input port's numDims is 1 or 2.
bool inputPortIs1DOr2D(const BlockInstance* block, std::int32_t port);

// True when no input width is -1 (true without input ports).
bool allInputWidthsKnown(const BlockInstance* block);

// True when inputs a, b and c have the same numDims and the same dims entries;
// a common numDims of 0 or less compares no entries.
bool inputsHaveSameDims(const BlockInstance* block, std::int32_t a, std::int32_t b, std::int32_t c);

// The stored two-bit form of a frame setting passed by the host: -1 gives 3
// (inherited), any other value its lowest bit.
constexpr std::uint32_t storedFrameSetting(std::int32_t value) noexcept {
  return value == -1 ? kFrameInherited : (static_cast<std::uint32_t>(value) & 1u);
}

// A stored setting reads as inherited when its higher bit is set (2 or 3).
constexpr bool frameSettingReadsInherited(std::uint32_t stored) noexcept {
  return (stored & 2u) != 0;
}

}  // namespace inverse_park_block
