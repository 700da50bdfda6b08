// Reads a fuzzer's input as a stream of bytes, little-endian words and
// doubles. Past the end every read answers zero, so a target never needs to
// test the length before a read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t remaining() const { return size_ - offset_; }

  std::uint8_t byte() { return offset_ < size_ ? data_[offset_++] : std::uint8_t{0}; }

  std::uint32_t uword() {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(byte()) << (8 * i);
    return value;
  }
  std::int32_t word() { return static_cast<std::int32_t>(uword()); }

  double real() {
    std::uint64_t bits = 0;
    for (unsigned i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(byte()) << (8 * i);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  // Copies up to n bytes into out and answers how many were copied.
  std::size_t bytes(void* out, std::size_t n) {
    const std::size_t taken = n < remaining() ? n : remaining();
    if (taken != 0) std::memcpy(out, data_ + offset_, taken);
    offset_ += taken;
    return taken;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};
