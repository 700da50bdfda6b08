// The method flags a method call can carry, and the names of the methods they
// call as the host's messages name them. The dispatcher knows 101 to 133;
// every other value is invalid.
#pragma once

#include <cstdint>

namespace method_flag {
// The range has gaps: 102, 105, 106, 109, 110, 117 to 119, 124, 125, 129 and 130 have no constant
// here.
inline constexpr std::int32_t kDeclareSampleTimes = 101;
inline constexpr std::int32_t kNextVariableHit = 103;
inline constexpr std::int32_t kComputeOutputs = 104;
// In range but without a method: methodName answers null for it, as it does for the gaps.
inline constexpr std::int32_t kNoOp = 107;
inline constexpr std::int32_t kZeroCrossings = 108;
inline constexpr std::int32_t kSetWorkWidths = 111;
inline constexpr std::int32_t kCheckParameters = 112;
inline constexpr std::int32_t kSetInputPortDataType = 113;
inline constexpr std::int32_t kSetOutputPortDataType = 114;
// Width flags (115, 116) and dimension flags (126, 127) share the instance's port-size slots; the
// usesPortDimsInfo bit says which member of the union is live.
inline constexpr std::int32_t kSetInputPortWidth = 115;
inline constexpr std::int32_t kSetOutputPortWidth = 116;
inline constexpr std::int32_t kSetInputPortComplexSignal = 120;
inline constexpr std::int32_t kSetOutputPortComplexSignal = 121;
inline constexpr std::int32_t kSetInputPortSampleTime = 122;
inline constexpr std::int32_t kSetOutputPortSampleTime = 123;
inline constexpr std::int32_t kSetInputPortDimensionInfo = 126;
inline constexpr std::int32_t kSetOutputPortDimensionInfo = 127;
// The slots for 128 and for 131 to 133 are in ExtMethodTable, not in the instance itself.
inline constexpr std::int32_t kSetInputPortFrameData = 128;
inline constexpr std::int32_t kSetDefaultPortDimensionInfo = 131;
inline constexpr std::int32_t kSetDefaultPortDataTypes = 132;
inline constexpr std::int32_t kSetDefaultPortComplexSignals = 133;

// Both bounds are inclusive; a flag above 133 needs kLast raised with it.
inline constexpr std::int32_t kFirst = 101;
inline constexpr std::int32_t kLast = 133;
// With both ends counted, flag - kFirst runs from 0 for 101 to 32 for 133.
inline constexpr std::int32_t kCount = kLast - kFirst + 1;  // 33

// The method a flag calls, by name; null for a flag that calls none.
constexpr const char* methodName(std::int32_t flag) noexcept {
  // The names are string literals, so a caller may keep the pointer. A new flag needs a case here,
  // or it counts as calling no method.
  switch (flag) {
    case kDeclareSampleTimes:
      return "mdlDeclareSampleTimes";
    case kNextVariableHit:
      return "mdlGetTimeOfNextVarHit";
    case kComputeOutputs:
      return "mdlComputeOutputs";
    case kZeroCrossings:
      return "mdlZeroCrossings";
    case kSetWorkWidths:
      return "mdlSetWorkWidths";
    case kCheckParameters:
      return "mdlCheckParameters";
    case kSetInputPortDataType:
      return "mdlSetInputPortDataType";
    case kSetOutputPortDataType:
      return "mdlSetOutputPortDataType";
    case kSetInputPortWidth:
      return "mdlSetInputPortWidth";
    case kSetOutputPortWidth:
      return "mdlSetOutputPortWidth";
    case kSetInputPortComplexSignal:
      return "mdlSetInputPortComplexSignal";
    case kSetOutputPortComplexSignal:
      return "mdlSetOutputPortComplexSignal";
    case kSetInputPortSampleTime:
      return "mdlSetInputPortSampleTime";
    case kSetOutputPortSampleTime:
      return "mdlSetOutputPortSampleTime";
    case kSetInputPortDimensionInfo:
      return "mdlSetInputPortDimensionInfo";
    case kSetOutputPortDimensionInfo:
      return "mdlSetOutputPortDimensionInfo";
    case kSetInputPortFrameData:
      return "mdlSetInputPortFrameData";
    case kSetDefaultPortDimensionInfo:
      return "mdlSetDefaultPortDimensionInfo";
    case kSetDefaultPortDataTypes:
      return "mdlSetDefaultPortDataTypes";
    case kSetDefaultPortComplexSignals:
      return "mdlSetDefaultPortComplexSignals";
    // Reached by kNoOp, the gaps and values outside the range, so test the result before printing
    // it.
    default:
      return nullptr;
  }
}
}  // namespace method_flag
