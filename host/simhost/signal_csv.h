// The CSV files of `simhost run`: input rows `d,q,theta`, output rows
// `alpha,beta`, one element a row, as raw words or as real values.
#pragma once

#include <cstdint>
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

struct InputSignals {
  std::vector<std::int32_t> d, q, theta;
  std::int64_t saturatedCells = 0;  // real cells clipped to the word range
  std::string firstSaturated;       // "file:line, column c" of the first one
};

// Parses the whole input text. `source` names it in messages ("<stdin>" for
// standard input). Real cells are converted to Q(fl). The row count must be a
// multiple of `width` (one time step is `width` consecutive rows). Blank lines
// are skipped; a UTF-8 byte order mark and CR line ends are accepted.
// Throws InputError.
InputSignals parseInputCsv(std::string_view text, std::string_view source, CellFormat format,
                           int fl, int width);

// Appends the output CSV (header and one row per element) to `out`.
void appendOutputCsv(std::string& out, const std::vector<std::int32_t>& alpha,
                     const std::vector<std::int32_t>& beta, CellFormat format, int fl);

}  // namespace simhost
