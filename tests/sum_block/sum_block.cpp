/*
 * Implements a two-input adder as callbacks that a host reaches through kDescriptor. The callbacks
 * keep no state of their own: they work on the port records of the BlockInstance they are given.
 * mdlDeclareSizes marks the data types open with -1, the type and dimension callbacks then fill in
 * what the host proposes, and mdlComputeOutputs reads the resulting widths and signal pointers.
 */
#include "tests/sum_block/sum_block.h"

#include <algorithm>
#include <cstring>

#include "gateway/host_record_access.h"

namespace sum_block {

namespace {

// A host without the service counts as success, so callers carry on although nothing was stored;
// only a service returning 0 is a failure.
bool storeDims(SetPortDimsInfoFn service, BlockInstance* block, std::int32_t port,
               const DimsInfo* dims) {
  return service == nullptr || service(block, port, dims) != 0;
}

// Settles every port still open on `id`; false when a settled one has another type.
bool settleType(BlockInstance* block, std::int32_t id) {
  // All ports are checked before one is written, so a refusal leaves the types as they were. With
  // every port at -1, id 6 sets all three to 6; a later 8 returns false and they stay 6.
  for (std::int32_t p = 0; p < kNumInputPorts; ++p) {
    std::int32_t& type = block->inputPorts[p].dataTypeId;
    if (type != -1 && type != id) return false;
  }
  if (block->outputPorts[0].dataTypeId != -1 && block->outputPorts[0].dataTypeId != id)
    return false;
  for (std::int32_t p = 0; p < kNumInputPorts; ++p) block->inputPorts[p].dataTypeId = id;
  block->outputPorts[0].dataTypeId = id;
  return true;
}

}  // namespace

void mdlDeclareSizes(BlockInstance* block) {
  setSizesWord(block, SizesWord::numParamsExpected, 0);
  // The expected count is stored first, so it is set even when a parameter mismatch ends the
  // declaration here, before any port exists.
  if (block->numParamsPassed != 0) return;
  const HostContext* host = block->hostContext;
  if (block->setNumInputPorts(block->setNumInputPortsContext, kNumInputPorts) == 0) return;
  for (std::int32_t p = 0; p < kNumInputPorts; ++p) {
    if (!storeDims(host->setInputPortDimsInfo, block, p, &DynamicDimsInfo)) return;
    InputPortRecord& input = block->inputPorts[p];
    input.directFeedThrough = 1;
    input.dataTypeId = -1;
    input.complexSignal = 0;
    // mdlComputeOutputs indexes the signal as one plain array, which needs contiguous elements.
    input.attributes = setField(kInputContiguous, input.attributes, 1);
  }
  if (block->setNumOutputPorts(block->setNumOutputPortsContext, kNumOutputPorts) == 0) return;
  if (!storeDims(host->setOutputPortDimsInfo, block, 0, &DynamicDimsInfo)) return;
  block->outputPorts[0].dataTypeId = -1;
  block->outputPorts[0].complexSignal = 0;
  setSizesWord(block, SizesWord::numSampleTimes, 1);
}

void mdlDeclareSampleTimes(BlockInstance* block) {
  block->sampleTimes[0] = -1.0;  // inherited
  block->offsetTimes[0] = 0.0;
}

void mdlSetInputPortDataType(BlockInstance* block, std::int32_t, std::int32_t id) {
  if (!settleType(block, id)) setErrorStatus(block, kMixedTypesMessage);
}

void mdlSetOutputPortDataType(BlockInstance* block, std::int32_t, std::int32_t id) {
  if (!settleType(block, id)) setErrorStatus(block, kMixedTypesMessage);
}

void mdlSetInputPortDimensionInfo(BlockInstance* block, std::int32_t port, const DimsInfo* dims) {
  const HostContext* host = block->hostContext;
  if (!storeDims(host->setInputPortDimsInfo, block, port, dims)) return;
  // Only an output still at width -1 takes the input's dimensions; one already sized is left
  // alone.
  if (block->outputPorts[0].width == -1) storeDims(host->setOutputPortDimsInfo, block, 0, dims);
}

void mdlSetOutputPortDimensionInfo(BlockInstance* block, std::int32_t port, const DimsInfo* dims) {
  storeDims(block->hostContext->setOutputPortDimsInfo, block, port, dims);
}

void mdlComputeOutputs(BlockInstance* block, std::int32_t /*task*/) {
  // The smallest width bounds the loop: widths 4, 3 and 4 give 3 sums, and a width of 0 or -1
  // gives none.
  const std::int32_t count = std::min(
      {block->inputPorts[0].width, block->inputPorts[1].width, block->outputPorts[0].width});
  const auto* a = static_cast<const std::int32_t*>(block->inputPorts[0].signal);
  const auto* b = static_cast<const std::int32_t*>(block->inputPorts[1].signal);
  auto* sum = static_cast<std::int32_t*>(block->outputPorts[0].signal);
  // Adding as unsigned keeps overflow defined: INT32_MAX + 1 gives INT32_MIN.
  for (std::int32_t i = 0; i < count; ++i)
    sum[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(a[i]) +
                                       static_cast<std::uint32_t>(b[i]));
}

namespace {
// Listed by port index, matching a and b in mdlComputeOutputs.
constexpr const char* kInputRoles[] = {"a", "b"};
constexpr const char* kOutputRoles[] = {"sum"};
}  // namespace

// The sample time and output functions are entered under both slots and methodCalls, so replacing
// one means changing both places.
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
            .zeroCrossings = {},
            .methodAfterZeroCrossings = {},
            .inputPortFrameData = nullptr,
        },
    .methodCalls = {.declareSampleTimes = mdlDeclareSampleTimes,
                    .computeOutputs = mdlComputeOutputs},
    .ports = {kNumInputPorts, kNumOutputPorts, kInputRoles, kOutputRoles},
};

}  // namespace sum_block
