// The block's name and the texts and markers that identify it to the host.
#pragma once

#include <bit>
#include <cstdint>

#include "gateway/host_records.h"

// The block's name; the host records the module file name, without its
// extension, in moduleName and the initialization call compares the two.
inline constexpr char kBlockName[] = "brennoquax";
// What the argument-check messages quote for their %s.
inline constexpr char kModuleDescription[] = "KIV level2 S-function \"brennoquax\"";
// A block name for which the name check is skipped.
inline constexpr char kNameCheckExemptName[] = "corvane_only_sfcn";

// Element 1 of the handshake array: BLOCK_INSTANCE_VERSION as a double, bit for bit.
inline constexpr std::uint64_t kHandshakeMarkerBits =
    std::bit_cast<std::uint64_t>(static_cast<double>(BLOCK_INSTANCE_VERSION));
