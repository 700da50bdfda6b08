// The header line of an input CSV file as people write it, matched against
// the names of the columns a run needs: found by name in any order and case,
// with surrounding quotes taken off, separated by ',', ';' or a tab; other
// columns ignored, a `time` or `t` column noted so that the output carries
// it. The needed names are data (the ports' signal names), not fixed here.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace simhost {

// How the rows of a CSV file are laid out, as its header says.
struct CsvLayout {
  char separator = ',';
  std::size_t cells = 0;                // cells in the header, and so in every row
  std::vector<std::size_t> columnCell;  // the cell of each needed column, in their order
  std::optional<std::size_t> timeCell;  // the cell of the time column, when there is one
  std::string timeName;                 // the time column's header cell, as written
  std::string header;                   // the header's cells, trimmed, joined by the separator
};

// The header does not fit: what was found and what to do, without the file
// and line, which the reader adds.
class CsvHeaderMismatch : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Matches a header line (without its line end and byte order mark) against
// the needed column names. The separator is the first of ',', ';' and tab
// that splits the line into cells naming every needed column once. Throws
// CsvHeaderMismatch.
CsvLayout matchCsvHeader(std::string_view line, std::span<const std::string_view> columns);

// A space or tab that is not the separator: trimmed off a cell.
inline bool csvBlank(char c, char separator) {
  return (c == ' ' || c == '\t') && c != separator;
}

// Splits a row into its cells, each trimmed of spaces and tabs. A cell that
// starts with a double quote runs to the matching quote ("" inside is a
// quote) and may hold the separator. Fills the first cells.size() cells and
// returns how many the row has. Inline: it runs for every row.
[[gnu::always_inline]] inline std::size_t splitCsvRow(std::string_view line, char separator,
                                                      std::span<std::string_view> cells) {
  std::size_t count = 0;
  std::size_t pos = 0;
  const std::size_t n = line.size();
  while (true) {
    std::size_t start = pos;
    while (start < n && csvBlank(line[start], separator)) ++start;
    std::size_t next = 0;
    if (start < n && line[start] == '"') {
      std::size_t quote = start + 1;
      while (true) {
        quote = line.find('"', quote);
        if (quote == std::string_view::npos || quote + 1 >= n || line[quote + 1] != '"') break;
        quote += 2;
      }
      next = quote == std::string_view::npos ? quote : line.find(separator, quote + 1);
    } else {
      next = line.find(separator, start);
    }
    std::size_t end = next == std::string_view::npos ? n : next;
    while (end > start && csvBlank(line[end - 1], separator)) --end;
    if (count < cells.size()) cells[count] = line.substr(start, end - start);
    ++count;
    if (next == std::string_view::npos) return count;
    pos = next + 1;
  }
}

// A cell without the double quotes around it, when it has them.
std::string_view unquotedCell(std::string_view cell);

// The separator as messages name it: ',', ';' or "a tab".
std::string separatorName(char separator);

// Text from a file quoted for a message: cut after 40 bytes, so that a binary
// file does not flood the terminal, with its unprintable bytes escaped.
std::string quotedCellText(std::string_view text);

}  // namespace simhost
