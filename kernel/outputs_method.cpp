#include "kernel/outputs_method.h"

#include <algorithm>

#include "fixpt/type_queries.h"
#include "kernel/inverse_park.h"

namespace {

// Fraction lengths the sine, cosine and product shifts are defined for.
constexpr std::int32_t kMinFractionLength = 0;
constexpr std::int32_t kMaxFractionLength = 30;

const std::int32_t* inputSignal(const BlockInstance* block, std::int32_t port) {
  return static_cast<const std::int32_t*>(block->inputPorts[port].signal);
}
std::int32_t* outputSignal(const BlockInstance* block, std::int32_t port) {
  return static_cast<std::int32_t*>(block->outputPorts[port].signal);
}

}  // namespace

void mdlComputeOutputs(BlockInstance* block, std::int32_t /*task*/) {
  const std::int32_t fl = dspOutputPortFractionLength(block, 0);

  const std::int32_t* d = inputSignal(block, 0);
  const std::int32_t* q = inputSignal(block, 1);
  const std::int32_t* theta = inputSignal(block, 2);
  std::int32_t* alpha = outputSignal(block, 0);
  std::int32_t* beta = outputSignal(block, 1);

  // The element count is output 0's width. An output may keep a width set
  // apart from the inputs, so the count never runs past any of the five
  // arrays; with consistent ports every width is the same and nothing changes.
  const std::int32_t count = std::min({block->outputPorts[0].width, block->outputPorts[1].width,
                                       block->inputPorts[0].width, block->inputPorts[1].width,
                                       block->inputPorts[2].width});
  if (count <= 0) return;

  // A failed query (kFractionLengthQueryFailed, its message already stored)
  // or a fraction length outside 0..30 would drive the shifts outside their
  // domain; the outputs are then left as they are rather than filled with
  // meaningless values.
  if (fl < kMinFractionLength || fl > kMaxFractionLength) return;

  inverseParkLoop(d, q, theta, alpha, beta, count, fl);
}
