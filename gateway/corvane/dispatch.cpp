#include "gateway/corvane/dispatch.h"

#include <iterator>

#include "block/configuration.h"
#include "gateway/corvane/method_flags.h"
#include "gateway/error_stubs.h"
#include "kernel/outputs_method.h"

namespace {

using Handler = void (*)(BlockInstance*);

void invalidFlag(BlockInstance* block) {
  setErrorStatus(block, kInvalidFlagMessage);
}

void computeOutputs(BlockInstance* block) {
  mdlComputeOutputs(block, outputsTaskArgument(callArg(block)));
}

template <BlockMethodFn BlockInstance::*Slot, const char* Unexpected>
void callBlockSlot(BlockInstance* block) {
  if (BlockMethodFn method = block->*Slot) {
    method(block);
  } else {
    setErrorStatus(block, Unexpected);
  }
}

template <BlockMethodFn ExtMethodTable::*Slot, const char* Unexpected>
void callExtSlot(BlockInstance* block) {
  if (BlockMethodFn method = block->extMethods->*Slot) {
    method(block);
  } else {
    setErrorStatus(block, Unexpected);
  }
}

template <PortIntMethodFn BlockInstance::*Slot, const char* Unexpected>
void callPortIntSlot(BlockInstance* block) {
  if (PortIntMethodFn method = block->*Slot) {
    method(block, callArg(block), block->hostContext->intArg);
  } else {
    setErrorStatus(block, Unexpected);
  }
}

void callFrameDataSlot(BlockInstance* block) {
  if (PortIntMethodFn method = block->extMethods->inputPortFrameDataMethod) {
    method(block, callArg(block), block->hostContext->intArg);
  } else {
    setErrorStatus(block, kUnexpectedSetInputPortFrameData);
  }
}

template <PortSampleTimeMethodFn BlockInstance::*Slot, const char* Unexpected>
void callSampleTimeSlot(BlockInstance* block) {
  if (PortSampleTimeMethodFn method = block->*Slot) {
    const HostContext* context = block->hostContext;
    method(block, callArg(block), context->sampleTimeArg, context->offsetTimeArg);
  } else {
    setErrorStatus(block, Unexpected);
  }
}

// A port-size slot answers its width flag in width mode only; the mode is
// tested before the slot (so only the live member of the slot is read), and
// either failure stores the same text.
template <PortSizeMethod BlockInstance::*Slot, const char* Unexpected>
void callWidthSlot(BlockInstance* block) {
  if (!usesPortDimsInfo(block)) {
    if (PortIntMethodFn method = (block->*Slot).width) {
      method(block, callArg(block), block->hostContext->intArg);
      return;
    }
  }
  setErrorStatus(block, Unexpected);
}

// ... and its dimension flag in dims mode only.
template <PortSizeMethod BlockInstance::*Slot, const char* Unexpected>
void callDimsSlot(BlockInstance* block) {
  if (usesPortDimsInfo(block)) {
    if (PortDimsMethodFn method = (block->*Slot).dims) {
      method(block, callArg(block), block->hostContext->dimsArg);
      return;
    }
  }
  setErrorStatus(block, Unexpected);
}

using B = BlockInstance;
using E = ExtMethodTable;

// Indexed by flag - 101.
constexpr Handler kHandlers[] = {
    mdlDeclareSampleTimes,                                                                 // 101
    invalidFlag,                                                                           // 102
    mdlNoVariableSampleTime,                                                               // 103
    computeOutputs,                                                                        // 104
    invalidFlag,                                                                           // 105
    invalidFlag,                                                                           // 106
    mdlDoNothing,                                                                          // 107
    mdlNoZeroCrossings,                                                                    // 108
    invalidFlag,                                                                           // 109
    invalidFlag,                                                                           // 110
    callBlockSlot<&B::workWidthsMethod, kUnexpectedSetWorkWidths>,                         // 111
    callBlockSlot<&B::checkParametersMethod, kUnexpectedCheckParameters>,                  // 112
    callPortIntSlot<&B::inputPortDataTypeMethod, kUnexpectedSetInputPortDataType>,         // 113
    callPortIntSlot<&B::outputPortDataTypeMethod, kUnexpectedSetOutputPortDataType>,       // 114
    callWidthSlot<&B::inputPortDimsMethod, kUnexpectedSetInputPortWidth>,                  // 115
    callWidthSlot<&B::outputPortDimsMethod, kUnexpectedSetOutputPortWidth>,                // 116
    invalidFlag,                                                                           // 117
    invalidFlag,                                                                           // 118
    invalidFlag,                                                                           // 119
    callPortIntSlot<&B::inputPortComplexMethod, kUnexpectedSetInputPortComplexSignal>,     // 120
    callPortIntSlot<&B::outputPortComplexMethod, kUnexpectedSetOutputPortComplexSignal>,   // 121
    callSampleTimeSlot<&B::inputPortSampleTimeMethod, kUnexpectedSetInputPortSampleTime>,  // 122
    callSampleTimeSlot<&B::outputPortSampleTimeMethod,
                       kUnexpectedSetOutputPortSampleTime>,                              // 123
    invalidFlag,                                                                         // 124
    invalidFlag,                                                                         // 125
    callDimsSlot<&B::inputPortDimsMethod, kUnexpectedSetInputPortDimensionInfo>,         // 126
    callDimsSlot<&B::outputPortDimsMethod, kUnexpectedSetOutputPortDimensionInfo>,       // 127
    callFrameDataSlot,                                                                   // 128
    invalidFlag,                                                                         // 129
    invalidFlag,                                                                         // 130
    callExtSlot<&E::defaultPortDimsMethod, kUnexpectedSetDefaultPortDimensionInfo>,      // 131
    callExtSlot<&E::defaultPortDataTypesMethod, kUnexpectedSetDefaultPortDataTypes>,     // 132
    callExtSlot<&E::defaultPortComplexMethod, kUnexpectedSetDefaultPortComplexSignals>,  // 133
};
static_assert(std::size(kHandlers) == method_flag::kCount);

}  // namespace

void dispatchMethodCall(BlockInstance* block, std::int32_t flag) noexcept {
  // Unsigned difference: one test covers both ends and cannot overflow.
  const std::uint32_t index =
      static_cast<std::uint32_t>(flag) - static_cast<std::uint32_t>(method_flag::kFirst);
  if (index >= std::size(kHandlers)) {
    invalidFlag(block);
    return;
  }
  kHandlers[index](block);
}
