// The CSV files of `simhost run`: input rows `d,q,theta`, output rows
// `alpha,beta`, one element a row, as raw words or as real values.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace simhost {

// A problem with the user's input or files; the text names the file and,
// where there is one, the line. simhost prints it and exits with status 1.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class CellFormat { raw, real };

inline constexpr std::string_view kInputHeader = "d,q,theta";
inline constexpr std::string_view kOutputHeader = "alpha,beta";

// The input CSV read one time step at a time, so that memory stays bounded
// by the width whatever the input's length. Blank lines are skipped; a UTF-8
// byte order mark and CR line ends are accepted; real cells are converted to
// Q(fl). The row count must be a multiple of `width`.
class InputCsvReader {
 public:
  // Fills the buffer with up to `size` bytes; 0 at the end. May throw.
  using Source = std::function<std::size_t(char* buffer, std::size_t size)>;
  // The longest line taken, so that a file without line ends (/dev/zero)
  // cannot fill memory.
  static constexpr std::size_t kMaxLine = 1 << 16;

  // `source` names the input in messages ("<stdin>" for standard input).
  InputCsvReader(Source read, std::string source, CellFormat format, int fl, int width);

  // Reads the header when not yet read, then the next time step into d, q
  // and theta (`width` elements each). Returns false at the end of the input
  // after whole steps. Throws InputError.
  bool readStep(std::int32_t* d, std::int32_t* q, std::int32_t* theta);

  std::uint64_t rows() const noexcept { return rows_; }
  std::uint64_t bytesRead() const noexcept { return bytesRead_; }
  std::int64_t saturatedCells() const noexcept { return saturatedCells_; }
  // "file:line, column c" of the first saturated cell.
  const std::string& firstSaturated() const noexcept { return firstSaturated_; }

 private:
  bool nextLine(std::string_view& line);
  std::int32_t convertCell(std::string_view cell, std::size_t column);
  [[noreturn]] void fail(std::int64_t line, const std::string& what) const;

  Source read_;
  std::string source_;
  CellFormat format_;
  int fl_;
  std::size_t width_;
  std::string buffer_;
  std::size_t begin_ = 0, end_ = 0;  // the unread bytes of buffer_
  bool atEnd_ = false;
  bool haveHeader_ = false;
  std::int64_t lineNo_ = 0;
  std::uint64_t rows_ = 0;
  std::uint64_t bytesRead_ = 0;
  std::int64_t saturatedCells_ = 0;
  std::string firstSaturated_;
};

struct InputSignals {
  std::vector<std::int32_t> d, q, theta;
  std::int64_t saturatedCells = 0;  // real cells clipped to the word range
  std::string firstSaturated;       // "file:line, column c" of the first one
};

// Parses a whole input text with InputCsvReader. Throws InputError.
InputSignals parseInputCsv(std::string_view text, std::string_view source, CellFormat format,
                           int fl, int width);

// Appends output rows, one per element, to `out`.
void appendOutputRows(std::string& out, const std::int32_t* alpha, const std::int32_t* beta,
                      std::size_t count, CellFormat format, int fl);

// Appends the output CSV (header and one row per element) to `out`.
void appendOutputCsv(std::string& out, const std::vector<std::int32_t>& alpha,
                     const std::vector<std::int32_t>& beta, CellFormat format, int fl);

}  // namespace simhost
