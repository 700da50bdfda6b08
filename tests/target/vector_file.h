// The layout of the inverse Park vector file that the target test runs: little-endian 32-bit
// words, a header and then one group per fraction length. A group holds its fraction length,
// its vector count n and five columns of n words each: the inputs d, q and theta, then the
// alpha and beta that the 64-bit reference arithmetic gives for them. Columns, not rows, so
// that the target runs the kernel's loop straight on the inputs in flash.
#pragma once

#include <cstdint>

namespace vector_file {

inline constexpr std::uint32_t kMagic = 0x56505142u;  // "BQPV" in file order
inline constexpr std::uint32_t kVersion = 1;

// Words 0..2 of the file.
enum HeaderWord : int { kMagicWord, kVersionWord, kGroupCountWord, kHeaderWords };

// Words 0..1 of a group; its columns follow.
enum GroupWord : int { kFractionLengthWord, kCountWord, kGroupHeaderWords };

// The columns of a group, in file order.
enum Column : int { kD, kQ, kTheta, kAlpha, kBeta, kColumns };

}  // namespace vector_file
