/*
 * Finds the needed columns in the header line of a separated text file and builds the layout that
 * says where each one is. The line is split by each candidate separator in turn, every split is
 * scored by how many columns it names exactly once, and the first split that names them all
 * becomes the layout. If none does, the best-scoring split is turned into the text of a
 * CsvHeaderMismatch. The splits hold views into the caller's line, so that line must outlive them,
 * while the layout's header and time name are built as strings.
 */
#include "host/simhost/csv_header.h"

#include <algorithm>
#include <charconv>

#include "host/simhost/messages.h"

namespace simhost {
namespace {

// The order counts: the first full match wins, and between equally close failures the earlier
// separator is kept for the message.
constexpr char kSeparators[] = {',', ';', '\t'};

// Changes A to Z alone, whatever the locale, so bytes outside ASCII must match exactly.
std::string lowerCase(std::string_view s) {
  std::string lower(s);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// Splits twice: the first call has no room for cells and its result sizes the vector, the second
// fills it.
std::vector<std::string_view> allCells(std::string_view line, char separator) {
  std::vector<std::string_view> cells(splitCsvRow(line, separator, {}));
  splitCsvRow(line, separator, cells);
  return cells;
}

// A cell that is a number, with a decimal comma where `decimalComma`.
bool isNumber(std::string_view cell, bool decimalComma) {
  cell = unquotedCell(cell);
  // from_chars takes no leading '+', so it is dropped first.
  if (!cell.empty() && cell.front() == '+') cell.remove_prefix(1);
  std::string text(cell);
  if (decimalComma) std::replace(text.begin(), text.end(), ',', '.');
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "1.5x" stops before the x and is no number, nor is an empty
  // cell or a value out of double's range.
  return !text.empty() && ec == std::errc{} && end == text.data() + text.size();
}

// "d", "d and q", "d, q and theta" (or "or").
std::string listed(const std::vector<std::string>& names, const char* last = " and ") {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? last : ", ";
    text += names[i];
  }
  return text;
}

// The header split by one separator, and how well it names the columns.
struct Attempt {
  char separator;
  std::vector<std::string_view> cells;
  std::vector<std::string> names;               // each cell unquoted, in lower case
  // Runs parallel to the needed columns: an empty entry is a missing column, more than one index
  // an ambiguous one. Neither counts as matched.
  std::vector<std::vector<std::size_t>> found;  // the cells naming each needed column
  bool numbers = false;                         // every cell a number: a row of data

  std::size_t matched() const {
    return std::size_t(
        std::count_if(found.begin(), found.end(), [](const auto& at) { return at.size() == 1; }));
  }
};

Attempt attempt(std::string_view line, char separator, std::span<const std::string_view> columns) {
  Attempt a{separator, allCells(line, separator), {}, {}};
  for (std::string_view cell : a.cells) {
    // The name inside its quotes, without spaces around it.
    std::string_view name = unquotedCell(cell);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    a.names.push_back(lowerCase(name));
  }
  for (std::string_view column : columns) {
    const std::string want = lowerCase(column);
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < a.names.size(); ++i)
      if (a.names[i] == want) at.push_back(i);
    a.found.push_back(std::move(at));
  }
  // With ';' between cells a comma is read as the decimal sign. "0,5;1,25" split by ',' gives the
  // cell "5;1", which is no number, but split by ';' it gives 0.5 and 1.25, a row of data.
  a.numbers = std::all_of(a.cells.begin(), a.cells.end(),
                          [&](std::string_view c) { return isNumber(c, separator == ';'); });
  return a;
}

// What is wrong with the attempt that came closest, and what to do.
std::string mismatch(std::string_view line, const Attempt& a,
                     std::span<const std::string_view> columns) {
  std::vector<std::string> needed(columns.begin(), columns.end());
  std::string text = "expected a header naming the columns " + listed(needed) + ", found " +
                     quotedCellText(line) + ": ";
  if (a.numbers) {
    text +=
        "a row of numbers; the file needs a first line naming the columns (pandas writes one "
        "with df.to_csv(path, index=False))";
  } else if (a.cells.size() == 1 && a.matched() == 0) {
    // The closest attempt prefers more cells, so a single cell here means that no separator split
    // the line.
    text += "one cell, with no ',', ';' or tab between the names; separate them by one of these";
  } else {
    text += std::to_string(a.cells.size()) + " cells separated by " + separatorName(a.separator);
    std::vector<std::string> missing;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (a.found[k].size() > 1)
        text += "; " + needed[k] + " names " + std::to_string(a.found[k].size()) +
                " columns, cells " + std::to_string(a.found[k][0] + 1) + " and " +
                std::to_string(a.found[k][1] + 1);
      if (a.found[k].empty()) missing.push_back(needed[k]);
    }
    if (!missing.empty()) text += ", with no column " + listed(missing, " or ");
    // A name with more to it than the column's: "theta_rev", "d (pu)".
    for (const std::string& name : missing) {
      // The character after the prefix must not be a letter: "theta_rev" is pointed out for theta,
      // but "delta" is not for d. The names are already in lower case, so a to z covers every
      // ASCII letter.
      const std::string want = lowerCase(name);
      for (std::size_t i = 0; i < a.names.size(); ++i) {
        if (a.names[i].size() > want.size() && a.names[i].compare(0, want.size(), want) == 0 &&
            !(a.names[i][want.size()] >= 'a' && a.names[i][want.size()] <= 'z')) {
          text += " (" + quotedCellText(a.cells[i]) + " is not " + name +
                  ": a column is found by its name alone)";
          break;
        }
      }
    }
  }
  return text + ". Name the columns " + listed(needed) +
         " in the header, in any order and any case, separated by ',', ';' or a tab; other "
         "columns are ignored, and one named time or t is carried to the output";
}

}  // namespace

std::string_view unquotedCell(std::string_view cell) {
  // The size test keeps a lone quote, which is both first and last character, from being taken for
  // a pair.
  if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
    return cell.substr(1, cell.size() - 2);
  return cell;
}

std::string separatorName(char separator) {
  return separator == '\t' ? std::string("a tab") : std::string("'") + separator + "'";
}

std::string quotedCellText(std::string_view s) {
  constexpr std::size_t kMax = 40;
  std::string q = "'";
  // The cut comes before printable, so the limit counts bytes of the input, not of the text shown.
  q.append(printable(s.substr(0, kMax)));
  if (s.size() > kMax) q += "...";
  q += "'";
  return q;
}

CsvLayout matchCsvHeader(std::string_view line, std::span<const std::string_view> columns) {
  // Set by the first attempt that fails, so it holds a value whenever the loop ends without
  // returning. For "d;q" with d, q and theta needed, ',' gives one cell and no match, then ';'
  // replaces it with two matches, and the message names theta as missing.
  std::optional<Attempt> closest;
  for (char separator : kSeparators) {
    Attempt a = attempt(line, separator, columns);
    if (a.matched() == columns.size()) {
      CsvLayout layout;
      layout.separator = separator;
      layout.cells = a.cells.size();
      // Every entry has exactly one index here, so front() is valid, and columnCell follows the
      // order of `columns`, not that of the file.
      for (const auto& at : a.found) layout.columnCell.push_back(at.front());
      for (std::size_t i = 0; i < a.names.size() && !layout.timeCell; ++i) {
        // A needed column that is itself called time or t is not taken as the time column too; the
        // first other cell so named is.
        if ((a.names[i] == "time" || a.names[i] == "t") &&
            std::find(layout.columnCell.begin(), layout.columnCell.end(), i) ==
                layout.columnCell.end()) {
          layout.timeCell = i;
          layout.timeName = std::string(a.cells[i]);
        }
      }
      for (std::size_t i = 0; i < a.cells.size(); ++i) {
        if (i > 0) layout.header += separator;
        layout.header += a.cells[i];
      }
      return layout;
    }
    // A row of numbers in any split says most; then the most columns named,
    // then the most cells.
    if (!closest || (a.numbers && !closest->numbers) ||
        (a.numbers == closest->numbers &&
         (a.matched() > closest->matched() ||
          (a.matched() == closest->matched() && a.cells.size() > closest->cells.size()))))
      closest = std::move(a);
  }
  throw CsvHeaderMismatch(mismatch(line, *closest, columns));
}

}  // namespace simhost
