/*
 * Both methods only store a fixed text in the root instance's errorStatus.
 */
#include "gateway/error_stubs.h"

void mdlNoVariableSampleTime(BlockInstance* block) {
  setErrorStatus(block, kNoVariableSampleTimeMessage);
}

void mdlNoZeroCrossings(BlockInstance* block) {
  setErrorStatus(block, kNoZeroCrossingsMessage);
}
