/*
 * Carries the dimensions or frame setting proposed for one port on to the others. Dimensions are
 * stored through a host service and then read back from the port records, so storing has to come
 * before the checks. An input's proposal reaches the outputs once all input widths are known and
 * the three inputs agree; an output's proposal stays with its own port. Frame settings are written
 * directly into the records.
 */
#include "block/dims_frames.h"

#include "block/ports.h"
#include "gateway/host_record_access.h"

namespace inverse_park_block {

namespace {

template <typename Port>
void inheritFrameSetting(Port& port, std::uint32_t stored) {
  // A setting of 2 or 3 is replaced; an explicit 0 or 1 is kept.
  if (frameSettingReadsInherited(frameSetting(port))) setFrameSetting(port, stored);
}

}  // namespace

bool storeInputPortDims(BlockInstance* block, std::int32_t port, const DimsInfo* dimsInfo) {
  SetPortDimsInfoFn service = block->hostContext->setInputPortDimsInfo;
  return service == nullptr || service(block, port, dimsInfo) != 0;
}

bool storeOutputPortDims(BlockInstance* block, std::int32_t port, const DimsInfo* dimsInfo) {
  SetPortDimsInfoFn service = block->hostContext->setOutputPortDimsInfo;
  return service == nullptr || service(block, port, dimsInfo) != 0;
}

bool inputPortIs1DOr2D(const BlockInstance* block, std::int32_t port) {
  const std::int32_t numDims = block->inputPorts[port].numDims;
  return numDims == 1 || numDims == 2;
}

bool allInputWidthsKnown(const BlockInstance* block) {
  const std::int32_t count = numInputPorts(block);
  for (std::int32_t i = 0; i < count; ++i) {
    if (block->inputPorts[i].width == -1) return false;
  }
  return true;
}

bool inputsHaveSameDims(const BlockInstance* block, std::int32_t a, std::int32_t b,
                        std::int32_t c) {
  const InputPortRecord& pa = block->inputPorts[a];
  const InputPortRecord& pb = block->inputPorts[b];
  const InputPortRecord& pc = block->inputPorts[c];
  // Equal numDims must be settled first, because the loop uses pa's count to index all three dims
  // arrays. A 1-D input of 4 and a 2-D input of 1 by 4 therefore differ, though both hold four
  // elements.
  if (pa.numDims != pb.numDims || pb.numDims != pc.numDims) return false;
  for (std::int32_t i = 0; i < pa.numDims; ++i) {
    if (pa.dims[i] != pb.dims[i] || pb.dims[i] != pc.dims[i]) return false;
  }
  return true;
}

void mdlSetInputPortDimensionInfo(BlockInstance* block, std::int32_t port,
                                  const DimsInfo* dimsInfo) {
  if (!storeInputPortDims(block, port, dimsInfo)) return;
  // With a null service nothing was stored above, and this tests the numDims the record already
  // held.
  if (!inputPortIs1DOr2D(block, port)) {
    setErrorStatus(block, kInputNot1DOr2DMessage);
    return;
  }
  // Until every input is known, the comparison waits for a later call.
  if (!allInputWidthsKnown(block)) return;
  if (!inputsHaveSameDims(block, kInputD, kInputQ, kInputTheta)) {
    setErrorStatus(block, kInputsDifferInDimsMessage);
    return;
  }
  // Outputs already known keep their dimensions; a refusal ends the method.
  for (const std::int32_t output : kOutputPropagationOrder) {
    // dimsInfo belongs to the input proposed last and can stand for all three, since they just
    // compared equal. For a known width the && skips the service call.
    if (block->outputPorts[output].width == -1 && !storeOutputPortDims(block, output, dimsInfo)) {
      return;
    }
  }
}

void mdlSetOutputPortDimensionInfo(BlockInstance* block, std::int32_t port,
                                   const DimsInfo* dimsInfo) {
  storeOutputPortDims(block, port, dimsInfo);
}

void mdlSetInputPortFrameData(BlockInstance* block, std::int32_t port, std::int32_t value) {
  // Only -1 keeps the inherited form; 2 becomes 0 and 3 becomes 1.
  const std::uint32_t stored = storedFrameSetting(value);
  setFrameSetting(block->inputPorts[port], stored);
  // In port order, each read when its turn comes: the port just written
  // passes its setting on to itself only when it is inherited.
  for (const std::int32_t input : kInputPropagationOrder) {
    // With a stored value of 1, input settings 1, 3, 0 end as 1, 1, 0.
    inheritFrameSetting(block->inputPorts[input], stored);
  }
  for (const std::int32_t output : kOutputPropagationOrder) {
    inheritFrameSetting(block->outputPorts[output], stored);
  }
}

}  // namespace inverse_park_block
