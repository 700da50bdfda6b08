// Q-format arithmetic on 32-bit words: exact high and low products, shifts of
// a 64-bit value held as two words, a saturating absolute value and the
// Q-format product.
//
// Only 32-bit integer operations are used, so the same code runs on a target
// without a 64-bit multiply. Every sum, difference, product and negation that
// may wrap is done on std::uint32_t and converted back, so no signed overflow
// ever happens; right shifts of signed words are arithmetic (they round toward
// minus infinity). Nothing rounds to nearest.
#pragma once

#include <cstdint>

namespace bqx {

// A 64-bit two's-complement value high * 2^32 + low.
struct Int64Pair {
  std::int32_t high;  // bits 32..63, sign included
  std::uint32_t low;  // bits 0..31
};

// Word arithmetic modulo 2^32 without signed overflow.
constexpr std::int32_t wrapAdd(std::int32_t a, std::int32_t b) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrapSub(std::int32_t a, std::int32_t b) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrapMul(std::int32_t a, std::int32_t b) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrapNeg(std::int32_t a) noexcept {
  return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a));
}

// floor(a*b / 2^32), the exact high word of the signed 64-bit product; never overflows.
constexpr std::int32_t qMulHigh(std::int32_t a, std::int32_t b) noexcept {
  // 16-bit halves: high halves signed (-2^15..2^15-1), low halves 0..2^16-1.
  const std::int32_t aH = a >> 16;
  const std::int32_t bH = b >> 16;
  const std::int32_t aL = static_cast<std::int32_t>(static_cast<std::uint32_t>(a) & 0xFFFFu);
  const std::int32_t bL = static_cast<std::int32_t>(static_cast<std::uint32_t>(b) & 0xFFFFu);
  // Each partial product fits a signed (or, for z, unsigned) 32-bit word.
  const std::int32_t w = aH * bH;
  const std::int32_t x = aH * bL;
  const std::int32_t y = aL * bH;
  const std::uint32_t z = static_cast<std::uint32_t>(aL) * static_cast<std::uint32_t>(bL);
  const std::int32_t t = static_cast<std::int32_t>(z >> 16) + y;
  // The carry out of the two low halves that the separate shifts below drop.
  const std::uint32_t lowSum =
      (static_cast<std::uint32_t>(x) & 0xFFFFu) + (static_cast<std::uint32_t>(t) & 0xFFFFu);
  const std::int32_t carry = lowSum > 0xFFFFu ? 1 : 0;
  return wrapAdd(wrapAdd(w, x >> 16), wrapAdd(t >> 16, carry));
}

// floor(a*b / 2^32), the exact high word of the unsigned 64-bit product; never overflows.
constexpr std::uint32_t uMulHigh(std::uint32_t a, std::uint32_t b) noexcept {
  const std::uint32_t aH = a >> 16;
  const std::uint32_t bH = b >> 16;
  const std::uint32_t aL = a & 0xFFFFu;
  const std::uint32_t bL = b & 0xFFFFu;
  const std::uint32_t w = aH * bH;
  const std::uint32_t x = aH * bL;
  const std::uint32_t y = aL * bH;
  const std::uint32_t z = aL * bL;
  const std::uint32_t t = (z >> 16) + y;  // at most 2^32 - 2^16 - 1: fits
  const std::uint32_t carry = ((x & 0xFFFFu) + (t & 0xFFFFu)) > 0xFFFFu ? 1u : 0u;
  return w + (x >> 16) + (t >> 16) + carry;
}

// a*b modulo 2^32, the low word of the product (same bits signed or unsigned); wraps.
constexpr std::int32_t qMulLow(std::int32_t a, std::int32_t b) noexcept {
  return wrapMul(a, b);
}

// pair = pair * 2^count modulo 2^64, exact for count 0..63 (other counts: not supported).
constexpr void shl64(Int64Pair& pair, std::int16_t count) noexcept {
  if (count <= 31) {
    if (count == 0) return;  // nothing crosses; a shift by 32 below would be undefined
    const std::uint32_t high = static_cast<std::uint32_t>(pair.high);
    pair.high = static_cast<std::int32_t>((high << count) | (pair.low >> (32 - count)));
    pair.low <<= count;
  } else {
    pair.high = static_cast<std::int32_t>(pair.low << (count - 32));
    pair.low = 0;
  }
}

// pair = floor(pair / 2^count), arithmetic, exact for count 0..63 (other counts: not supported).
constexpr void sar64(Int64Pair& pair, std::int16_t count) noexcept {
  if (count <= 31) {
    if (count == 0) return;  // nothing crosses; a shift by 32 below would be undefined
    const std::uint32_t crossing = (static_cast<std::uint32_t>(pair.high) & ((1u << count) - 1u))
                                   << (32 - count);
    pair.low = (pair.low >> count) | crossing;
    pair.high >>= count;
  } else {
    pair.low = static_cast<std::uint32_t>(pair.high >> (count - 32));
    pair.high = pair.high < 0 ? -1 : 0;
  }
}

// |a|, except that -2^31 saturates to 2^31 - 1; never overflows.
constexpr std::int32_t satAbs32(std::int32_t a) noexcept {
  if (a == INT32_MIN) return INT32_MAX;
  return a < 0 ? -a : a;
}

// floor(a*b / 2^q) modulo 2^32 for q 0..32 (bits q..q+31 of the exact product): rounds toward
// minus infinity, wraps on overflow, no saturation.
constexpr std::int32_t qMul(std::int32_t a, std::int32_t b, std::int32_t q) noexcept {
  Int64Pair product{qMulHigh(a, b), static_cast<std::uint32_t>(qMulLow(a, b))};
  shl64(product, static_cast<std::int16_t>(32 - q));
  return product.high;
}

}  // namespace bqx
