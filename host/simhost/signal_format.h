// The signal files of `simhost run`: a reader gives the signal of each of the
// block's input ports one time step at a time, a writer encodes the signals
// of its output ports, a column per port (port_model.h). Each file format has
// one reader and one writer: CSV (signal_csv.h), NumPy .npy and raw
// little-endian int32 words (signal_binary.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/simhost/port_model.h"

namespace simhost {

// How a CSV cell holds a signal's value: the raw word, or the real value it
// stands for in Q(fl). Binary files always hold raw words.
enum class CellFormat { raw, real };

// Fills the buffer with up to `size` bytes; 0 at the end. May throw.
using ByteSource = std::function<std::size_t(char* buffer, std::size_t size)>;

// Whole time steps of an input's bytes, as a run in parallel cuts them.
struct StepChunk {
  std::string bytes;
  std::uint64_t firstRow = 0;  // data rows before the chunk's first
  std::int64_t firstLine = 0;  // lines before its first (CSV)
};

class SignalReader {
 public:
  virtual ~SignalReader() = default;

  // Reads the file's header, when there is one and it is not yet read.
  // Throws InputError naming the file and where.
  virtual void readHeader() {}
  // The number of data rows the input holds, when it says so before them (a
  // header, or a regular file's size); known after readHeader.
  virtual std::optional<std::uint64_t> rowCount() const { return std::nullopt; }

  // Reads the header when not yet read, then the next time step into the
  // buffer of each input port (`width` elements each). Returns false at the
  // end of the input after whole steps. Throws InputError naming the file and
  // where.
  virtual bool readStep(std::span<std::int32_t* const> inputs) = 0;

  // For a run in parallel, of a format that splits (SignalFormat::splits):
  // the next whole time steps as bytes, about `target` of them and at most
  // `maxRows` rows (more of either where one step is longer), without
  // converting them. Returns false at the end of the input. Reads the header
  // first when not yet read. Throws InputError.
  virtual bool takeSteps(StepChunk&, std::size_t /*target*/, std::uint64_t /*maxRows*/) {
    return false;
  }
  // A reader of a chunk's steps that reads them as this reader would have:
  // the same words, and the same messages at the same rows and lines.
  virtual std::unique_ptr<SignalReader> chunkReader(const StepChunk&) const { return nullptr; }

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

  // True when the header holds the row count. Without the count ahead of the
  // rows, such a header is written with the count 0 and again at the end,
  // which only a file written through a temporary file allows.
  virtual bool headerCountsRows() const { return false; }
  // Appends what comes before the first row, for `rows` data rows.
  virtual void appendHeader(std::string& out, std::uint64_t rows) const = 0;
  // The most bytes appendRows writes for one row.
  virtual std::size_t maxRowBytes() const = 0;
  // Appends one row per element: outputs[p][i] of every port p for i below
  // count.
  virtual void appendRows(std::string& out, std::span<const std::int32_t* const> outputs,
                          std::size_t count) const = 0;
};

// Reads a chunk's bytes as a source.
ByteSource chunkSource(const StepChunk& chunk);

// What a reader needs to know of its input.
struct ReaderSetup {
  ByteSource read;
  std::string name;                   // in messages: the path, or "<stdin>"
  std::optional<std::uint64_t> size;  // of a regular file, in bytes
  CellFormat cells = CellFormat::raw;
  int fl = 0;
  int width = 1;
  PortColumns columns;  // the block's inputs
  // For a format that asks for them (SignalFormat::access): the file's path,
  // and a move of the source's next read to a byte offset (false when it
  // fails). Empty for a stream.
  std::string path;
  std::function<bool(std::uint64_t offset)> seek;
};

// What a format's reader needs of its input: any stream of bytes, a source
// it can move in, or the file's path to open itself.
enum class InputAccess { stream, seekable, path };

// One signal file format: a row of the table every use of the formats reads
// (--format and its help, the choice by extension, the reader and writer, a
// run in parallel, the tests' matrix).
struct SignalFormat {
  const char* name;           // on the command line and in --json
  const char* extensions[2];  // lower case, with the dot; null when unused
  bool realCells;             // holds real values (--real) as well as raw words
  bool splits;                // a run in parallel may cut its input into chunks
  InputAccess access;
  std::unique_ptr<SignalReader> (*reader)(ReaderSetup setup);
  // A writer of the output ports' columns.
  std::unique_ptr<SignalWriter> (*writer)(CellFormat cells, int fl, const PortColumns& columns);
};

// Every format; the first is the default.
std::span<const SignalFormat> signalFormats() noexcept;
// The format of this --format name, or none.
const SignalFormat* formatNamed(std::string_view name) noexcept;
// The format a file name's extension names (in any case), or none.
const SignalFormat* formatOfName(std::string_view path);
// The names, for --format's check; and its help: "csv, npy or raw; .csv,
// .npy, .i32 and .raw name theirs".
std::vector<std::string> formatNames();
std::string formatChoices();

}  // namespace simhost
