// The inverse Park block as the gateway sees it: one description of the whole
// block (ModuleLibrary.cmake joins it to the gateway as the module brennoquax).
#pragma once

#include "gateway/block_descriptor.h"

namespace inverse_park_block {

// The block's name, which the module file carries.
inline constexpr char kBlockName[] = "brennoquax";
// What the initialization call's argument-check messages quote for their %s.
inline constexpr char kModuleDescription[] = "KIV level2 S-function \"brennoquax\"";

// Its name, its methods by slot and by method call, its ports.
extern const BlockDescriptor kDescriptor;

}  // namespace inverse_park_block
