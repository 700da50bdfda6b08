// One line of text on the target, written to the build machine through semihosting: fixed
// texts, words in hex and counts in decimal. The digits are found without division, since the
// Cortex-M0 has no divide instruction and the program must not pull in the library's helpers
// for it. A line longer than its buffer is cut, never written past it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <unistd.h>

class TextLine {
 public:
  TextLine& text(const char* s) {
    while (*s != '\0') put(*s++);
    return *this;
  }

  // "0x0000002A"
  TextLine& hex(std::uint32_t w) {
    text("0x");
    for (int shift = 28; shift >= 0; shift -= 4) put("0123456789ABCDEF"[(w >> shift) & 0xFu]);
    return *this;
  }

  TextLine& decimal(std::int32_t v) {
    std::uint32_t magnitude = static_cast<std::uint32_t>(v);
    if (v < 0) {
      put('-');
      magnitude = 0u - magnitude;
    }
    static constexpr std::uint32_t kPowers[] = {
        1000000000u, 100000000u, 10000000u, 1000000u, 100000u, 10000u, 1000u, 100u, 10u, 1u};
    bool started = false;
    for (std::uint32_t power : kPowers) {
      char digit = '0';
      while (magnitude >= power) {
        magnitude -= power;
        ++digit;
      }
      started = started || digit != '0' || power == 1u;
      if (started) put(digit);
    }
    return *this;
  }

  // "0xFFFFFFFF (-1)": the raw bits beside the signed value.
  TextLine& word(std::int32_t v) {
    hex(static_cast<std::uint32_t>(v)).text(" (").decimal(v);
    return text(")");
  }

  // Ends the line and writes it to standard output.
  void write() {
    buffer_[length_++] = '\n';
    ::write(1, buffer_, length_);
    length_ = 0;
  }

 private:
  // One place is kept free for the line's end.
  void put(char c) {
    if (length_ < sizeof buffer_ - 1) buffer_[length_++] = c;
  }

  char buffer_[256];
  std::size_t length_ = 0;
};
