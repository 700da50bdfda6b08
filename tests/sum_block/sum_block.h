// A third block, for the tests only: two inputs and one output, the output the
// two inputs' words added with wrap-around. It takes whatever 32-bit type the
// host proposes on its first port and asks the same of the others, so that a
// host that knows nothing of it (simhost, the Xcos block) can drive it with
// its own signals: a block whose port count and names no host file carries.
#pragma once

#include <cstdint>

#include "gateway/block_descriptor.h"
#include "gateway/host_records.h"

namespace sum_block {

inline constexpr char kBlockName[] = "bqx_sum_block";
inline constexpr char kModuleDescription[] = "KIV level2 S-function \"bqx_sum_block\"";

inline constexpr std::int32_t kNumInputPorts = 2;
inline constexpr std::int32_t kNumOutputPorts = 1;

inline constexpr char kMixedTypesMessage[] = "The sum block adds signals of one data type only.";

// Declares two inputs and one output, dynamic dimensions and types, one
// inherited sample time; no dialog parameters.
void mdlDeclareSizes(BlockInstance* block);
void mdlDeclareSampleTimes(BlockInstance* block);
// The first type proposed settles every port; another one on a later port
// stores kMixedTypesMessage.
void mdlSetInputPortDataType(BlockInstance* block, std::int32_t port, std::int32_t id);
void mdlSetOutputPortDataType(BlockInstance* block, std::int32_t port, std::int32_t id);
// The output is as wide as the inputs.
void mdlSetInputPortDimensionInfo(BlockInstance* block, std::int32_t port, const DimsInfo* dims);
void mdlSetOutputPortDimensionInfo(BlockInstance* block, std::int32_t port, const DimsInfo* dims);
// out[i] = in0[i] + in1[i], wrapping, over the widths the ports have in common.
void mdlComputeOutputs(BlockInstance* block, std::int32_t task);

extern const BlockDescriptor kDescriptor;

}  // namespace sum_block
