// The CSV files of `simhost run`: a header of the ports' names, then a cell
// per port in each row, one element a row, as raw words or as real values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/simhost/errors.h"
#include "host/simhost/signal_format.h"

namespace simhost {

// The input CSV read one time step at a time, so that memory stays bounded
// by the width whatever the input's length. Blank lines are skipped; a UTF-8
// byte order mark and CR line ends are accepted; real cells are converted to
// Q(fl). The row count must be a multiple of `width`.
class CsvReader final : public SignalReader {
 public:
  using Source = ByteSource;
  // The longest line taken, so that a file without line ends (/dev/zero)
  // cannot fill memory.
  static constexpr std::size_t kMaxLine = 1 << 16;

  // setup.name names the input in messages ("<stdin>" for standard input);
  // the header is the columns' names.
  explicit CsvReader(ReaderSetup setup);

  void readHeader() override;
  bool readStep(std::span<std::int32_t* const> inputs) override;
  bool takeSteps(StepChunk& chunk, std::size_t target, std::uint64_t maxRows) override;
  std::unique_ptr<SignalReader> chunkReader(const StepChunk& chunk) const override;

 private:
  bool nextLine(std::string_view& line);
  // Moves the unread bytes to the start of the buffer and reads more after
  // them; fails when a line fills the whole buffer.
  void refill();
  std::int32_t convertCell(std::string_view cell, std::size_t column);
  [[noreturn]] void fail(std::int64_t line, const std::string& what) const;

  // The error of a line with `found` cells, not one per column.
  [[noreturn]] void failCells(std::string_view line, std::size_t found) const;

  ReaderSetup setup_;
  CellFormat format_;
  int fl_;
  std::size_t width_;
  std::string header_;                   // the columns' names, joined by commas
  std::vector<std::string_view> cells_;  // of the line being read
  std::string buffer_;
  std::size_t begin_ = 0, end_ = 0;  // the unread bytes of buffer_
  bool atEnd_ = false;
  bool haveHeader_ = false;
  std::int64_t lineNo_ = 0;
  bool cutAtLongLine_ = false;  // takeSteps handed on a line too long to take
};

// The output CSV: the header of the columns' names, then one row per
// element, as raw words or as real values that read back to the same words.
class CsvWriter final : public SignalWriter {
 public:
  CsvWriter(CellFormat format, int fl, const PortColumns& columns)
      : format_(format), fl_(fl), header_(columnList(columns)), columns_(columns.size()) {}
  void appendHeader(std::string& out, std::uint64_t rows) const override;
  std::size_t maxRowBytes() const override;
  void appendRows(std::string& out, std::span<const std::int32_t* const> outputs,
                  std::size_t count) const override;

 private:
  CellFormat format_;
  int fl_;
  std::string header_;
  std::size_t columns_;
};

struct InputSignals {
  std::vector<std::int32_t> d, q, theta;
  std::int64_t saturatedCells = 0;  // real cells clipped to the word range
  std::string firstSaturated;       // "file:line, column c" of the first one
};

// Parses a whole input text of the inverse Park block with CsvReader. Throws InputError.
InputSignals parseInputCsv(std::string_view text, std::string_view source, CellFormat format,
                           int fl, int width);

// Appends the inverse Park block's output CSV (header and one row per
// element) to `out`.
void appendOutputCsv(std::string& out, const std::vector<std::int32_t>& alpha,
                     const std::vector<std::int32_t>& beta, CellFormat format, int fl);

}  // namespace simhost
