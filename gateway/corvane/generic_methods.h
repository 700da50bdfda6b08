// The gateway's own methods, for slots a block fills with none of its own: the empty method,
// and the stubs of features a block does not have, each of which stores its fixed text.
#pragma once

#include "gateway/block_descriptor.h"
#include "gateway/host_records.h"

// Arrays, not pointers: an inline array is one object, so every translation
// unit stores the same address in errorStatus.
inline constexpr char kNoVariableSampleTimeMessage[] =
    "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
    "mdlGetTimeOfNextVarHit routine";
inline constexpr char kNoZeroCrossingsMessage[] =
    "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a "
    "mdlZeroCrossings routine";

// Changes nothing.
void mdlDoNothing(BlockInstance* block);
// For nextVarHitMethod: stores kNoVariableSampleTimeMessage.
void mdlNoVariableSampleTime(BlockInstance* block);
// For zeroCrossingsMethod: stores kNoZeroCrossingsMessage.
void mdlNoZeroCrossings(BlockInstance* block);

// The method a descriptor's GenericMethod names; null for none.
BlockMethodFn genericMethod(GenericMethod method) noexcept;
