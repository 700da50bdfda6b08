// The kernel's arithmetic written plainly on 64-bit integers: the exact
// products, shifts, sine, cosine and inverse Park element that the 32-bit
// kernel must reproduce bit for bit. Fuzz targets and the session checker
// compare the module against it.
#pragma once

#include <cstdint>

#include "kernel/sin_table.h"

namespace ref64 {

inline std::int64_t product(std::int32_t a, std::int32_t b) {
  return std::int64_t{a} * b;
}
inline std::int32_t low32(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}
// floor(a*b / 2^32)
inline std::int32_t mulHigh(std::int32_t a, std::int32_t b) {
  return low32(product(a, b) >> 32);
}
inline std::uint32_t uMulHigh(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint32_t>((std::uint64_t{a} * b) >> 32);
}
// floor(a*b / 2^q) modulo 2^32, q 0..32
inline std::int32_t mul(std::int32_t a, std::int32_t b, int q) {
  return low32(product(a, b) >> q);
}

// Sine and cosine in Q30 of |x| (Q(q) revolutions, |-2^31| taken as 2^31 - 1).
struct TrigQ30 {
  std::int64_t sin;
  std::int64_t cos;
};
inline TrigQ30 trigQ30(std::int32_t x, int q) {
  const std::int64_t a = x == INT32_MIN ? INT32_MAX : (x < 0 ? -std::int64_t{x} : x);
  // |angle| * 2^41; the bits beyond 2^64 are whole turns and drop out.
  const std::uint64_t scaled = static_cast<std::uint64_t>(a) << (41 - q);
  const std::uint64_t k = (scaled >> 32) & 0x1FF;
  const auto delta = static_cast<std::int64_t>(((scaled & 0xFFFFFFFFu) * kPiQ24) >> 32);
  const std::int64_t s0 = kSinTableQ30[k];
  const std::int64_t c0 = kSinTableQ30[k + 128];
  const auto high = [](std::int64_t u, std::int64_t v) { return (u * v) >> 32; };
  const std::int64_t sinE3 = ((-s0) >> 1) - ((high(delta, c0) >> 16) * kOneSixthQ16);
  const std::int64_t cosE3 = ((-c0) >> 1) + ((high(delta, s0) >> 16) * kOneSixthQ16);
  return {high(delta, high(delta, sinE3) + c0) + s0, high(delta, high(delta, cosE3) - s0) + c0};
}
inline std::int32_t sin(std::int32_t x, int q) {
  const std::int64_t r = trigQ30(x, q).sin;
  return static_cast<std::int32_t>((x < 0 ? -r : r) >> (30 - q));
}
inline std::int32_t cos(std::int32_t x, int q) {
  return static_cast<std::int32_t>(trigQ30(x, q).cos >> (30 - q));
}

// One element of the inverse Park transformation in Q(fl), fl 0..30.
struct AlphaBeta {
  std::int32_t alpha;
  std::int32_t beta;
};
inline AlphaBeta inversePark(std::int32_t d, std::int32_t q, std::int32_t theta, int fl) {
  const std::int32_t s = sin(theta, fl);
  const std::int32_t c = cos(theta, fl);
  return {low32(std::int64_t{mul(d, c, fl)} - mul(q, s, fl)),
          low32(std::int64_t{mul(q, c, fl)} + mul(d, s, fl))};
}

}  // namespace ref64
