// The block's output method: the adapter between the host's port records and
// the inverse Park loop.
#pragma once

#include <cstdint>

#include "gateway/host_records.h"

namespace inverse_park_block {

// Computes outputs α and β from inputs d, q and θ, all in the Q format of
// α's data type. The task argument is not used.
void mdlComputeOutputs(BlockInstance* block, std::int32_t task);

}  // namespace inverse_park_block
