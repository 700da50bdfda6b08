// The sine table read as one (sine, cosine) pair per table step: pair k holds entries k and
// k + 128 of kSinTableQ30, side by side in 8 bytes, so that one 64-bit load or gather brings
// both words a step needs. Made at compile time from the table itself.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/sin_table.h"

namespace bqx {

struct SinCosPair {
  std::int32_t sin;  // kSinTableQ30[k], Q30
  std::int32_t cos;  // kSinTableQ30[k + 128], Q30
};
static_assert(sizeof(SinCosPair) == 8);

alignas(64) inline constexpr std::array<SinCosPair, 512> kSinCosPairsQ30 = [] {
  std::array<SinCosPair, 512> pairs{};
  for (std::size_t k = 0; k < pairs.size(); ++k)
    pairs[k] = {kSinTableQ30[k], kSinTableQ30[k + 128]};
  return pairs;
}();

}  // namespace bqx
