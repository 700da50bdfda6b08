// Binary signal files: raw rows of little-endian int32 words, a word per
// port (4 bytes a port, no header), and NumPy .npy files of int32 words
// ('<i4' written, '>i4' read too) in C order with one column per port: shape
// (rows, ports), the header judged as NumPy judges it (npy_header.h). Like
// the CSV, one element a row, every `width` rows one time step, read one step
// at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/simhost/signal_format.h"

namespace simhost {

// The rows of a word per input port that both binary formats share; the
// format's header (none for raw) is read by readHeader.
class BinaryReader : public SignalReader {
 public:
  std::optional<std::uint64_t> rowCount() const override { return expectedRows_; }
  std::size_t readSteps(std::span<std::int32_t* const> inputs, std::size_t steps) final;
  bool takeSteps(StepChunk& chunk, std::size_t target, std::uint64_t maxRows) final;
  std::unique_ptr<SignalReader> chunkReader(const StepChunk& chunk) const final;

 protected:
  explicit BinaryReader(ReaderSetup setup);
  // Makes at least n unread bytes available unless the input ends first;
  // answers whether they are there.
  bool ensure(std::size_t n);
  const unsigned char* unread() const noexcept { return buffer_.data() + begin_; }
  void consume(std::size_t n) noexcept { begin_ += n; }
  // Checks that `rows` data rows make whole time steps.
  void checkWholeSteps(std::uint64_t rows) const;
  [[noreturn]] void fail(const std::string& what) const;

  ReaderSetup setup_;
  std::size_t rowBytes_;  // a word per input port
  bool headerRead_ = false;
  std::uint64_t headerBytes_ = 0;
  std::optional<std::uint64_t> expectedRows_;  // from the header or the file's size
  bool bigEndian_ = false;                     // words of a '>i4' array

 private:
  bool refill();
  void checkNothingAfter();

  std::vector<unsigned char> buffer_;
  std::size_t begin_ = 0, end_ = 0;  // the unread bytes of buffer_
  bool atEnd_ = false;
};

class RawReader final : public BinaryReader {
 public:
  explicit RawReader(ReaderSetup setup) : BinaryReader(std::move(setup)) {}
  // No header: checks a regular file's size against whole rows and steps.
  void readHeader() override;
};

class NpyReader final : public BinaryReader {
 public:
  explicit NpyReader(ReaderSetup setup) : BinaryReader(std::move(setup)) {}
  // The header's type, order and shape; a regular file's size against them.
  void readHeader() override;
};

class RawWriter final : public SignalWriter {
 public:
  explicit RawWriter(std::size_t columns) : columns_(columns) {}
  void appendHeader(std::string&, std::uint64_t) const override {}
  std::size_t maxRowBytes() const override;
  void appendRows(std::string& out, std::span<const std::int32_t* const> outputs, std::size_t count,
                  const TimeCells* time) const override;

 private:
  std::size_t columns_;
};

class NpyWriter final : public SignalWriter {
 public:
  // The header is always kHeaderBytes long, so that it can be written again
  // with the final row count in its place.
  static constexpr std::size_t kHeaderBytes = 128;
  explicit NpyWriter(std::size_t columns) : columns_(columns) {}
  bool headerCountsRows() const override { return true; }
  void appendHeader(std::string& out, std::uint64_t rows) const override;
  std::size_t maxRowBytes() const override;
  void appendRows(std::string& out, std::span<const std::int32_t* const> outputs, std::size_t count,
                  const TimeCells* time) const override;

 private:
  std::size_t columns_;
};

}  // namespace simhost
