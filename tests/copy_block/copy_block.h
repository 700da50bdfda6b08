// A second block, for the tests only: one input, one output, and the output
// step copies the input's 32-bit words to the output. It shows that a block is
// a folder and a descriptor: the gateway runs it as it runs the inverse Park
// block, built into a module of its own by the same helper.
#pragma once

#include <cstdint>

#include "gateway/block_descriptor.h"
#include "gateway/host_records.h"

namespace copy_block {

inline constexpr char kBlockName[] = "bqx_copy_block";
inline constexpr char kModuleDescription[] = "KIV level2 S-function \"bqx_copy_block\"";

inline constexpr std::int32_t kNumInputPorts = 1;
inline constexpr std::int32_t kNumOutputPorts = 1;
// The one type either port takes: the host's built-in signed 32-bit integer.
inline constexpr std::int32_t kInt32TypeId = 6;
inline constexpr double kSamplePeriod = -1.0;  // inherited
inline constexpr double kSampleOffset = 0.0;

inline constexpr char kNotInt32Message[] = "The copy block carries int32 signals only.";

// Declares one input and one output with dynamic dimensions and types, and one sample time;
// no dialog parameters. Stops at once, without a message, when a host service refuses.
void mdlDeclareSizes(BlockInstance* block);
void mdlDeclareSampleTimes(BlockInstance* block);
// Takes int32 on the proposed port and hands it to the other one while it is dynamic; any
// other type stores kNotInt32Message.
void mdlSetInputPortDataType(BlockInstance* block, std::int32_t port, std::int32_t id);
void mdlSetOutputPortDataType(BlockInstance* block, std::int32_t port, std::int32_t id);
// Stores the input's dimensions and hands them to the output while its width is unknown.
void mdlSetInputPortDimensionInfo(BlockInstance* block, std::int32_t port, const DimsInfo* dims);
void mdlSetOutputPortDimensionInfo(BlockInstance* block, std::int32_t port, const DimsInfo* dims);
// Copies the words the two ports' widths have in common.
void mdlComputeOutputs(BlockInstance* block, std::int32_t task);

// No parameter check of its own (the gateway's empty method), no variable sample time (the
// gateway's stub); zero crossings, the frame data method and everything else left to the
// host.
extern const BlockDescriptor kDescriptor;

}  // namespace copy_block
