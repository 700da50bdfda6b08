// The initialization call: checks the call, adopts the host's instance (or
// builds a stand-alone one), registers the block's methods and returns the
// declared sizes as the 38-element SizesVector. The block is the one its
// descriptor describes.
#pragma once

#include <bit>
#include <cstdint>

#include "gateway/block_descriptor.h"
#include "gateway/host_records.h"

// A block name for which the name check is skipped.
inline constexpr char kNameCheckExemptName[] = "corvane_only_sfcn";

// Element 1 of the handshake array: BLOCK_INSTANCE_VERSION as a double, bit for bit.
inline constexpr std::uint64_t kHandshakeMarkerBits =
    std::bit_cast<std::uint64_t>(static_cast<double>(BLOCK_INSTANCE_VERSION));

// Messages of the argument checks; %s is the descriptor's moduleDescription.
inline constexpr char kTooFewRightHandArgumentsMessage[] =
    "%s must be called with at least 4 right hand arguments";
inline constexpr char kTooManyLeftHandArgumentsMessage[] =
    "%s called with too many left hand arguments";
inline constexpr char kFlagNotIntegerMessage[] =
    "The 4th right hand argument, FLAG, passed to %s must be an integer";
inline constexpr char kInvalidInitializationFlagMessage[] = "Invalid flag passed to %s";
// %s: the block's name, then the instance's moduleName.
inline constexpr char kNameMismatchMessage[] =
    "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME %s\", whereas name of "
    "the S-function KIV file is \"%s\". The source needs to be updated";

// Every composed message goes through a buffer of this size on the stack.
inline constexpr int kMessageBufferSize = 256;

// Serves a call with a left-hand count of 0 or more for the described block.
// The SizesVector goes to plhs[0]. A failed check ends the call through
// kivErrMsgTxt.
void processInitializationCall(const BlockDescriptor& descriptor, std::int32_t nlhs, vyArray** plhs,
                               std::int32_t nrhs, const vyArray** prhs);

// The instance of a call that offers none: zero-filled from vyCalloc, mode 1,
// named after the block, right-hand arguments from the fifth on as its
// parameters.
BlockInstance* createStandAloneInstance(const BlockDescriptor& descriptor, std::int32_t nrhs,
                                        const vyArray** prhs);

// Port-count services of the stand-alone instance; the context is the
// instance. A negative count is refused (0); otherwise 1.
std::int32_t standAloneSetNumInputPorts(void* context, std::int32_t count);
std::int32_t standAloneSetNumOutputPorts(void* context, std::int32_t count);
