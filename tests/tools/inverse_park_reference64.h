// An independent model of the block's arithmetic for the tool tests: the same
// table-driven sine and cosine and the same truncating products, written
// directly in 64-bit integers, with the table computed here from std::sin.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace ref64 {

inline const std::array<std::int64_t, 640>& sineTable() {
  static const std::array<std::int64_t, 640> table = [] {
    std::array<std::int64_t, 640> t{};
    for (int i = 0; i < 640; ++i)
      t[i] = std::llround(std::sin(2.0 * std::numbers::pi * i / 512.0) * 1073741824.0);
    return t;
  }();
  return table;
}

// floor(a * b / 2^32)
inline std::int64_t mulHigh(std::int64_t a, std::int64_t b) {
  return (a * b) >> 32;
}

// The block's sine (sine = true) or cosine of angle word x in Q(q), 1 <= q <= 29.
inline std::int32_t sinCos(std::int32_t x, int q, bool sine) {
  const std::int64_t magnitude = x == INT32_MIN ? INT32_MAX : (x < 0 ? -std::int64_t{x} : x);
  const std::uint64_t scaled = static_cast<std::uint64_t>(magnitude) << 32;
  const std::uint64_t p = q <= 9 ? scaled << (9 - q) : scaled >> (q - 9);
  const std::int64_t k = static_cast<std::int64_t>((p >> 32) & 0x1FF);
  const std::int64_t delta = static_cast<std::int64_t>(((p & 0xFFFFFFFFu) * 52707179u) >> 32);
  const std::int64_t s0 = sineTable()[k];
  const std::int64_t c0 = sineTable()[k + 128];
  std::int64_t r;
  if (sine) {
    const std::int64_t e3 = ((-s0) >> 1) - (mulHigh(delta, c0) >> 16) * 10922;
    r = mulHigh(delta, mulHigh(delta, e3) + c0) + s0;
    if (x < 0) r = -r;
  } else {
    const std::int64_t e3 = ((-c0) >> 1) + (mulHigh(delta, s0) >> 16) * 10922;
    r = mulHigh(delta, mulHigh(delta, e3) - s0) + c0;
  }
  return static_cast<std::int32_t>(r >> (30 - q));
}

// floor(a * b / 2^q), kept to its low 32 bits.
inline std::uint32_t qMul(std::int64_t a, std::int64_t b, int q) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>((a * b) >> q));
}

struct Words {
  std::int32_t alpha;
  std::int32_t beta;
};

inline Words inversePark(std::int32_t d, std::int32_t q, std::int32_t theta, int fl) {
  const std::int32_t s = sinCos(theta, fl, true);
  const std::int32_t c = sinCos(theta, fl, false);
  return {static_cast<std::int32_t>(qMul(d, c, fl) - qMul(q, s, fl)),
          static_cast<std::int32_t>(qMul(q, c, fl) + qMul(d, s, fl))};
}

}  // namespace ref64
