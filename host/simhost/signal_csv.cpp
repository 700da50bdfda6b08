#include "host/simhost/signal_csv.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "host/simhost/q_format.h"

namespace simhost {
namespace {

constexpr std::array<std::string_view, 3> kInputColumns{"d", "q", "theta"};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Quoted for a message, cut so that a binary file does not flood the terminal.
std::string quoted(std::string_view s) {
  constexpr std::size_t kMax = 40;
  std::string q = "'";
  q.append(s.substr(0, kMax));
  if (s.size() > kMax) q += "...";
  q += "'";
  return q;
}

[[noreturn]] void fail(std::string_view source, std::int64_t line, const std::string& what) {
  throw InputError(std::string(source) + ":" + std::to_string(line) + ": " + what);
}

// The line's cells, trimmed, joined by commas.
std::string normalizedHeader(std::string_view line) {
  std::string joined;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = line.find(',', start);
    joined.append(
        trim(line.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (comma == std::string_view::npos) return joined;
    joined += ',';
    start = comma + 1;
  }
}

// Splits a line into exactly three cells or fails.
std::array<std::string_view, 3> splitCells(std::string_view line, std::string_view source,
                                           std::int64_t lineNo) {
  std::array<std::string_view, 3> cells;
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = line.find(',', start);
    const std::string_view cell =
        trim(line.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (count < cells.size()) cells[count] = cell;
    ++count;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (count != cells.size())
    fail(source, lineNo,
         "expected 3 cells (d,q,theta), found " + std::to_string(count) + " in " + quoted(line));
  return cells;
}

std::int32_t parseRawCell(std::string_view cell, std::string_view column, std::string_view source,
                          std::int64_t lineNo) {
  std::string_view digits = cell;
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  const bool allDigits = end == digits.data() + digits.size();
  if (cell.empty() || (ec == std::errc{} && !allDigits) || (ec == std::errc::invalid_argument)) {
    fail(source, lineNo,
         "cell " + std::string(column) + " is not a whole number: " + quoted(cell) +
             " (raw words are signed 32-bit integers; use --real for real values)");
  }
  if (ec == std::errc::result_out_of_range || value < INT32_MIN || value > INT32_MAX) {
    fail(source, lineNo,
         "cell " + std::string(column) + " " + quoted(cell) +
             " lies outside the signed 32-bit range -2147483648 to 2147483647");
  }
  return static_cast<std::int32_t>(value);
}

double parseRealCell(std::string_view cell, std::string_view column, std::string_view source,
                     std::int64_t lineNo) {
  std::string_view text = cell;
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Out of range: strtod tells an underflow (a value near zero, kept) from an
  // overflow (infinite, refused below with inf and nan).
  if (ec == std::errc::result_out_of_range) {
    value = std::strtod(std::string(text).c_str(), nullptr);
    ec = std::errc{};
  }
  if (cell.empty() || ec != std::errc{} || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    fail(source, lineNo,
         "cell " + std::string(column) + " is not a finite number: " + quoted(cell) +
             " (real cells must be finite and within a double's range)");
  }
  return value;
}

}  // namespace

InputSignals parseInputCsv(std::string_view text, std::string_view source, CellFormat format,
                           int fl, int width) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  InputSignals in;
  std::int64_t lineNo = 0;
  bool haveHeader = false;
  std::int64_t stepStartLine = 0;  // line of the first row of the current step
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = trim(text.substr(pos, nl - pos));
    pos = nl + 1;
    ++lineNo;
    if (line.empty()) continue;
    if (!haveHeader) {
      if (normalizedHeader(line) != kInputHeader)
        fail(source, lineNo,
             "expected the header '" + std::string(kInputHeader) + "', found " + quoted(line));
      haveHeader = true;
      continue;
    }
    const auto cells = splitCells(line, source, lineNo);
    std::array<std::int32_t, 3> words{};
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (format == CellFormat::raw) {
        words[i] = parseRawCell(cells[i], kInputColumns[i], source, lineNo);
      } else {
        const double value = parseRealCell(cells[i], kInputColumns[i], source, lineNo);
        // The angle is periodic: it wraps to one revolution instead of saturating.
        const QWord w = i == 2 ? QWord{angleToQ(value, fl), false} : realToQ(value, fl);
        words[i] = w.word;
        if (w.saturated && in.saturatedCells++ == 0)
          in.firstSaturated = std::string(source) + ":" + std::to_string(lineNo) + ", column " +
                              std::string(kInputColumns[i]);
      }
    }
    if (in.d.size() % static_cast<std::size_t>(width) == 0) stepStartLine = lineNo;
    in.d.push_back(words[0]);
    in.q.push_back(words[1]);
    in.theta.push_back(words[2]);
  }
  if (!haveHeader)
    throw InputError(std::string(source) + ": empty input; expected the header '" +
                     std::string(kInputHeader) + "'");
  const std::size_t left = in.d.size() % static_cast<std::size_t>(width);
  if (left != 0) {
    fail(source, stepStartLine,
         std::to_string(in.d.size()) + " data rows do not make whole time steps of width " +
             std::to_string(width) + ": the last step, from this line on, has only " +
             std::to_string(left) + " row" + (left == 1 ? "" : "s"));
  }
  return in;
}

void appendOutputCsv(std::string& out, const std::vector<std::int32_t>& alpha,
                     const std::vector<std::int32_t>& beta, CellFormat format, int fl) {
  out.reserve(out.size() + 16 + alpha.size() * (format == CellFormat::raw ? 24 : 2 * kRealTextMax));
  out.append(kOutputHeader);
  out += '\n';
  char cell[kRealTextMax];
  auto append = [&](std::int32_t word) {
    char* end = format == CellFormat::raw ? std::to_chars(cell, cell + sizeof cell, word).ptr
                                          : writeQReal(cell, cell + sizeof cell, word, fl);
    out.append(cell, end);  // both forms fit the cell: 11 and 24 characters at most
  };
  for (std::size_t i = 0; i < alpha.size(); ++i) {
    append(alpha[i]);
    out += ',';
    append(beta[i]);
    out += '\n';
  }
}

}  // namespace simhost
