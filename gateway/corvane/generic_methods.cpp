/*
 * Supplies the fallback methods that both the dispatch table and slot registration use.
 */
#include "gateway/corvane/generic_methods.h"

#include "gateway/host_record_access.h"

void mdlDoNothing(BlockInstance* /*block*/) {}

void mdlNoVariableSampleTime(BlockInstance* block) {
  setErrorStatus(block, kNoVariableSampleTimeMessage);
}

void mdlNoZeroCrossings(BlockInstance* block) {
  setErrorStatus(block, kNoZeroCrossingsMessage);
}

BlockMethodFn genericMethod(GenericMethod method) noexcept {
  switch (method) {
    case GenericMethod::doNothing:
      return mdlDoNothing;
    case GenericMethod::noVariableSampleTime:
      return mdlNoVariableSampleTime;
    case GenericMethod::noZeroCrossings:
      return mdlNoZeroCrossings;
    case GenericMethod::none:
      break;
  }
  // Reached for none; registration takes the null as an order to leave the host's slot as it is.
  return nullptr;
}
