// Conversions between real values and signed 32-bit Q-format words, and the
// text form simhost prints real values in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace simhost {

struct QWord {
  std::int32_t word;
  bool saturated;  // the real value lay outside the word range and was clipped
};

// x * 2^fl rounded to the nearest word, halves away from zero; values beyond
// the word range saturate to -2^31 or 2^31 - 1. x must be finite.
QWord realToQ(double x, int fl) noexcept;

// An angle in revolutions as a Q(fl) word: reduced modulo one revolution first
// (exactly, keeping its sign), then rounded like realToQ; it never saturates.
// x must be finite.
std::int32_t angleToQ(double revolutions, int fl) noexcept;

// The exact value of the word: word / 2^fl (exact in a double for fl <= 60).
double qToReal(std::int32_t word, int fl) noexcept;

// Room that writeQReal needs at most.
inline constexpr std::size_t kRealTextMax = 32;

// Writes the shortest decimal text that reads back as exactly word / 2^fl,
// so that realToQ of it gives the word again, into [out, end). Returns the
// end of the text, or null when it does not fit.
char* writeQReal(char* out, char* end, std::int32_t word, int fl) noexcept;

}  // namespace simhost
