/*
 * Each method stores its fixed message through setErrorStatus and does nothing else.
 */
#include "block/error_stubs.h"

#include "gateway/host_record_access.h"

void mdlNoVariableSampleTime(BlockInstance* block) {
  setErrorStatus(block, kNoVariableSampleTimeMessage);
}

void mdlNoZeroCrossings(BlockInstance* block) {
  setErrorStatus(block, kNoZeroCrossingsMessage);
}
