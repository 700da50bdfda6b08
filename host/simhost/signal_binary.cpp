/*
 * Reads and writes signals as rows of 32-bit words, one word per port, either bare or behind a
 * .npy header. A reader handles its header once, then either decodes rows into port arrays with
 * readSteps or cuts undecoded chunks with takeSteps, which chunkReader turns into readers of their
 * own. Both ways share the buffer, whose unread bytes lie between begin_ and end_, and rows_, the
 * count of rows handed out. When expectedRows_ is set, the data must end at that row. The writers
 * append little-endian rows to a string.
 */
#include "host/simhost/signal_binary.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "host/simhost/errors.h"
#include "host/simhost/messages.h"
#include "host/simhost/npy_header.h"

namespace simhost {
namespace {

// Bytes read from the source at a time.
constexpr std::size_t kBufferBytes = 1 << 16;
// The longest .npy header read: NumPy's limit in characters, of up to four
// bytes each, so that a damaged length cannot fill memory.
constexpr std::size_t kMaxNpyHeader = 4 * kNpyMaxHeaderCharacters;
constexpr char kNpyMagic[] = "\x93NUMPY";
// Leaves out the literal's terminating zero, which is not in the file.
constexpr std::size_t kNpyMagicBytes = 6;

// Builds the word from single bytes, so neither the host's byte order nor the alignment of p
// matters: 01 02 00 00 gives 513.
std::int32_t wordAt(const unsigned char* p) noexcept {
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                   std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
}

// A word, little-endian.
void putWord(char* p, std::int32_t word) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &word, sizeof word);
  } else {
    const auto w = static_cast<std::uint32_t>(word);
    for (int k = 0; k < 4; ++k) p[k] = static_cast<char>((w >> (8 * k)) & 0xFF);
  }
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Writes the shape as a Python tuple, so one dimension reads "(5,)". A size without a magnitude is
// shown by its text from the header.
std::string shapeText(const std::vector<NpyInteger>& shape) {
  std::string text = "(";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const NpyInteger& size = shape[i];
    text += i ? ", " : "";
    text += size.magnitude ? (size.negative ? "-" : "") + std::to_string(*size.magnitude)
                           : printable(size.text);
  }
  return text + (shape.size() == 1 ? ",)" : ")");
}

// A word of a big-endian array ('>i4').
std::int32_t bigEndianWordAt(const unsigned char* p) noexcept {
  return static_cast<std::int32_t>(std::uint32_t{p[3]} | std::uint32_t{p[2]} << 8 |
                                   std::uint32_t{p[1]} << 16 | std::uint32_t{p[0]} << 24);
}

}  // namespace

// ---- the rows both binary formats share ---------------------------------------

BinaryReader::BinaryReader(ReaderSetup setup)
    : setup_(std::move(setup)),
      rowBytes_(4 * setup_.columns.size()),
      buffer_(std::max(kBufferBytes, rowBytes_)) {}

// Always throws, and callers rely on that: the code after a call assumes that the condition it
// reported does not hold.
void BinaryReader::fail(const std::string& what) const {
  throw InputError(setup_.name + ": " + what);
}

// Moves the unread bytes to the front and reads once behind them, so pointers into the buffer are
// stale afterwards. There must be free room: a full buffer would ask for zero bytes, and the
// answer would pass for the end. The callers see to it by growing the buffer first, or by calling
// with less than a row unread.
bool BinaryReader::refill() {
  if (atEnd_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  const std::size_t n =
      setup_.read(reinterpret_cast<char*>(buffer_.data()) + end_, buffer_.size() - end_);
  end_ += n;
  bytesRead_ += n;
  // A short read is not the end; only a read of nothing is.
  atEnd_ = n == 0;
  return n > 0;
}

// Makes n unread bytes available in one piece, growing the buffer when needed. On false the input
// ended first, and the bytes that did arrive stay unread.
bool BinaryReader::ensure(std::size_t n) {
  if (n > buffer_.size()) buffer_.resize(n);
  while (end_ - begin_ < n) {
    if (!refill()) return false;
  }
  return true;
}

// With 10 rows at width 4, last is 2, and the message names data row 9 (10 - 2 + 1) as the start
// of the unfinished step.
void BinaryReader::checkWholeSteps(std::uint64_t rows) const {
  const auto width = static_cast<std::uint64_t>(setup_.width);
  const std::uint64_t last = rows % width;
  if (last == 0) return;
  fail(plural(rows, "data row", "data rows") + " do not make whole time steps of width " +
       std::to_string(width) + ": the last step, from data row " + std::to_string(rows - last + 1) +
       " on, has only " + plural(last, "row", "rows"));
}

// Needs expectedRows_ to be set. With nothing unread it tries one more read, since the surplus may
// not have reached the buffer yet.
void BinaryReader::checkNothingAfter() {
  if (end_ > begin_ || refill())
    fail("more data after the " + plural(*expectedRows_, "row", "rows") + " the header announces");
}

// Returns the number of whole steps stored, fewer than asked for only at the end of the data or on
// an error. Header errors leave directly, as readHeader runs outside the try block; errors among
// the rows go through holdError.
std::size_t BinaryReader::readSteps(std::span<std::int32_t* const> inputs, std::size_t steps) {
  throwPendingError();
  if (!headerRead_) readHeader();
  const auto width = static_cast<std::size_t>(setup_.width);
  const std::size_t wanted = width * steps;
  std::size_t i = 0;
  try {
    while (i < wanted) {
      if (expectedRows_ && rows_ == *expectedRows_) {
        // The count is checked against the width before the first row.
        checkNothingAfter();
        return i / width;
      }
      // A row may be split between two reads: of 20 unread bytes with 12-byte rows, one row is
      // decoded and 8 bytes wait for the next refill.
      std::size_t whole = (end_ - begin_) / rowBytes_;
      if (whole == 0) {
        // A read can bring less than a row, so the whole rows are counted again. Past this line
        // the input has ended, and what remains decides between an error and a normal end.
        if (refill()) continue;
        const std::size_t left = end_ - begin_;
        if (expectedRows_)
          fail("the file ends after " + std::to_string(rows_) + " of the " +
               plural(*expectedRows_, "row", "rows") + " the header announces");
        if (left != 0)
          fail(plural(bytesRead_ - headerBytes_, "byte", "bytes") + " are not whole rows of " +
               rowDescription(setup_.columns) + ": " + plural(left, "byte is", "bytes are") +
               " left over");
        checkWholeSteps(rows_);
        return i / width;
      }
      // Limited by the rows buffered, the room left in the caller's arrays and, below, the rows
      // announced, so that surplus data is never decoded as rows.
      std::size_t n = std::min(whole, wanted - i);
      if (expectedRows_)
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, *expectedRows_ - rows_));
      // A port at a time: its column of the rows, so that its buffer stays in
      // a register.
      const unsigned char* rows = buffer_.data() + begin_;
      // With three ports a row is 12 bytes, and the second port's words lie at bytes 4, 16 and 28.
      const std::size_t stride = rowBytes_;
      if (bigEndian_) {
        // A '>i4' array: the same columns, each word's bytes the other way round.
        for (std::size_t c = 0; c < inputs.size(); ++c) {
          std::int32_t* const into = inputs[c] + i;
          const unsigned char* p = rows + 4 * c;
          for (std::size_t k = 0; k < n; ++k, p += stride) into[k] = bigEndianWordAt(p);
        }
      } else if (n == 1) {
        for (std::size_t c = 0; c < inputs.size(); ++c) inputs[c][i] = wordAt(rows + 4 * c);
      } else {
        for (std::size_t c = 0; c < inputs.size(); ++c) {
          std::int32_t* const into = inputs[c] + i;
          const unsigned char* p = rows + 4 * c;
          for (std::size_t k = 0; k < n; ++k, p += stride) into[k] = wordAt(p);
        }
      }
      begin_ += n * stride;
      i += n;
      rows_ += n;
    }
  } catch (const InputError&) {
    // Only finished steps are passed on: 10 rows stored at width 4 count as 2 steps.
    return holdError(i / width);
  }
  return steps;
}

// Cuts the next chunk of undecoded bytes, of at most target bytes and maxRows rows but at least
// one step. For example, two ports at width 4 make a step of 32 bytes: a target of 100 allows 3
// steps, a maxRows of 10 only 2, so 64 bytes are wanted. Returns false once no bytes are left.
bool BinaryReader::takeSteps(StepChunk& chunk, std::size_t target, std::uint64_t maxRows) {
  if (!headerRead_) readHeader();
  chunk.bytes.clear();
  chunk.firstRow = rows_;
  const std::size_t stepBytes = std::size_t(setup_.width) * rowBytes_;
  const std::uint64_t steps =
      std::min<std::uint64_t>(target / stepBytes, maxRows / std::uint64_t(setup_.width));
  std::uint64_t want = std::max<std::uint64_t>(1, steps) * stepBytes;
  if (expectedRows_) {
    // Both counts are in rows, so the last chunk shrinks to the rows still announced, and zero
    // means that all were taken.
    want = std::min<std::uint64_t>(want, (*expectedRows_ - rows_) * rowBytes_);
    if (want == 0) {
      checkNothingAfter();
      return false;
    }
  }
  chunk.bytes.resize(static_cast<std::size_t>(want));
  // Bytes that reading the header left in the buffer come first. The loop below runs only when the
  // buffer is drained, so reading straight into the chunk keeps the file's order.
  std::size_t have = std::min<std::size_t>(end_ - begin_, chunk.bytes.size());
  std::memcpy(chunk.bytes.data(), buffer_.data() + begin_, have);
  begin_ += have;
  while (have < chunk.bytes.size()) {
    const std::size_t n = setup_.read(chunk.bytes.data() + have, chunk.bytes.size() - have);
    if (n == 0) break;
    have += n;
    bytesRead_ += n;
  }
  chunk.bytes.resize(have);
  // Only whole rows count; a partial one at the end is the chunk reader's to
  // report.
  rows_ += have / rowBytes_;
  return have > 0;
}

// The chunk holds bare rows whatever the file's format, hence a RawReader. Its size is known, so
// readHeader checks it for whole rows and steps and sets expectedRows_, which is dereferenced
// below.
std::unique_ptr<SignalReader> BinaryReader::chunkReader(const StepChunk& chunk) const {
  ReaderSetup setup = setup_;
  setup.read = chunkSource(chunk);
  setup.size = chunk.bytes.size();
  auto reader = std::make_unique<RawReader>(std::move(setup));
  reader->readHeader();
  // Bare rows do not tell their byte order, so it is carried over from this reader.
  reader->bigEndian_ = bigEndian_;
  reader->rows_ = chunk.firstRow;
  // Shifts the end to rows of the whole input: a chunk of 20 rows after the first 100 runs from
  // rows_ 100 to 120.
  reader->expectedRows_ = chunk.firstRow + *reader->expectedRows_;
  return reader;
}

// There is no header to parse; a known size is checked before the first row instead. Without one,
// expectedRows_ stays unset and readSteps finds the end by reading.
void RawReader::readHeader() {
  if (headerRead_) return;
  headerRead_ = true;
  if (!setup_.size) return;
  const std::uint64_t left = *setup_.size % rowBytes_;
  if (left != 0)
    fail(plural(*setup_.size, "byte", "bytes") + " are not whole rows of " +
         rowDescription(setup_.columns) + ": " + plural(left, "byte is", "bytes are") +
         " left over");
  checkWholeSteps(*setup_.size / rowBytes_);
  expectedRows_ = *setup_.size / rowBytes_;
}

void NpyReader::readHeader() {
  if (headerRead_) return;
  headerRead_ = true;
  constexpr std::size_t kPrefixV1 = kNpyMagicBytes + 4;  // magic, version, 2-byte length
  // The ensure must come first: a file shorter than the prefix fails here before its bytes are
  // compared.
  if (!ensure(kPrefixV1) || std::memcmp(unread(), kNpyMagic, kNpyMagicBytes) != 0)
    fail("not a .npy file: it does not begin with \\x93NUMPY");
  const unsigned major = unread()[6], minor = unread()[7];
  std::size_t prefix = kPrefixV1;
  // Version 1.0 stores the length in two bytes, low byte first: 76 00 in hex is 118.
  std::uint64_t length = std::uint64_t{unread()[8]} | std::uint64_t{unread()[9]} << 8;
  if ((major == 2 || major == 3) && minor == 0) {
    prefix = kNpyMagicBytes + 6;
    if (!ensure(prefix)) fail("the .npy header is cut short");
    // Versions 2.0 and 3.0 use four bytes. The cast to unsigned keeps a length with the top bit
    // set from being sign-extended to 64 bits.
    length = static_cast<std::uint32_t>(wordAt(unread() + 8));
  } else if (major != 1 || minor != 0) {
    fail(".npy version " + std::to_string(major) + "." + std::to_string(minor) +
         "; simhost reads versions 1.0, 2.0 and 3.0");
  }
  const auto tooLong = [&](std::uint64_t size, const char* unit) {
    fail("the .npy header is " + std::to_string(size) + " " + unit + " long; NumPy reads up to " +
         std::to_string(kNpyMaxHeaderCharacters) +
         " characters from a file it is not told to trust, and so does simhost");
  };
  // Must precede the ensure below, which grows the buffer to whatever size it is asked for.
  if (length > kMaxNpyHeader) tooLong(length, "bytes");
  if (!ensure(prefix + length)) fail("the .npy header is cut short");
  const std::string text(reinterpret_cast<const char*>(unread()) + prefix, length);
  consume(prefix + length);
  headerBytes_ = prefix + length;
  // A header within the byte limit can still have too many characters when they take fewer than
  // four bytes each.
  const std::optional<std::size_t> characters = npyHeaderCharacters(text, major);
  if (characters && *characters > kNpyMaxHeaderCharacters) tooLong(*characters, "characters");

  NpyHeaderFields header;
  if (!parseNpyHeader(text, major, header)) {
    std::string shown = text.substr(0, 80);
    while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\n')) shown.pop_back();
    fail(
        "the .npy header is not the dictionary of descr, fortran_order and shape that simhost "
        "reads: '" +
        printable(shown) + "'");
  }
  if (header.descr != "<i4" && header.descr != ">i4")
    fail("the array holds '" + printable(header.descr.value_or("?")) +
         "' values; simhost reads int32 words ('<i4'): convert them with .astype('<i4')");
  bigEndian_ = header.descr == ">i4";
  if (header.fortranOrder)
    fail(
        "the array is in Fortran order; simhost reads rows in C order "
        "(numpy.ascontiguousarray)");
  const std::size_t ports = setup_.columns.size();
  // A size without a magnitude equals no n, so an oversized column count is refused too.
  const auto isSize = [](const NpyInteger& size, std::uint64_t n) {
    return !size.negative && size.magnitude == n;
  };
  // The number of dimensions is tested first, which keeps the indexing of shape within bounds.
  if (header.shape.size() != 2 || !isSize(header.shape[1], ports) || header.shape[0].negative)
    fail("the array's shape is " + shapeText(header.shape) + "; the block's inputs are (rows, " +
         std::to_string(ports) + "): column" + (ports == 1 ? " " : "s ") +
         columnList(setup_.columns, ", "));
  if (!header.shape[0].magnitude)
    fail("the header announces " + printable(header.shape[0].text) +
         " rows, more than simhost counts (up to 2^64 - 1)");
  const std::uint64_t rows = *header.shape[0].magnitude;
  checkWholeSteps(rows);
  if (setup_.size) {
    // Stops at zero, as the unsigned difference would wrap if the size were smaller than the
    // header.
    const std::uint64_t data = *setup_.size > headerBytes_ ? *setup_.size - headerBytes_ : 0;
    // The division comes first because the product can overflow: 2^62 rows of 4 bytes multiply to
    // 0 in 64 bits and would match an empty file.
    if (rows > data / rowBytes_ || data != rows * rowBytes_)
      fail("the header announces " + plural(rows, "row", "rows") + " (" + std::to_string(rows) +
           " x " + std::to_string(rowBytes_) + " bytes), but " +
           plural(data, "byte follows", "bytes follow") + " it");
  }
  expectedRows_ = rows;
}

// ---- writers ---------------------------------------------------------------------

std::size_t RawWriter::maxRowBytes() const {
  return 4 * columns_;
}

namespace {

// Rows of a word per output port.
inline void appendWordRows(std::string& out, std::span<const std::int32_t* const> outputs,
                           std::size_t count, std::size_t columns) {
  const std::size_t start = out.size();
  // Grows the string once and fills the new part in place; what the caller had in it stays in
  // front.
  out.resize(start + count * 4 * columns);
  char* const rows = out.data() + start;
  if (count == 1) {
    for (std::size_t c = 0; c < columns; ++c) putWord(rows + 4 * c, outputs[c][0]);
    return;
  }
  // A port at a time, into its column of the rows.
  for (std::size_t c = 0; c < columns; ++c) {
    const std::int32_t* const from = outputs[c];
    char* p = rows + 4 * c;
    // With two columns, the second port's words go to bytes 4, 12 and 20 of the new part.
    for (std::size_t i = 0; i < count; ++i, p += 4 * columns) putWord(p, from[i]);
  }
}

}  // namespace

void RawWriter::appendRows(std::string& out, std::span<const std::int32_t* const> outputs,
                           std::size_t count, const TimeCells*) const {
  appendWordRows(out, outputs, count, columns_);
}

// Writes a version 1.0 header whose size is kHeaderBytes whatever the row count, as spaces fill
// the gap.
void NpyWriter::appendHeader(std::string& out, std::uint64_t rows) const {
  const std::string dict = "{'descr': '<i4', 'fortran_order': False, 'shape': (" +
                           std::to_string(rows) + ", " + std::to_string(columns_) + "), }";
  constexpr std::size_t kPrefix = kNpyMagicBytes + 4;
  out.append(kNpyMagic, kNpyMagicBytes);
  out += '\x01';
  out += '\x00';
  // The stored length leaves out the prefix itself, as readHeader expects, and must fit in two
  // bytes.
  const std::size_t length = kHeaderBytes - kPrefix;
  out += static_cast<char>(length & 0xFF);
  out += static_cast<char>(length >> 8);
  out += dict;
  // 1000 rows of 2 columns give a dictionary of 62 characters, padded to length - 1 to leave room
  // for the newline. The dictionary must not be longer than that, or the unsigned subtraction
  // wraps.
  out.append(length - 1 - dict.size(), ' ');
  out += '\n';
}

std::size_t NpyWriter::maxRowBytes() const {
  return 4 * columns_;
}

void NpyWriter::appendRows(std::string& out, std::span<const std::int32_t* const> outputs,
                           std::size_t count, const TimeCells*) const {
  appendWordRows(out, outputs, count, columns_);
}

}  // namespace simhost
