#include "block/data_types.h"

#include "fixpt/type_queries.h"
#include "fixpt/type_registration.h"
#include "gateway/host_record_access.h"

namespace inverse_park_block {

namespace {

using FractionLengthQuery = std::int32_t (*)(BlockInstance* block, std::int32_t port);

// The port whose type was just accepted; its fraction length is asked again
// for every registration.
struct AcceptedPort {
  FractionLengthQuery fractionLength;
  std::int32_t port;
};

bool checksConnectedPorts(const BlockInstance* block) {
  return block->hostContext->mode != kStandAloneMode;
}

// The type services and the message of one direction's ports.
template <typename Record>
struct PortDirection {
  Record* BlockInstance::*ports;
  bool (*typeIsDynamic)(BlockInstance* block, std::int32_t port);
  void (*registerType)(BlockInstance* block, std::int32_t port, std::int32_t wordLength,
                       std::int32_t fractionLength, std::int32_t signedFlag);
  bool (*isFixedPoint)(BlockInstance* block, std::int32_t port);
  const char* notFixedPointMessage;
};

constexpr PortDirection<InputPortRecord> kInputs{
    &BlockInstance::inputPorts, dspInputPortTypeIsDynamic, dspRegisterInputPortFixedPointType,
    dspInputPortIsFixedPoint, kInputNotFixedPointMessage};
constexpr PortDirection<OutputPortRecord> kOutputs{
    &BlockInstance::outputPorts, dspOutputPortTypeIsDynamic, dspRegisterOutputPortFixedPointType,
    dspOutputPortIsFixedPoint, kOutputNotFixedPointMessage};

// One propagation step for a port: a dynamic type becomes signed 32-bit with
// the accepted port's fraction length, and a connected port must be
// fixed-point. False when it stored its message and the method must end.
template <typename Record>
bool propagateTo(BlockInstance* block, const PortDirection<Record>& direction, std::int32_t port,
                 AcceptedPort accepted) {
  if (direction.typeIsDynamic(block, port)) {
    direction.registerType(block, port, kPortWordLength,
                           accepted.fractionLength(block, accepted.port), kSignedFlag);
  }
  if ((block->*direction.ports)[port].connected != 0 && checksConnectedPorts(block) &&
      !direction.isFixedPoint(block, port)) {
    setErrorStatus(block, direction.notFixedPointMessage);
    return false;
  }
  return true;
}

// Visits the ports in propagation order, stopping at the first message.
void propagate(BlockInstance* block, AcceptedPort accepted) {
  for (const std::int32_t input : kInputPropagationOrder) {
    if (!propagateTo(block, kInputs, input, accepted)) return;
  }
  for (const std::int32_t output : kOutputPropagationOrder) {
    if (!propagateTo(block, kOutputs, output, accepted)) return;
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

}  // namespace inverse_park_block
