// The kernel's inverse Park arithmetic written with native 64-bit products and shifts: the
// same table steps, truncations and wraps, so its words equal the kernel's bit for bit. For
// the tests (an independent formulation to compare every path with) and the benchmarks (what
// the 32-bit kernel costs against a 64-bit machine's plain rendering). Never in the module.
#pragma once

#include <cstdint>

#include "kernel/sin_table.h"

namespace reference64 {

// floor(a*b / 2^32) of the exact 64-bit product.
constexpr std::int64_t mulHigh(std::int64_t a, std::int64_t b) {
  return (a * b) >> 32;
}

// floor(a*b / 2^fl) modulo 2^32.
constexpr std::int32_t mul(std::int32_t a, std::int32_t b, std::int32_t fl) {
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(product >> fl));
}

struct SinCos64 {
  std::int32_t sin, cos;
};

// Sine and cosine of theta (Q(fl) revolutions), Q(fl), fl 0..30.
constexpr SinCos64 sinCos(std::int32_t theta, std::int32_t fl) {
  const std::int64_t magnitude =
      theta == INT32_MIN ? INT32_MAX : (theta < 0 ? -static_cast<std::int64_t>(theta) : theta);
  // |angle| * 2^41: table steps above bit 32, the fraction of a step below.
  const std::uint64_t scaled = fl <= 8 ? static_cast<std::uint64_t>(magnitude) << (41 - fl)
                                       : static_cast<std::uint64_t>(magnitude) << 32 >> (fl - 9);
  const std::uint32_t k = static_cast<std::uint32_t>(scaled >> 32) & 0x1FFu;
  const std::int64_t delta = static_cast<std::int64_t>(
      ((scaled & 0xFFFFFFFFu) * static_cast<std::uint64_t>(kPiQ24)) >> 32);
  const std::int64_t s0 = kSinTableQ30[k];
  const std::int64_t c0 = kSinTableQ30[k + 128];
  const std::int64_t sinE3 = ((-s0) >> 1) - (mulHigh(delta, c0) >> 16) * kOneSixthQ16;
  const std::int64_t sinQ30 = mulHigh(delta, mulHigh(delta, sinE3) + c0) + s0;
  const std::int64_t cosE3 = ((-c0) >> 1) + (mulHigh(delta, s0) >> 16) * kOneSixthQ16;
  const std::int64_t cosQ30 = mulHigh(delta, mulHigh(delta, cosE3) - s0) + c0;
  return {static_cast<std::int32_t>((theta < 0 ? -sinQ30 : sinQ30) >> (30 - fl)),
          static_cast<std::int32_t>(cosQ30 >> (30 - fl))};
}

// alpha = d*cos - q*sin, beta = q*cos + d*sin for count elements, all Q(fl), fl 0..30.
inline void inversePark(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                        std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                        std::int32_t fl) {
  for (std::int32_t i = 0; i < count; ++i) {
    const SinCos64 sc = sinCos(theta[i], fl);
    alpha[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(mul(d[i], sc.cos, fl)) -
                                         static_cast<std::uint32_t>(mul(q[i], sc.sin, fl)));
    beta[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(mul(q[i], sc.cos, fl)) +
                                        static_cast<std::uint32_t>(mul(d[i], sc.sin, fl)));
  }
}

}  // namespace reference64
