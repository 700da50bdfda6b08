#include "block/descriptor.h"

#include <iterator>

#include "block/configuration.h"
#include "block/data_types.h"
#include "block/dims_frames.h"
#include "block/outputs_method.h"
#include "block/ports.h"

namespace inverse_park_block {

namespace {

constexpr const char* kInputRoles[] = {"d", "q", "theta"};
constexpr const char* kOutputRoles[] = {"alpha", "beta"};
static_assert(std::size(kInputRoles) == kNumInputPorts);
static_assert(std::size(kOutputRoles) == kNumOutputPorts);

}  // namespace

// The block takes no dialog parameters: its parameter check does nothing. It has neither a
// variable sample time nor zero crossings, and leaves the work widths, the complex-signal and
// port sample-time methods and the default-port methods of the extension table to the host.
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
            .zeroCrossings = {.generic = GenericMethod::noZeroCrossings},
            .methodAfterZeroCrossings = {.generic = GenericMethod::doNothing},
            .inputPortFrameData = mdlSetInputPortFrameData,
        },
    .methodCalls = {.declareSampleTimes = mdlDeclareSampleTimes,
                    .computeOutputs = mdlComputeOutputs},
    .ports = {kNumInputPorts, kNumOutputPorts, kInputRoles, kOutputRoles},
};

}  // namespace inverse_park_block
