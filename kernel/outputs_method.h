// The block's output method: the adapter between the host's port records and
// the inverse Park loop.
#pragma once

#include <cstdint>

#include "gateway/host_records.h"

// Computes outputs 0 (alpha) and 1 (beta) from inputs 0 (d), 1 (q) and
// 2 (θ), all in the Q format of output 0's data type. The task argument is
// not used.
void mdlComputeOutputs(BlockInstance* block, std::int32_t task);
