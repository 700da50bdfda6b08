// Methods that exist only to fill slots whose feature the block does not have.
#pragma once

#include "gateway/host_records.h"

// Arrays, not pointers: an inline array is one object, so every translation
// unit stores the same address in errorStatus.
inline constexpr char kNoVariableSampleTimeMessage[] =
    "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
    "mdlGetTimeOfNextVarHit routine";
inline constexpr char kNoZeroCrossingsMessage[] =
    "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a "
    "mdlZeroCrossings routine";

// Placed in nextVarHitMethod: stores kNoVariableSampleTimeMessage.
void mdlNoVariableSampleTime(BlockInstance* block);
// Placed in zeroCrossingsMethod: stores kNoZeroCrossingsMessage.
void mdlNoZeroCrossings(BlockInstance* block);
