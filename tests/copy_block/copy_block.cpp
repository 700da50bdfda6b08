/*
 * Copies int32 words from one input port to one output port. The gateway enters through the
 * functions listed in kDescriptor: the sizes method declares the ports with type and dimensions
 * left open, the propagation methods settle them, and the output step copies by the widths stored
 * there. The functions keep no state of their own; it all lies in the host's BlockInstance.
 */
#include "tests/copy_block/copy_block.h"

#include <algorithm>
#include <cstring>

#include "gateway/host_record_access.h"

namespace copy_block {

namespace {

// Answers true when the dimensions were stored or the host offers no such service; only an answer
// of 0 counts as a refusal.
bool storeDims(SetPortDimsInfoFn service, BlockInstance* block, std::int32_t port,
               const DimsInfo* dims) {
  return service == nullptr || service(block, port, dims) != 0;
}

}  // namespace

// Each port count is declared before that port's record is written. The number of sample times
// comes last, so a refusal on the way leaves it unset.
void mdlDeclareSizes(BlockInstance* block) {
  setSizesWord(block, SizesWord::numParamsExpected, 0);
  if (block->numParamsPassed != 0) return;
  const HostContext* host = block->hostContext;
  if (block->setNumInputPorts(block->setNumInputPortsContext, kNumInputPorts) == 0) return;
  if (!storeDims(host->setInputPortDimsInfo, block, 0, &DynamicDimsInfo)) return;
  InputPortRecord& input = block->inputPorts[0];
  input.directFeedThrough = 1;
  // -1 marks the type as still open; the data type methods test for it before handing a type
  // across.
  input.dataTypeId = -1;
  input.complexSignal = 0;
  input.attributes = setField(kInputContiguous, input.attributes, 1);
  if (block->setNumOutputPorts(block->setNumOutputPortsContext, kNumOutputPorts) == 0) return;
  if (!storeDims(host->setOutputPortDimsInfo, block, 0, &DynamicDimsInfo)) return;
  block->outputPorts[0].dataTypeId = -1;
  block->outputPorts[0].complexSignal = 0;
  setSizesWord(block, SizesWord::numSampleTimes, 1);
}

void mdlDeclareSampleTimes(BlockInstance* block) {
  block->sampleTimes[0] = kSamplePeriod;
  block->offsetTimes[0] = kSampleOffset;
}

// The check comes before the first write, so a refused id leaves both ports as they were.
void mdlSetInputPortDataType(BlockInstance* block, std::int32_t port, std::int32_t id) {
  if (id != kInt32TypeId) {
    setErrorStatus(block, kNotInt32Message);
    return;
  }
  block->inputPorts[port].dataTypeId = id;
  if (block->outputPorts[0].dataTypeId == -1) block->outputPorts[0].dataTypeId = id;
}

void mdlSetOutputPortDataType(BlockInstance* block, std::int32_t port, std::int32_t id) {
  if (id != kInt32TypeId) {
    setErrorStatus(block, kNotInt32Message);
    return;
  }
  block->outputPorts[port].dataTypeId = id;
  if (block->inputPorts[0].dataTypeId == -1) block->inputPorts[0].dataTypeId = id;
}

void mdlSetInputPortDimensionInfo(BlockInstance* block, std::int32_t port, const DimsInfo* dims) {
  const HostContext* host = block->hostContext;
  if (!storeDims(host->setInputPortDimsInfo, block, port, dims)) return;
  // A settled output width is kept. Dimensions travel from input to output only.
  if (block->outputPorts[0].width == -1) storeDims(host->setOutputPortDimsInfo, block, 0, dims);
}

void mdlSetOutputPortDimensionInfo(BlockInstance* block, std::int32_t port, const DimsInfo* dims) {
  storeDims(block->hostContext->setOutputPortDimsInfo, block, port, dims);
}

void mdlComputeOutputs(BlockInstance* block, std::int32_t /*task*/) {
  // Widths 5 and 3 copy 3 words, 12 bytes. A width still at -1 must stop below, before the cast to
  // size_t makes it huge.
  const std::int32_t count = std::min(block->inputPorts[0].width, block->outputPorts[0].width);
  if (count <= 0) return;
  std::memcpy(block->outputPorts[0].signal, block->inputPorts[0].signal,
              static_cast<std::size_t>(count) * sizeof(std::int32_t));
}

namespace {
constexpr const char* kInputRoles[] = {"in"};
constexpr const char* kOutputRoles[] = {"out"};
}  // namespace

// The header's extern declaration gives this constexpr object external linkage, so other
// translation units can use it.
constexpr BlockDescriptor kDescriptor{
    .name = kBlockName,
    .moduleDescription = kModuleDescription,
    .slots =
        {
            .sizes = {mdlDeclareSizes},
            .inputPortDims = mdlSetInputPortDimensionInfo,
            .outputPortDims = mdlSetOutputPortDimensionInfo,
            .inputPortDataType = mdlSetInputPortDataType,
            .outputPortDataType = mdlSetOutputPortDataType,
            .sampleTimes = {mdlDeclareSampleTimes},
            .checkParameters = {.generic = GenericMethod::doNothing},
            .nextVarHit = {.generic = GenericMethod::noVariableSampleTime},
            .outputs = mdlComputeOutputs,
            .zeroCrossings = {},             // the host's
            .methodAfterZeroCrossings = {},  // the host's
            .inputPortFrameData = nullptr,   // the host's
        },
    .methodCalls = {.declareSampleTimes = mdlDeclareSampleTimes,
                    .computeOutputs = mdlComputeOutputs},
    .ports = {kNumInputPorts, kNumOutputPorts, kInputRoles, kOutputRoles},
};

}  // namespace copy_block
