// The entry point's method-call rules for an instance the initialization call
// has registered (dims mode, the block's slots filled, the others left null
// as a host leaves them): how FLAG becomes an integer, and for each flag the
// block method it reaches or the text the dispatcher stores.
#pragma once

#include <cstdint>

#include "tests/model/known_messages.h"

namespace model {

// The integer a FLAG double converts to: truncated toward zero to 64 bits
// (NaN, infinities and values beyond 64 bits give the most negative 64-bit
// integer), then its low 32 bits.
inline std::int32_t convertFlag(double value) {
  std::int64_t wide = INT64_MIN;
  if (value >= -9223372036854775808.0 && value < 9223372036854775808.0)
    wide = static_cast<std::int64_t>(value);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
}

enum class Reaches {
  text,  // the dispatcher stores a text and calls nothing
  nothing,
  sampleTimes,
  outputs,
  checkParameters,  // the empty method
  inputDataType,
  outputDataType,
  inputDims,
  outputDims,
  inputFrame,
};

struct Dispatch {
  Reaches reaches;
  const char* text;  // for Reaches::text
};

inline Dispatch dispatch(std::int32_t flag) {
  switch (flag) {
    case 101:
      return {Reaches::sampleTimes, nullptr};
    case 103:
      return {Reaches::text, known::kNoVariableSampleTime};
    case 104:
      return {Reaches::outputs, nullptr};
    case 107:
      return {Reaches::nothing, nullptr};
    case 108:
      return {Reaches::text, known::kNoZeroCrossings};
    case 111:
      return {Reaches::text, "Unexpected call to mdlSetWorkWidths"};
    case 112:
      return {Reaches::checkParameters, nullptr};
    case 113:
      return {Reaches::inputDataType, nullptr};
    case 114:
      return {Reaches::outputDataType, nullptr};
    case 115:  // width mode only; the block runs in dims mode
      return {Reaches::text, "Unexpected call to mdlSetInputPortWidth"};
    case 116:
      return {Reaches::text, "Unexpected call to mdlSetOutputPortWidth"};
    case 120:
      return {Reaches::text, "Unexpected call to mdlSetInputPortComplexSignal"};
    case 121:
      return {Reaches::text, "Unexpected call to mdlSetOutputPortComplexSignal"};
    case 122:
      return {Reaches::text, "Unexpected call to mdlSetInputPortSampleTime"};
    case 123:
      return {Reaches::text, "Unexpected call to mdlSetOutputPortSampleTime"};
    case 126:
      return {Reaches::inputDims, nullptr};
    case 127:
      return {Reaches::outputDims, nullptr};
    case 128:
      return {Reaches::inputFrame, nullptr};
    case 131:
      return {Reaches::text, "Unexpected call to mdlSetDefaultPortDimensionInfo"};
    case 132:
      return {Reaches::text, "Unexpected call to mdlSetDefaultPortDataTypes"};
    case 133:
      return {Reaches::text, "Unexpected call to mdlSetDefaultPortComplexSignals"};
    default:
      return {Reaches::text, known::kInvalidFlag};
  }
}

}  // namespace model
