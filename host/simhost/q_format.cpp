#include "host/simhost/q_format.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace simhost {

QWord realToQ(double x, int fl) noexcept {
  const double scaled = std::ldexp(x, fl);  // exact: a power-of-two scaling
  const double rounded = std::round(scaled);
  if (rounded >= 2147483647.0) return {INT32_MAX, rounded > 2147483647.0};
  if (rounded <= -2147483648.0) return {INT32_MIN, rounded < -2147483648.0};
  return {static_cast<std::int32_t>(rounded), false};
}

std::int32_t angleToQ(double revolutions, int fl) noexcept {
  // fmod is exact; the result lies in (-1, 1), whose words fit every fl up to 30.
  return realToQ(std::fmod(revolutions, 1.0), fl).word;
}

double qToReal(std::int32_t word, int fl) noexcept {
  return std::ldexp(double(word), -fl);
}

char* writeQReal(char* out, char* end, std::int32_t word, int fl) noexcept {
  // The shortest form that reads back as the same double reads back as the
  // same word, since word / 2^fl is exact in a double.
  const auto [ptr, ec] = std::to_chars(out, end, qToReal(word, fl));
  return ec == std::errc{} ? ptr : nullptr;
}

}  // namespace simhost
