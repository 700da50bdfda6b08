// Where the arguments of a kivFunction call sit in its two arrays.
#pragma once

#include <cstdint>

namespace call_layout {
// Right-hand arguments (0-based).
inline constexpr std::int32_t kHandshake = 1;            // [instance address, 5200229.0]
inline constexpr std::int32_t kFlag = 3;                 // FLAG: 0, or the method flag
inline constexpr std::int32_t kFixedRightHandCount = 4;  // parameters follow
// Left-hand array.
inline constexpr std::int32_t kSizesVector = 0;  // result of an initialization call
inline constexpr std::int32_t kInstance = 1;     // method call: the BlockInstance
}  // namespace call_layout
