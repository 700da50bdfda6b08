/*
 * Writes the block's declarations into the host's instance record. mdlDeclareSizes works in
 * phases, parameter check, inputs, outputs, then the remaining words, and the first refusal ends
 * it, so whatever was written before stays and the option bits are not reached. Dimensions go
 * through the storing functions of block/dims_frames, while the other port settings are written
 * straight into the port records.
 */
#include "block/configuration.h"

#include "block/dims_frames.h"
#include "gateway/host_record_access.h"

namespace inverse_park_block {

namespace {

// Host-option values of the attribute fields the block declares.
inline constexpr std::uint32_t kInputHostOption = 1;   // bits 1-2
inline constexpr std::uint32_t kOutputHostOption = 1;  // bits 0-1

// Each step writes only the bits it names; the host's bits stay as found.
void declareInputPort(InputPortRecord& port) {
  setFrameSetting(port, kFrameInherited);
  port.directFeedThrough = 1;
  port.complexSignal = 0;
  port.dataTypeId = -1;
  // Bits 0 to 2 end as 010: the value 1 sets bit 1 and clears bit 2, and the next step clears bit
  // 0.
  port.attributes = setField(kInputHostOptionBits1To2, port.attributes, kInputHostOption);
  port.attributes = setField(kInputHostOptionBit0, port.attributes, 0);
  port.attributes = setField(kInputContiguous, port.attributes, 1);
}

void declareOutputPort(OutputPortRecord& port) {
  setFrameSetting(port, kFrameInherited);
  port.complexSignal = 0;
  port.dataTypeId = -1;
  port.attributes = setField(kOutputHostOptionBits0To1, port.attributes, kOutputHostOption);
}

}  // namespace

bool checkParameterCount(BlockInstance* block, std::int32_t expected) {
  // Stored before the comparison, so the expected count is in the record even when the check
  // fails.
  setSizesWord(block, SizesWord::numParamsExpected, expected);
  return block->numParamsPassed == expected;
}

void mdlDeclareSizes(BlockInstance* block) {
  if (!checkParameterCount(block, kNumParams)) return;

  // The port records are indexed only after the host has accepted their count.
  if (block->setNumInputPorts(block->setNumInputPortsContext, kNumInputPorts) == 0) return;
  for (std::int32_t port = 0; port < kNumInputPorts; ++port) {
    if (!storeInputPortDims(block, port, &DynamicDimsInfo)) return;
    declareInputPort(block->inputPorts[port]);
  }

  if (block->setNumOutputPorts(block->setNumOutputPortsContext, kNumOutputPorts) == 0) return;
  for (std::int32_t port = 0; port < kNumOutputPorts; ++port) {
    if (!storeOutputPortDims(block, port, &DynamicDimsInfo)) return;
    declareOutputPort(block->outputPorts[port]);
  }

  setSizesWord(block, SizesWord::numSampleTimes, 1);
  block->zeroedWord = 0;
  setSizesWordRaw(block, SizesWord::options, kDeclaredOptions);
}

void mdlDeclareSampleTimes(BlockInstance* block) {
  // Element 0 is the single entry announced by numSampleTimes = 1 in mdlDeclareSizes.
  block->sampleTimes[0] = kSamplePeriod;
  block->offsetTimes[0] = kSampleOffset;
}

}  // namespace inverse_park_block
