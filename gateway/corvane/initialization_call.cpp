#include "gateway/corvane/initialization_call.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "gateway/call_layout.h"
#include "gateway/corvane/flag_conversion.h"
#include "gateway/corvane/generic_methods.h"
#include "gateway/host_api.h"
#include "gateway/host_record_access.h"

namespace {

// kivErrMsgTxt does not return: the frames it leaves hold only trivially
// destructible values, and the text is bounded to the buffer.
[[noreturn]] void failWith(const BlockDescriptor& descriptor, const char* format) {
  char message[kMessageBufferSize];
  std::snprintf(message, sizeof message, format, descriptor.moduleDescription);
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

// Exact, case-sensitive equality over the block name and its terminator,
// reading neither name past its terminator.
void checkModuleName(const BlockDescriptor& descriptor, const BlockInstance* block) {
  const char* name = descriptor.name;
  const std::size_t compared = std::strlen(name) + 1;
  if (std::strncmp(name, kNameCheckExemptName, compared) == 0) return;
  if (std::strncmp(block->moduleName, name, compared) == 0) return;
  char message[kMessageBufferSize];
  std::snprintf(message, sizeof message, kNameMismatchMessage, name, block->moduleName);
  kivErrMsgTxt(message);
}

// A slot the descriptor leaves null keeps the host's value.
template <typename Method>
void fill(Method& slot, Method method) {
  if (method != nullptr) slot = method;
}
void fill(BlockMethodFn& slot, InstanceSlot method) {
  fill(slot, method.method != nullptr ? method.method : genericMethod(method.generic));
}

void registerMethods(const BlockSlots& slots, BlockInstance* block) {
  fill(block->sizesMethod, slots.sizes);
  fill(block->inputPortDimsMethod.dims, slots.inputPortDims);
  fill(block->outputPortDimsMethod.dims, slots.outputPortDims);
  fill(block->inputPortDataTypeMethod, slots.inputPortDataType);
  fill(block->outputPortDataTypeMethod, slots.outputPortDataType);
  fill(block->sampleTimesMethod, slots.sampleTimes);
  fill(block->checkParametersMethod, slots.checkParameters);
  fill(block->nextVarHitMethod, slots.nextVarHit);
  fill(block->outputsMethod, slots.outputs);
  fill(block->zeroCrossingsMethod, slots.zeroCrossings);
  fill(block->methodAfterZeroCrossings, slots.methodAfterZeroCrossings);
  fill(block->extMethods->inputPortFrameDataMethod, slots.inputPortFrameData);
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

void processInitializationCall(const BlockDescriptor& descriptor, std::int32_t nlhs, vyArray** plhs,
                               std::int32_t nrhs, const vyArray** prhs) {
  const BlockDescriptor& d = descriptor;
  if (nrhs < call_layout::kFixedRightHandCount) failWith(d, kTooFewRightHandArgumentsMessage);
  if (nlhs > 1) failWith(d, kTooManyLeftHandArgumentsMessage);
  std::int32_t flag = 0;
  if (!flagIsInteger(prhs[call_layout::kFlag], flag)) failWith(d, kFlagNotIntegerMessage);
  if (flag != 0) failWith(d, kInvalidInitializationFlagMessage);

  BlockInstance* block = handshakeInstance(prhs[call_layout::kHandshake]);
  if (block != nullptr) {
    checkModuleName(descriptor, block);
    registerMethods(descriptor.slots, block);
  } else {
    block = createStandAloneInstance(descriptor, nrhs, prhs);
  }

  setSizesWord(block, SizesWord::version, BLOCK_INSTANCE_VERSION);
  // The block's own declaration, whatever the slot holds; what it leaves in
  // errorStatus is the host's to read.
  if (BlockMethodFn declareSizes = descriptor.slots.sizes.method) declareSizes(block);
  vyArray* sizesVector = vyCreateDoubleMatrix(kSizesWordCount, 1, vyREAL);
  plhs[call_layout::kSizesVector] = sizesVector;
  orSizesWordRaw(block, SizesWord::options, kOptionInitialized);
  fillSizesVector(block, vyGetPr(sizesVector));
}

BlockInstance* createStandAloneInstance(const BlockDescriptor& descriptor, std::int32_t nrhs,
                                        const vyArray** prhs) {
  const std::int32_t paramCount =
      nrhs > call_layout::kFixedRightHandCount ? nrhs - call_layout::kFixedRightHandCount : 0;
  auto* block = static_cast<BlockInstance*>(vyCalloc(1, sizeof(BlockInstance)));
  auto* context = static_cast<HostContext*>(vyCalloc(1, sizeof(HostContext)));
  block->root = block;
  block->hostContext = context;
  context->mode = kStandAloneMode;
  block->numParamsPassed = paramCount;
  block->path = descriptor.name;
  block->moduleName = descriptor.name;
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
