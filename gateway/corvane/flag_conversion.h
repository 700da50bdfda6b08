// Conversion of a double argument (FLAG, the handshake address) to an integer
// the way the host's calls expect it, with no undefined behaviour on the way.
#pragma once

#include <cstdint>
#include <limits>

// Truncates toward zero to signed 64 bits. NaN, the infinities and values
// whose truncation falls outside the int64 range give INT64_MIN. The range is
// tested on the double before the cast, since casting such a value is undefined.
constexpr std::int64_t truncateToInt64(double value) noexcept {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (!(value >= -kTwoTo63 && value < kTwoTo63)) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// The low 32 bits of the truncation, as a signed word (wraps, never overflows).
constexpr std::int32_t flagFromDouble(double value) noexcept {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(truncateToInt64(value))));
}

// The handshake's instance address: the truncation taken as an address of the
// build's full pointer width, so that a 64-bit host's address keeps its upper
// half (every integer below 2^53 is exact in the double that carries it).
inline std::uintptr_t addressFromDouble(double value) noexcept {
  return static_cast<std::uintptr_t>(static_cast<std::uint64_t>(truncateToInt64(value)));
}
