#include "block/outputs_method.h"

#include <algorithm>

#include "block/ports.h"
#include "fixpt/type_queries.h"
#include "kernel/fastpath/inverse_park_paths.h"
#include "kernel/inverse_park.h"

namespace inverse_park_block {

namespace {

const std::int32_t* inputSignal(const BlockInstance* block, std::int32_t port) {
  return static_cast<const std::int32_t*>(block->inputPorts[port].signal);
}
std::int32_t* outputSignal(const BlockInstance* block, std::int32_t port) {
  return static_cast<std::int32_t*>(block->outputPorts[port].signal);
}

}  // namespace

void mdlComputeOutputs(BlockInstance* block, std::int32_t /*task*/) {
  const std::int32_t fl = dspOutputPortFractionLength(block, kOutputAlpha);

  const std::int32_t* d = inputSignal(block, kInputD);
  const std::int32_t* q = inputSignal(block, kInputQ);
  const std::int32_t* theta = inputSignal(block, kInputTheta);
  std::int32_t* alpha = outputSignal(block, kOutputAlpha);
  std::int32_t* beta = outputSignal(block, kOutputBeta);

  // The element count is α's width. An output may keep a width set apart
  // from the inputs, so the count never runs past any of the five arrays;
  // with consistent ports every width is the same and nothing changes.
  const std::int32_t count =
      std::min({block->outputPorts[kOutputAlpha].width, block->outputPorts[kOutputBeta].width,
                block->inputPorts[kInputD].width, block->inputPorts[kInputQ].width,
                block->inputPorts[kInputTheta].width});
  if (count <= 0) return;

  // A failed query (kFractionLengthQueryFailed, its message already stored)
  // or a fraction length outside the loop's range would drive the shifts
  // outside their domain; the outputs are then left as they are rather than
  // filled with meaningless values.
  if (fl < bqx::kMinLoopFractionLength || fl > bqx::kMaxLoopFractionLength) return;

  bqx::inverseParkLoop(d, q, theta, alpha, beta, count, fl);
}

}  // namespace inverse_park_block
