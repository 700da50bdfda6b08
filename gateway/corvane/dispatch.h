// Method calls: the flag of a method call selects one block method.
#pragma once

#include <cstdint>

#include "gateway/host_records.h"

inline constexpr char kInvalidFlagMessage[] = "Invalid flag encountered in corvane";
inline constexpr char kUnexpectedSetWorkWidths[] = "Unexpected call to mdlSetWorkWidths";
inline constexpr char kUnexpectedCheckParameters[] = "Unexpected call to mdlCheckParameters";
inline constexpr char kUnexpectedSetInputPortDataType[] =
    "Unexpected call to mdlSetInputPortDataType";
inline constexpr char kUnexpectedSetOutputPortDataType[] =
    "Unexpected call to mdlSetOutputPortDataType";
inline constexpr char kUnexpectedSetInputPortWidth[] = "Unexpected call to mdlSetInputPortWidth";
inline constexpr char kUnexpectedSetOutputPortWidth[] = "Unexpected call to mdlSetOutputPortWidth";
inline constexpr char kUnexpectedSetInputPortComplexSignal[] =
    "Unexpected call to mdlSetInputPortComplexSignal";
inline constexpr char kUnexpectedSetOutputPortComplexSignal[] =
    "Unexpected call to mdlSetOutputPortComplexSignal";
inline constexpr char kUnexpectedSetInputPortSampleTime[] =
    "Unexpected call to mdlSetInputPortSampleTime";
inline constexpr char kUnexpectedSetOutputPortSampleTime[] =
    "Unexpected call to mdlSetOutputPortSampleTime";
inline constexpr char kUnexpectedSetInputPortDimensionInfo[] =
    "Unexpected call to mdlSetInputPortDimensionInfo";
inline constexpr char kUnexpectedSetOutputPortDimensionInfo[] =
    "Unexpected call to mdlSetOutputPortDimensionInfo";
inline constexpr char kUnexpectedSetInputPortFrameData[] =
    "Unexpected call to mdlSetInputPortFrameData";
inline constexpr char kUnexpectedSetDefaultPortDimensionInfo[] =
    "Unexpected call to mdlSetDefaultPortDimensionInfo";
inline constexpr char kUnexpectedSetDefaultPortDataTypes[] =
    "Unexpected call to mdlSetDefaultPortDataTypes";
inline constexpr char kUnexpectedSetDefaultPortComplexSignals[] =
    "Unexpected call to mdlSetDefaultPortComplexSignals";

// The task argument of an outputs call: -2 when callArg holds -2, else 0.
constexpr std::int32_t outputsTaskArgument(std::int32_t callArgValue) noexcept {
  return callArgValue == -2 ? -2 : 0;
}

// Runs the method registered for the flag, or stores the flag's text in the
// root's errorStatus when there is none. Allocates nothing, formats nothing:
// one range test and one table lookup before the method runs.
void dispatchMethodCall(BlockInstance* block, std::int32_t flag) noexcept;
