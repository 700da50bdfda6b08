#include "block/data_types.h"

#include "fixpt/type_queries.h"
#include "fixpt/type_registration.h"

namespace {

using FractionLengthQuery = std::int32_t (*)(BlockInstance* block, std::int32_t port);

// The port whose type was just accepted; its fraction length is asked again
// for every registration.
struct AcceptedPort {
  FractionLengthQuery fractionLength;
  std::int32_t port;
};

constexpr std::int32_t kPropagatedInputs = 3;
constexpr std::int32_t kPropagatedOutputs = 2;

bool checksConnectedPorts(const BlockInstance* block) {
  return block->hostContext->mode != kStandAloneMode;
}

// One propagation step for an input port; false when it stored its message
// and the method must end.
bool propagateToInput(BlockInstance* block, std::int32_t port, AcceptedPort accepted) {
  if (dspInputPortTypeIsDynamic(block, port)) {
    dspRegisterInputPortFixedPointType(block, port, kPortWordLength,
                                       accepted.fractionLength(block, accepted.port), kSignedFlag);
  }
  if (block->inputPorts[port].connected != 0 && checksConnectedPorts(block) &&
      !dspInputPortIsFixedPoint(block, port)) {
    setErrorStatus(block, kInputNotFixedPointMessage);
    return false;
  }
  return true;
}

bool propagateToOutput(BlockInstance* block, std::int32_t port, AcceptedPort accepted) {
  if (dspOutputPortTypeIsDynamic(block, port)) {
    dspRegisterOutputPortFixedPointType(block, port, kPortWordLength,
                                        accepted.fractionLength(block, accepted.port), kSignedFlag);
  }
  if (block->outputPorts[port].connected != 0 && checksConnectedPorts(block) &&
      !dspOutputPortIsFixedPoint(block, port)) {
    setErrorStatus(block, kOutputNotFixedPointMessage);
    return false;
  }
  return true;
}

// Visits input 0, 1, 2, then output 0, 1, stopping at the first message.
void propagate(BlockInstance* block, AcceptedPort accepted) {
  for (std::int32_t port = 0; port < kPropagatedInputs; ++port) {
    if (!propagateToInput(block, port, accepted)) return;
  }
  for (std::int32_t port = 0; port < kPropagatedOutputs; ++port) {
    if (!propagateToOutput(block, port, accepted)) return;
  }
}

}  // namespace

void mdlSetInputPortDataType(BlockInstance* block, std::int32_t port, std::int32_t id) {
  block->inputPorts[port].dataTypeId = id;
  if (!dspInputPortIsSignedPow2WithWordLength(block, port, kPortWordLength)) {
    setErrorStatus(block, kInputTypeMessage);
    return;
  }
  if (dspInputPortFractionLength(block, port) < kMinInputFractionLength ||
      dspInputPortFractionLength(block, port) > kMaxInputFractionLength) {
    setErrorStatus(block, kInputFractionLengthMessage);
    return;
  }
  propagate(block, {&dspInputPortFractionLength, port});
}

void mdlSetOutputPortDataType(BlockInstance* block, std::int32_t port, std::int32_t id) {
  block->outputPorts[port].dataTypeId = id;
  if (!dspOutputPortIsSignedPow2WithWordLength(block, port, kPortWordLength)) {
    setErrorStatus(block, kOutputTypeMessage);
    return;
  }
  propagate(block, {&dspOutputPortFractionLength, port});
}
