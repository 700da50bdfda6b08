// A test module named like the block that declares the block's ports and then
// refuses every input data type the host proposes, the way the block refuses
// a type it cannot take: a message in errorStatus.
#include <cstdint>

#include "gateway/host_api.h"
#include "gateway/host_record_access.h"

namespace {

constexpr char kRefusal[] =
    "Input must be signed 32-bit fixed-point (with zero bias and power-of-two slope).";

void refuseInputType(BlockInstance* block, std::int32_t, std::int32_t) {
  setErrorStatus(block, kRefusal);
}
void computeNothing(BlockInstance*, std::int32_t) {}

}  // namespace

extern "C" HOST_EXPORT void HOST_CALL kivFunction(std::int32_t nlhs, vyArray** plhs, std::int32_t,
                                                  const vyArray** prhs) {
  if (nlhs < 0) {
    BlockInstance* block = reinterpret_cast<BlockInstance*>(plhs[1]);
    if (vyGetPr(prhs[3])[0] == 113.0) refuseInputType(block, 0, 0);
    return;
  }
  const double address = vyGetPr(prhs[1])[0];
  auto* block = reinterpret_cast<BlockInstance*>(static_cast<std::uintptr_t>(address));
  block->setNumInputPorts(block->setNumInputPortsContext, 3);
  block->setNumOutputPorts(block->setNumOutputPortsContext, 2);
  block->inputPortDataTypeMethod = refuseInputType;
  block->outputsMethod = computeNothing;
  plhs[0] = vyCreateDoubleMatrix(kSizesWordCount, 1, vyREAL);
}
