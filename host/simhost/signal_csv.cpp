/*
 * Converts signals between comma-separated text and the ports' words. On the way in, refill brings
 * bytes into one buffer, nextLine cuts a trimmed line out of it, and readStep splits the line and
 * converts its cells until a step of width_ rows is full. takeSteps walks the same buffer but only
 * counts lines and rows and copies the bytes out, so that a reader from chunkReader can convert
 * them later under the same line numbers. Both paths need the header read first and share begin_,
 * end_, lineNo_ and rows_. On the way out, CsvWriter appends a header and rows to the caller's
 * string.
 */
#include "host/simhost/signal_csv.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "host/simhost/inverse_park_checker.h"
#include "host/simhost/messages.h"
#include "host/simhost/q_format.h"

namespace simhost {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // A CR goes only from the back, so CR LF line ends read like LF; a CR in front of other text
  // stays and makes the cell fail.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Quoted for a message, cut so that a binary file does not flood the terminal;
// unprintable bytes (a NUL among them, which would end the message) escaped.
std::string quoted(std::string_view s) {
  constexpr std::size_t kMax = 40;
  std::string q = "'";
  q.append(printable(s.substr(0, kMax)));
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
    // With no comma left the length passed is npos, which substr takes as the rest of the line. "d
    // , q" comes out as "d,q".
    joined.append(
        trim(line.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (comma == std::string_view::npos) return joined;
    joined += ',';
    start = comma + 1;
  }
}

std::int32_t parseRawCell(std::string_view cell, std::string_view column, std::string_view source,
                          std::int64_t lineNo) {
  std::string_view digits = cell;
  // from_chars takes no leading plus, so one is dropped. "+5" gives 5, while "+-5" keeps its plus
  // and is refused instead of being read as -5.
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  const bool allDigits = end == digits.data() + digits.size();
  // Text after the digits counts only when the number itself parsed: "1.5" stops at the dot and is
  // not whole. A number too long even for 64 bits falls through to the range message below.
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
    // from_chars leaves value unchanged when out of range, so it cannot tell the two cases apart.
    // The copy gives strtod its terminating NUL. ec is then cleared, but end still shows whether
    // text follows the number.
    value = std::strtod(std::string(text).c_str(), nullptr);
    ec = std::errc{};
  }
  if (cell.empty() || ec != std::errc{} || end != text.data() + text.size()) {
    fail(source, lineNo,
         "cell " + std::string(column) + " is not a number: " + quoted(cell) +
             " (real cells are decimal numbers such as -0.25 or 1.5e-3)");
  }
  // from_chars reads "inf" and "nan" as numbers, and "1e400" arrives here as infinity from strtod;
  // "1e-400" passes as a value at or near zero.
  if (!std::isfinite(value)) {
    fail(source, lineNo,
         "cell " + std::string(column) + " is not a finite number: " + quoted(cell) +
             " (real cells must be finite and within a double's range)");
  }
  return value;
}

}  // namespace

// setup_ is declared first in the class and so is filled first; the other members read from it,
// not from the moved-out parameter. The buffer has its full size from the start, with begin_ and
// end_ marking the part in use.
CsvReader::CsvReader(ReaderSetup setup)
    : setup_(std::move(setup)),
      format_(setup_.cells),
      fl_(setup_.fl),
      width_(static_cast<std::size_t>(setup_.width)),
      header_(columnList(setup_.columns)),
      cells_(setup_.columns.size()),
      buffer_(kMaxLine, '\0') {}

void CsvReader::fail(std::int64_t line, const std::string& what) const {
  // Qualified, because the plain name would find this member again and recurse.
  simhost::fail(setup_.name, line, what);
}

void CsvReader::failCells(std::string_view line, std::size_t found) const {
  fail(lineNo_, "expected " + std::to_string(cells_.size()) + " cell" +
                    (cells_.size() == 1 ? "" : "s") + " (" + header_ + "), found " +
                    std::to_string(found) + " in " + quoted(line));
}

namespace {

// Splits a line into its cells, trimmed, the first n of them into `cells`;
// returns how many there are.
inline std::size_t splitCells(std::string_view line, std::string_view* cells, std::size_t n) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = line.find(',', start);
    const std::string_view cell =
        trim(line.substr(start, comma == std::string_view::npos ? comma : comma - start));
    // Cells past n are counted but not stored, so failCells can report the true number. "1,2,"
    // counts as three cells, the last one empty.
    if (count < n) cells[count] = cell;
    ++count;
    if (comma == std::string_view::npos) return count;
    start = comma + 1;
  }
}

}  // namespace

// The next line without its line end, trimmed; false at the end of the input.
bool CsvReader::nextLine(std::string_view& line) {
  // The line handed out points into buffer_, and so do the cells split from it. They hold only
  // until the next call, which may refill and move the bytes.
  while (true) {
    const char* start = buffer_.data() + begin_;
    const void* nl = std::memchr(start, '\n', end_ - begin_);
    // Bytes without a line end make a line only once the source has ended; before that the rest of
    // the line may still be to come.
    if (nl != nullptr || (atEnd_ && begin_ < end_)) {
      const std::size_t length =
          nl != nullptr ? std::size_t(static_cast<const char*>(nl) - start) : end_ - begin_;
      line = trim(std::string_view(start, length));
      begin_ += nl != nullptr ? length + 1 : length;
      ++lineNo_;
      // The byte order mark can stand only on the input's first line. Trimming again removes
      // blanks that followed it.
      if (lineNo_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line = trim(line.substr(3));
      return true;
    }
    if (atEnd_) return false;
    refill();
  }
}

void CsvReader::refill() {
  // Past this check there is room for at least one byte, so a read of 0 below can only mean the
  // end of the source, never a full buffer.
  if (begin_ == 0 && end_ == buffer_.size())
    fail(lineNo_ + 1,
         "the line is longer than " + std::to_string(kMaxLine) + " bytes; is this a CSV file?");
  buffer_.erase(0, begin_);
  end_ -= begin_;
  begin_ = 0;
  buffer_.resize(kMaxLine);
  const std::size_t n = setup_.read(buffer_.data() + end_, buffer_.size() - end_);
  end_ += n;
  bytesRead_ += n;
  atEnd_ = n == 0;
}

namespace {

// A line that nextLine would skip: nothing but spaces, tabs and CRs.
bool blankLine(const char* p, std::size_t length) {
  // Must agree with trim on what is blank: if the two differed, takeSteps would count rows that
  // readStep skips, and chunks would be cut inside a step.
  for (std::size_t i = 0; i < length; ++i)
    if (p[i] != ' ' && p[i] != '\t' && p[i] != '\r') return false;
  return true;
}

}  // namespace

// The bytes from `taken` to begin_ are whole lines scanned but not yet copied. Lines are copied in
// one piece per buffer filling, not one by one.
bool CsvReader::takeSteps(StepChunk& chunk, std::size_t target, std::uint64_t maxRows) {
  if (!haveHeader_) readHeader();
  chunk.bytes.clear();
  chunk.firstRow = rows_;
  chunk.firstLine = lineNo_;
  if (cutAtLongLine_) return false;
  std::size_t taken = begin_;  // the buffer's bytes from here on are not yet in the chunk
  std::uint64_t rows = 0;
  const auto take = [&] {
    chunk.bytes.append(buffer_.data() + taken, begin_ - taken);
    taken = begin_;
  };
  while (true) {
    const char* start = buffer_.data() + begin_;
    const void* nl = std::memchr(start, '\n', end_ - begin_);
    if (nl != nullptr) {
      const std::size_t length = std::size_t(static_cast<const char*>(nl) - start);
      begin_ += length + 1;
      ++lineNo_;
      if (!blankLine(start, length)) {
        ++rows_;
        // The cut falls only after a whole step, so a first step longer than maxRows is still
        // taken. With width 4 and maxRows 10 it stops after 8 rows, since 8 + 4 is over 10.
        if (++rows % width_ == 0 &&
            (chunk.bytes.size() + (begin_ - taken) >= target || rows + width_ > maxRows))
          break;
      }
      continue;
    }
    if (atEnd_) {
      // The last line, without a line end.
      if (begin_ < end_) {
        // Rows left over from an unfinished step go into the chunk too; the chunk's reader then
        // reports them in readStep.
        if (!blankLine(start, end_ - begin_)) ++rows_;
        ++lineNo_;
        begin_ = end_;
      }
      break;
    }
    if (begin_ == 0 && end_ == buffer_.size()) {
      // A line longer than any this reader takes: the chunk's reader finds
      // it so at the same line, and nothing after it is read.
      begin_ = end_;
      // The full buffer without a line end goes into this chunk, enough for the chunk's reader to
      // fail in refill. Later calls return false at once.
      cutAtLongLine_ = true;
      break;
    }
    // Has to come before refill, which discards everything in front of begin_. The start of an
    // unfinished line stays in the buffer.
    take();
    refill();
    taken = 0;
  }
  take();
  return !chunk.bytes.empty();
}

std::unique_ptr<SignalReader> CsvReader::chunkReader(const StepChunk& chunk) const {
  ReaderSetup setup = setup_;
  setup.read = chunkSource(chunk);
  auto reader = std::make_unique<CsvReader>(std::move(setup));
  // A chunk holds no header, so its first line must not be checked as one. Starting from the
  // chunk's line and row counts keeps the positions in messages those of the whole input.
  reader->haveHeader_ = true;
  reader->lineNo_ = chunk.firstLine;
  reader->rows_ = chunk.firstRow;
  return reader;
}

std::int32_t CsvReader::convertCell(std::string_view cell, std::size_t column) {
  const PortColumn& port = setup_.columns[column];
  if (format_ == CellFormat::raw) return parseRawCell(cell, port.name, setup_.name, lineNo_);
  const double value = parseRealCell(cell, port.name, setup_.name, lineNo_);
  // An angle is periodic: it wraps to one revolution instead of saturating.
  const QWord w =
      port.real == RealForm::angle ? QWord{angleToQ(value, fl_), false} : realToQ(value, fl_);
  // Only the first clipped cell has its place recorded; later ones just raise the count. Wrapped
  // angles never count as clipped.
  if (w.saturated && saturatedCells_++ == 0)
    firstSaturated_ = setup_.name + ":" + std::to_string(lineNo_) + ", column " + port.name;
  return w.word;
}

void CsvReader::readHeader() {
  std::string_view line;
  while (!haveHeader_) {
    if (!nextLine(line))
      throw InputError(setup_.name + ": empty input; expected the header '" + header_ + "'");
    if (line.empty()) continue;
    if (normalizedHeader(line) != header_)
      fail(lineNo_, "expected the header '" + header_ + "', found " + quoted(line));
    haveHeader_ = true;
  }
}

bool CsvReader::readStep(std::span<std::int32_t* const> inputs) {
  if (!haveHeader_) readHeader();
  std::string_view* const cells = cells_.data();
  const std::size_t n = cells_.size();
  std::string_view line;
  std::int64_t stepStartLine = 0;
  std::size_t i = 0;
  while (i < width_) {
    if (!nextLine(line)) {
      // An end between steps is the normal end. Within a step it is an error: 10 rows at width 4
      // leave a last step of 2 rows, reported at the line of the ninth row.
      if (i == 0) return false;
      fail(stepStartLine,
           std::to_string(rows_) + " data rows do not make whole time steps of width " +
               std::to_string(width_) + ": the last step, from this line on, has only " +
               std::to_string(i) + " row" + (i == 1 ? "" : "s"));
    }
    if (line.empty()) continue;
    if (i == 0) stepStartLine = lineNo_;
    if (const std::size_t found = splitCells(line, cells, n); found != n) failCells(line, found);
    // Column c goes to inputs[c], at the row's place within the step. If a later cell throws, the
    // step's buffers are left partly overwritten.
    for (std::size_t c = 0; c < n; ++c) inputs[c][i] = convertCell(cells[c], c);
    ++i;
    ++rows_;
  }
  return true;
}

InputSignals parseInputCsv(std::string_view text, std::string_view source, CellFormat format,
                           int fl, int width) {
  // The source eats `text` from the front through a reference, so the reader must not outlive this
  // call.
  CsvReader reader({[&text](char* buffer, std::size_t size) {
                      const std::size_t n = text.copy(buffer, size);
                      text.remove_prefix(n);
                      return n;
                    },
                    std::string(source),
                    std::nullopt,
                    format,
                    fl,
                    width,
                    inverseParkPorts().inputs,
                    {},
                    {}});
  InputSignals in;
  const std::size_t w = static_cast<std::size_t>(width);
  std::vector<std::int32_t> d(w), q(w), theta(w);
  // Has to follow the order of the inverse Park input columns, because readStep matches buffers to
  // columns by index alone.
  std::int32_t* const step[] = {d.data(), q.data(), theta.data()};
  while (reader.readStep(step)) {
    in.d.insert(in.d.end(), d.begin(), d.end());
    in.q.insert(in.q.end(), q.begin(), q.end());
    in.theta.insert(in.theta.end(), theta.begin(), theta.end());
  }
  in.saturatedCells = reader.saturatedCells();
  in.firstSaturated = reader.firstSaturated();
  return in;
}

namespace {

// The longest cell of each form: a word ("-2147483648"), and the shortest
// form of a double ("-2.2250738585072014e-308").
constexpr std::size_t kRawCellMax = 11;
constexpr std::size_t kRealCellMax = 24;

}  // namespace

void CsvWriter::appendRows(std::string& out, std::span<const std::int32_t* const> outputs,
                           std::size_t count) const {
  // Locals, which the bytes written cannot change as they could the members.
  const CellFormat format = format_;
  const int fl = fl_;
  const std::size_t columns = columns_;
  // A row at a time in a buffer with room for a cell of either form after
  // each comma, then appended at once.
  constexpr std::size_t kRowBuffer = 1024;
  char row[kRowBuffer];
  char* const last = row + kRowBuffer;
  auto cell = [&](char* at, std::int32_t word) {
    return format == CellFormat::raw ? std::to_chars(at, last, word).ptr
                                     : writeQReal(at, last, word, fl);
  };
  // Checks once that a whole row fits, so the loop needs no check per cell. Wider rows, and rows
  // of no columns, take the slower loop below, which reuses the buffer for each cell.
  if (columns > 0 && columns * (kRealTextMax + 1) < kRowBuffer) {
    for (std::size_t i = 0; i < count; ++i) {
      char* p = cell(row, outputs[0][i]);
      for (std::size_t c = 1; c < columns; ++c) {
        *p++ = ',';
        p = cell(p, outputs[c][i]);
      }
      *p++ = '\n';
      out.append(row, p);
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t c = 0; c < columns; ++c) {
      if (c != 0) out += ',';
      out.append(row, cell(row, outputs[c][i]));  // both forms fit: kRawCellMax, kRealCellMax
    }
    out += '\n';
  }
}

void CsvWriter::appendHeader(std::string& out, std::uint64_t) const {
  out.append(header_);
  out += '\n';
}

std::size_t CsvWriter::maxRowBytes() const {
  // A cell per column, the commas between them and the line end.
  return columns_ * ((format_ == CellFormat::raw ? kRawCellMax : kRealCellMax) + 1);
}

void appendOutputCsv(std::string& out, const std::vector<std::int32_t>& alpha,
                     const std::vector<std::int32_t>& beta, CellFormat format, int fl) {
  const CsvWriter writer(format, fl, inverseParkPorts().outputs);
  writer.appendHeader(out, alpha.size());
  // In the order of the output columns. The row count is alpha's, so beta must hold at least as
  // many elements.
  const std::int32_t* const outputs[] = {alpha.data(), beta.data()};
  writer.appendRows(out, outputs, alpha.size());
}

}  // namespace simhost
