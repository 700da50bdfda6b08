/*
 * Turns the flag of a method call into one indirect call through a constant table with one row per
 * flag from 101 to 133. Rows reach their method by one of three routes: the descriptor, a slot of
 * the instance or its extension table, or a generic method fixed at compile time. Arguments beyond
 * the instance come from values already held in the instance and its hostContext, so those must be
 * set before the call. Nothing is returned: a flag without a method leaves a text through
 * setErrorStatus, and a method that runs reports in its own way.
 */
#include "gateway/corvane/dispatch.h"

#include <iterator>

#include "gateway/corvane/generic_methods.h"
#include "gateway/host_record_access.h"
#include "gateway/method_flags.h"

namespace {

// Every handler takes the block's descriptor; only the block's own rows read it.
using Handler = void (*)(const BlockDescriptor& descriptor, BlockInstance* block);

// Serves both the unused rows inside the table and flags outside it, so the two cases give the
// same text.
void invalidFlag(const BlockDescriptor& /*descriptor*/, BlockInstance* block) {
  setErrorStatus(block, kInvalidFlagMessage);
}

// A generic method as a row of the table.
template <BlockMethodFn Method>
void generic(const BlockDescriptor& /*descriptor*/, BlockInstance* block) {
  // The method is a template argument, so each instantiation is a plain function of the Handler
  // type and the table needs no stored state.
  Method(block);
}

// The block's own rows: its methods as the descriptor names them, not as the slots hold them.
void declareSampleTimes(const BlockDescriptor& descriptor, BlockInstance* block) {
  if (BlockMethodFn method = descriptor.methodCalls.declareSampleTimes) {
    method(block);
  } else {
    setErrorStatus(block, kUnexpectedCallMessage<method_flag::kDeclareSampleTimes>);
  }
}

void computeOutputs(const BlockDescriptor& descriptor, BlockInstance* block) {
  if (OutputsMethodFn method = descriptor.methodCalls.computeOutputs) {
    // The method gets the reduced task argument, not the raw one: a callArg of 3 arrives as 0, and
    // -2 stays -2.
    method(block, outputsTaskArgument(callArg(block)));
  } else {
    setErrorStatus(block, kUnexpectedCallMessage<method_flag::kComputeOutputs>);
  }
}

// Slot and Flag are fixed per row. Flag only picks the error text, so it must match the row's
// position, or an empty slot would be reported under another method's name.
template <BlockMethodFn BlockInstance::*Slot, std::int32_t Flag>
void callBlockSlot(const BlockDescriptor& /*descriptor*/, BlockInstance* block) {
  if (BlockMethodFn method = block->*Slot) {
    method(block);
  } else {
    setErrorStatus(block, kUnexpectedCallMessage<Flag>);
  }
}

template <BlockMethodFn ExtMethodTable::*Slot, std::int32_t Flag>
void callExtSlot(const BlockDescriptor& /*descriptor*/, BlockInstance* block) {
  // extMethods is followed before the slot is tested, so the instance must already have its
  // extension table when one of these flags arrives.
  if (BlockMethodFn method = block->extMethods->*Slot) {
    method(block);
  } else {
    setErrorStatus(block, kUnexpectedCallMessage<Flag>);
  }
}

template <PortIntMethodFn BlockInstance::*Slot, std::int32_t Flag>
void callPortIntSlot(const BlockDescriptor& /*descriptor*/, BlockInstance* block) {
  if (PortIntMethodFn method = block->*Slot) {
    // Both arguments are read at the time of the call, callArg from the instance and intArg from
    // its hostContext.
    method(block, callArg(block), block->hostContext->intArg);
  } else {
    setErrorStatus(block, kUnexpectedCallMessage<Flag>);
  }
}

// Same call as callPortIntSlot, but the slot lies in the extension table, which a member pointer
// into BlockInstance cannot reach.
void callFrameDataSlot(const BlockDescriptor& /*descriptor*/, BlockInstance* block) {
  if (PortIntMethodFn method = block->extMethods->inputPortFrameDataMethod) {
    method(block, callArg(block), block->hostContext->intArg);
  } else {
    setErrorStatus(block, kUnexpectedCallMessage<method_flag::kSetInputPortFrameData>);
  }
}

template <PortSampleTimeMethodFn BlockInstance::*Slot, std::int32_t Flag>
void callSampleTimeSlot(const BlockDescriptor& /*descriptor*/, BlockInstance* block) {
  if (PortSampleTimeMethodFn method = block->*Slot) {
    const HostContext* context = block->hostContext;
    // This method type takes two values from the hostContext, the sample time and then the offset,
    // in place of the single intArg.
    method(block, callArg(block), context->sampleTimeArg, context->offsetTimeArg);
  } else {
    setErrorStatus(block, kUnexpectedCallMessage<Flag>);
  }
}

// A port-size slot answers its width flag in width mode only; the mode is
// tested before the slot (so only the live member of the slot is read), and
// either failure stores the same text.
template <PortSizeMethod BlockInstance::*Slot, std::int32_t Flag>
void callWidthSlot(const BlockDescriptor& /*descriptor*/, BlockInstance* block) {
  // Registering a block's methods turns dims mode on, so on such an instance flag 115 ends in the
  // error text even when the slot is filled, and flag 126 is the one that reaches it.
  if (!usesPortDimsInfo(block)) {
    if (PortIntMethodFn method = (block->*Slot).width) {
      method(block, callArg(block), block->hostContext->intArg);
      return;
    }
  }
  setErrorStatus(block, kUnexpectedCallMessage<Flag>);
}

// ... and its dimension flag in dims mode only.
template <PortSizeMethod BlockInstance::*Slot, std::int32_t Flag>
void callDimsSlot(const BlockDescriptor& /*descriptor*/, BlockInstance* block) {
  if (usesPortDimsInfo(block)) {
    if (PortDimsMethodFn method = (block->*Slot).dims) {
      // The third argument is dimsArg here, where the width flags pass intArg.
      method(block, callArg(block), block->hostContext->dimsArg);
      return;
    }
  }
  setErrorStatus(block, kUnexpectedCallMessage<Flag>);
}

using B = BlockInstance;
using E = ExtMethodTable;
namespace F = method_flag;

// Indexed by flag - 101.
constexpr Handler kHandlers[] = {
    declareSampleTimes,                                                             // 101
    invalidFlag,                                                                    // 102
    generic<mdlNoVariableSampleTime>,                                               // 103
    computeOutputs,                                                                 // 104
    invalidFlag,                                                                    // 105
    invalidFlag,                                                                    // 106
    generic<mdlDoNothing>,                                                          // 107
    generic<mdlNoZeroCrossings>,                                                    // 108
    invalidFlag,                                                                    // 109
    invalidFlag,                                                                    // 110
    callBlockSlot<&B::workWidthsMethod, F::kSetWorkWidths>,                         // 111
    callBlockSlot<&B::checkParametersMethod, F::kCheckParameters>,                  // 112
    callPortIntSlot<&B::inputPortDataTypeMethod, F::kSetInputPortDataType>,         // 113
    callPortIntSlot<&B::outputPortDataTypeMethod, F::kSetOutputPortDataType>,       // 114
    callWidthSlot<&B::inputPortDimsMethod, F::kSetInputPortWidth>,                  // 115
    callWidthSlot<&B::outputPortDimsMethod, F::kSetOutputPortWidth>,                // 116
    invalidFlag,                                                                    // 117
    invalidFlag,                                                                    // 118
    invalidFlag,                                                                    // 119
    callPortIntSlot<&B::inputPortComplexMethod, F::kSetInputPortComplexSignal>,     // 120
    callPortIntSlot<&B::outputPortComplexMethod, F::kSetOutputPortComplexSignal>,   // 121
    callSampleTimeSlot<&B::inputPortSampleTimeMethod, F::kSetInputPortSampleTime>,  // 122
    callSampleTimeSlot<&B::outputPortSampleTimeMethod,
                       F::kSetOutputPortSampleTime>,                              // 123
    invalidFlag,                                                                  // 124
    invalidFlag,                                                                  // 125
    callDimsSlot<&B::inputPortDimsMethod, F::kSetInputPortDimensionInfo>,         // 126
    callDimsSlot<&B::outputPortDimsMethod, F::kSetOutputPortDimensionInfo>,       // 127
    callFrameDataSlot,                                                            // 128
    invalidFlag,                                                                  // 129
    invalidFlag,                                                                  // 130
    callExtSlot<&E::defaultPortDimsMethod, F::kSetDefaultPortDimensionInfo>,      // 131
    callExtSlot<&E::defaultPortDataTypesMethod, F::kSetDefaultPortDataTypes>,     // 132
    callExtSlot<&E::defaultPortComplexMethod, F::kSetDefaultPortComplexSignals>,  // 133
};
// Catches a missing or extra row, but not two rows swapped: position alone ties a row to its flag,
// so unused flags need their invalidFlag rows to keep later ones in place.
static_assert(std::size(kHandlers) == method_flag::kCount);

}  // namespace

// Being noexcept, this ends the program if a block method lets a C++ exception escape.
void dispatchMethodCall(const BlockDescriptor& descriptor, BlockInstance* block,
                        std::int32_t flag) noexcept {
  // Unsigned difference: one test covers both ends and cannot overflow.
  const std::uint32_t index =
      static_cast<std::uint32_t>(flag) - static_cast<std::uint32_t>(method_flag::kFirst);
  // Flag 133 gives 32, the last row. Flag 134 gives 33, and flag 100 wraps to 4294967295, so both
  // are refused.
  if (index >= std::size(kHandlers)) {
    invalidFlag(descriptor, block);
    return;
  }
  // Flag 112 gives index 11, the checkParametersMethod row.
  kHandlers[index](descriptor, block);
}
