#include "gateway/corvane/initialization_call.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "block/configuration.h"
#include "block/data_types.h"
#include "block/dims_frames.h"
#include "block/error_stubs.h"
#include "block/outputs_method.h"
#include "gateway/corvane/block_identity.h"
#include "gateway/corvane/call_layout.h"
#include "gateway/corvane/flag_conversion.h"
#include "gateway/host_api.h"
#include "gateway/host_record_access.h"

namespace {

// kivErrMsgTxt does not return: the frames it leaves hold only trivially
// destructible values, and the text is bounded to the buffer.
[[noreturn]] void failWith(const char* format) {
  char message[kMessageBufferSize];
  std::snprintf(message, sizeof message, format, kModuleDescription);
  kivErrMsgTxt(message);
}

// A real double array with one row and one column (each tested on its own, so
// that no product can wrap) whose value is a whole number in the int32 range.
// An array without a data block has no value to read.
bool flagIsInteger(const vyArray* flag, std::int32_t& value) {
  if (vyGetDimensions(flag)[0] != 1 || vyGetN(flag) != 1) return false;
  if (!vyIsDouble(flag) || vyIsComplex(flag)) return false;
  const double* data = vyGetPr(flag);
  if (data == nullptr) return false;
  const double raw = data[0];
  value = flagFromDouble(raw);
  return static_cast<double>(value) == raw;
}

// The host's instance, when the handshake array announces one: a double array
// with first dimension 2 and at least one column, so that it holds the two
// elements read here, and element 1 equal to the marker bit for bit. Element 0
// carries the address; every pointer bit is kept (all 64 on a 64-bit build).
BlockInstance* handshakeInstance(const vyArray* handshake) {
  if (vyGetDimensions(handshake)[0] != 2 || vyGetN(handshake) == 0) return nullptr;
  if (!vyIsDouble(handshake)) return nullptr;
  const double* data = vyGetPr(handshake);
  if (data == nullptr) return nullptr;
  std::uint64_t markerBits;
  std::memcpy(&markerBits, &data[1], sizeof markerBits);
  if (markerBits != kHandshakeMarkerBits) return nullptr;
  return reinterpret_cast<BlockInstance*>(addressFromDouble(data[0]));
}

// Exact, case-sensitive equality, reading neither name past its terminator.
void checkModuleName(const BlockInstance* block) {
  if constexpr (std::string_view(kBlockName) == std::string_view(kNameCheckExemptName)) return;
  if (std::strncmp(block->moduleName, kBlockName, sizeof kBlockName) == 0) return;
  char message[kMessageBufferSize];
  std::snprintf(message, sizeof message, kNameMismatchMessage, kBlockName, block->moduleName);
  kivErrMsgTxt(message);
}

void registerMethods(BlockInstance* block) {
  block->sizesMethod = mdlDeclareSizes;
  block->inputPortDimsMethod.dims = mdlSetInputPortDimensionInfo;
  block->outputPortDimsMethod.dims = mdlSetOutputPortDimensionInfo;
  block->inputPortDataTypeMethod = mdlSetInputPortDataType;
  block->outputPortDataTypeMethod = mdlSetOutputPortDataType;
  block->sampleTimesMethod = mdlDeclareSampleTimes;
  block->checkParametersMethod = mdlDoNothing;
  block->nextVarHitMethod = mdlNoVariableSampleTime;
  block->outputsMethod = mdlComputeOutputs;
  block->zeroCrossingsMethod = mdlNoZeroCrossings;
  block->methodAfterZeroCrossings = mdlDoNothing;
  block->extMethods->inputPortFrameDataMethod = mdlSetInputPortFrameData;
  orSizesWordRaw(block, SizesWord::flags, kFlagUsesPortDimsInfo);
}

// Element i of the SizesVector from sizes word i: signed, except the unsigned words.
void fillSizesVector(const BlockInstance* block, double* out) {
  for (int i = 0; i < kSizesWordCount; ++i) {
    const std::uint32_t word = block->sizes[i];
    out[i] = isUnsignedSizesWord(i) ? static_cast<double>(word)
                                    : static_cast<double>(static_cast<std::int32_t>(word));
  }
}

// The port-count service of the stand-alone instance for one direction: the
// count goes to its sizes word and a zero-filled record per port to its array.
template <typename Port>
std::int32_t standAloneSetNumPorts(void* context, std::int32_t count, SizesWord countWord,
                                   Port* BlockInstance::*ports) {
  if (count < 0) return 0;
  auto* block = static_cast<BlockInstance*>(context);
  setSizesWord(block, countWord, count);
  orSizesWordRaw(block, SizesWord::flags, kFlagPortCountsSet);
  if (count > 0) {
    block->*ports = static_cast<Port*>(vyCalloc(static_cast<std::size_t>(count), sizeof(Port)));
  }
  return 1;
}

}  // namespace

void processInitializationCall(std::int32_t nlhs, vyArray** plhs, std::int32_t nrhs,
                               const vyArray** prhs) {
  if (nrhs < call_layout::kFixedRightHandCount) failWith(kTooFewRightHandArgumentsMessage);
  if (nlhs > 1) failWith(kTooManyLeftHandArgumentsMessage);
  std::int32_t flag = 0;
  if (!flagIsInteger(prhs[call_layout::kFlag], flag)) failWith(kFlagNotIntegerMessage);
  if (flag != 0) failWith(kInvalidInitializationFlagMessage);

  BlockInstance* block = handshakeInstance(prhs[call_layout::kHandshake]);
  if (block != nullptr) {
    checkModuleName(block);
    registerMethods(block);
  } else {
    block = createStandAloneInstance(nrhs, prhs);
  }

  setSizesWord(block, SizesWord::version, BLOCK_INSTANCE_VERSION);
  mdlDeclareSizes(block);  // what it leaves in errorStatus is the host's to read
  vyArray* sizesVector = vyCreateDoubleMatrix(kSizesWordCount, 1, vyREAL);
  plhs[call_layout::kSizesVector] = sizesVector;
  orSizesWordRaw(block, SizesWord::options, kOptionInitialized);
  fillSizesVector(block, vyGetPr(sizesVector));
}

BlockInstance* createStandAloneInstance(std::int32_t nrhs, const vyArray** prhs) {
  const std::int32_t paramCount =
      nrhs > call_layout::kFixedRightHandCount ? nrhs - call_layout::kFixedRightHandCount : 0;
  auto* block = static_cast<BlockInstance*>(vyCalloc(1, sizeof(BlockInstance)));
  auto* context = static_cast<HostContext*>(vyCalloc(1, sizeof(HostContext)));
  block->root = block;
  block->hostContext = context;
  context->mode = kStandAloneMode;
  block->numParamsPassed = paramCount;
  block->path = kBlockName;
  block->moduleName = kBlockName;
  if (paramCount > 0) {
    block->params = static_cast<const vyArray**>(
        vyCalloc(static_cast<std::size_t>(paramCount), sizeof(const vyArray*)));
    for (std::int32_t i = 0; i < paramCount; ++i) {
      block->params[i] = prhs[call_layout::kFixedRightHandCount + i];
    }
  }
  block->setNumInputPorts = standAloneSetNumInputPorts;
  block->setNumInputPortsContext = block;
  block->setNumOutputPorts = standAloneSetNumOutputPorts;
  block->setNumOutputPortsContext = block;
  return block;
}

std::int32_t standAloneSetNumInputPorts(void* context, std::int32_t count) {
  return standAloneSetNumPorts(context, count, SizesWord::numInputPorts,
                               &BlockInstance::inputPorts);
}

std::int32_t standAloneSetNumOutputPorts(void* context, std::int32_t count) {
  return standAloneSetNumPorts(context, count, SizesWord::numOutputPorts,
                               &BlockInstance::outputPorts);
}
