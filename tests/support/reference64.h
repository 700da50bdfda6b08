// The kernel's arithmetic written plainly with native 64-bit products and shifts: the same
// table steps, truncations and wraps, so its words equal the kernel's bit for bit. The tests,
// fuzz targets and session checker compare the module with it (an independent formulation of
// every path); the benchmarks time it (what the 32-bit kernel costs against a 64-bit machine's
// plain rendering). Never in the module.
#pragma once

#include <cstdint>

#include "kernel/sin_table.h"

namespace reference64 {

using bqx::kOneSixthQ16;
using bqx::kPiQ24;
using bqx::kSinTableQ30;

// v modulo 2^32, as a signed word.
constexpr std::int32_t low32(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// floor(a*b / 2^32) of the exact signed product.
constexpr std::int32_t mulHigh(std::int32_t a, std::int32_t b) {
  return low32((std::int64_t{a} * b) >> 32);
}

// floor(a*b / 2^32) of the exact unsigned product.
constexpr std::uint32_t uMulHigh(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint32_t>((std::uint64_t{a} * b) >> 32);
}

// a*b modulo 2^32.
constexpr std::int32_t mulLow(std::int32_t a, std::int32_t b) {
  return low32(std::int64_t{a} * b);
}

// floor(a*b / 2^q) modulo 2^32, q 0..32.
constexpr std::int32_t mul(std::int32_t a, std::int32_t b, std::int32_t q) {
  return low32((std::int64_t{a} * b) >> q);
}

// Sine and cosine in Q30 of |x| (Q(q) revolutions, q 0..30; -2^31 taken as 2^31 - 1), before
// the sign and the final shift. Nothing is cut to 32 bits here: if an intermediate of the kernel
// left the word range, its wrapped words would differ from these.
struct TrigQ30 {
  std::int64_t sin, cos;
};

constexpr TrigQ30 trigQ30(std::int32_t x, std::int32_t q) {
  const std::int64_t magnitude =
      x == INT32_MIN ? INT32_MAX : (x < 0 ? -static_cast<std::int64_t>(x) : x);
  // |angle| * 2^41: table steps above bit 32, the fraction of a step below; the bits pushed
  // out of the top are whole turns.
  const std::uint64_t scaled = static_cast<std::uint64_t>(magnitude) << (41 - q);
  const std::uint32_t k = static_cast<std::uint32_t>(scaled >> 32) & 0x1FFu;
  const std::int64_t delta = static_cast<std::int64_t>(
      ((scaled & 0xFFFFFFFFu) * static_cast<std::uint64_t>(kPiQ24)) >> 32);
  const std::int64_t s0 = kSinTableQ30[k];
  const std::int64_t c0 = kSinTableQ30[k + 128];
  const auto high = [](std::int64_t a, std::int64_t b) { return (a * b) >> 32; };
  const std::int64_t sinE3 = ((-s0) >> 1) - (high(delta, c0) >> 16) * kOneSixthQ16;
  const std::int64_t cosE3 = ((-c0) >> 1) + (high(delta, s0) >> 16) * kOneSixthQ16;
  return {high(delta, high(delta, sinE3) + c0) + s0, high(delta, high(delta, cosE3) - s0) + c0};
}

// Sine and cosine of x (Q(q) revolutions) in Q(q), q 0..30: the sine negated before the shift.
struct SinCos64 {
  std::int32_t sin, cos;
};

constexpr SinCos64 sinCos(std::int32_t x, std::int32_t q) {
  const TrigQ30 t = trigQ30(x, q);
  return {static_cast<std::int32_t>((x < 0 ? -t.sin : t.sin) >> (30 - q)),
          static_cast<std::int32_t>(t.cos >> (30 - q))};
}
constexpr std::int32_t sin(std::int32_t x, std::int32_t q) {
  return sinCos(x, q).sin;
}
constexpr std::int32_t cos(std::int32_t x, std::int32_t q) {
  return sinCos(x, q).cos;
}

// One element: alpha = d*cos - q*sin, beta = q*cos + d*sin, all Q(fl), fl 0..30, wrapping.
struct AlphaBeta {
  std::int32_t alpha, beta;
};

constexpr AlphaBeta inversePark(std::int32_t d, std::int32_t q, std::int32_t theta,
                                std::int32_t fl) {
  const SinCos64 sc = sinCos(theta, fl);
  return {low32(std::int64_t{mul(d, sc.cos, fl)} - mul(q, sc.sin, fl)),
          low32(std::int64_t{mul(q, sc.cos, fl)} + mul(d, sc.sin, fl))};
}

// The loop: count elements, one at a time.
constexpr void inversePark(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                           std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                           std::int32_t fl) {
  for (std::int32_t i = 0; i < count; ++i) {
    const AlphaBeta ab = inversePark(d[i], q[i], theta[i], fl);
    alpha[i] = ab.alpha;
    beta[i] = ab.beta;
  }
}

}  // namespace reference64
