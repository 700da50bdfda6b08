// The signal files of `simhost run`: a reader gives the block's inputs d, q
// and theta one time step at a time, a writer encodes its outputs alpha and
// beta. Each file format has one reader and one writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace simhost {

// How a cell holds a signal's value: the raw word, or the real value it
// stands for in Q(fl).
enum class CellFormat { raw, real };

// Fills the buffer with up to `size` bytes; 0 at the end. May throw.
using ByteSource = std::function<std::size_t(char* buffer, std::size_t size)>;

class SignalReader {
 public:
  virtual ~SignalReader() = default;

  // Reads the file's header when not yet read, then the next time step into
  // d, q and theta (`width` elements each). Returns false at the end of the
  // input after whole steps. Throws InputError naming the file and where.
  virtual bool readStep(std::int32_t* d, std::int32_t* q, std::int32_t* theta) = 0;

  // Data rows (elements) read so far, and the bytes taken from the source.
  std::uint64_t rows() const noexcept { return rows_; }
  std::uint64_t bytesRead() const noexcept { return bytesRead_; }
  // Values clipped to the word range on the way in, and where the first one
  // was ("file:line, column c").
  std::int64_t saturatedCells() const noexcept { return saturatedCells_; }
  const std::string& firstSaturated() const noexcept { return firstSaturated_; }

 protected:
  std::uint64_t rows_ = 0;
  std::uint64_t bytesRead_ = 0;
  std::int64_t saturatedCells_ = 0;
  std::string firstSaturated_;
};

class SignalWriter {
 public:
  virtual ~SignalWriter() = default;

  // Appends what comes before the first row.
  virtual void appendHeader(std::string& out) const = 0;
  // Appends one row per element: alpha[i] and beta[i] for i below count.
  virtual void appendRows(std::string& out, const std::int32_t* alpha, const std::int32_t* beta,
                          std::size_t count) const = 0;
};

}  // namespace simhost
