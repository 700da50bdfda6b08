// The output of `simhost run`: the output file and its writer's bytes,
// collected into chunks of about kChunk bytes for the file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/simhost/output_file.h"
#include "host/simhost/run_observer.h"
#include "host/simhost/signal_format.h"

namespace simhost {

class SignalOutput {
 public:
  static constexpr std::size_t kChunk = 1 << 16;

  // Opens the file (OutputFile).
  explicit SignalOutput(const std::string& path);

  // The writer and its header for `rows` rows when the input gives the count
  // ahead. A header that holds the count and cannot have it yet is written
  // again at commit, which needs a file written through a temporary file;
  // otherwise throws InputError before anything is written.
  void begin(std::unique_ptr<SignalWriter> writer, std::optional<std::uint64_t> rows);
  const SignalWriter& writer() const noexcept { return *writer_; }

  // A step's rows, collected until full().
  void add(const StepSignals& step) {
    writer_->appendRows(bytes_, step.outputs, step.elements);
    anyRows_ = true;
  }
  bool full() const noexcept { return bytes_.size() >= kChunk; }
  // Writes what is collected.
  void flush();
  // Writes what is collected, then `rows` already in the writer's form.
  void write(std::string_view rows);
  // After an error: writes the rows computed before it, if there are any, so
  // that a stream's reader has them (a file is not put in place anyway).
  void flushRowsBeforeError() {
    if (anyRows_) flush();
  }
  // Writes the rest and puts the file in place; `rows` is the row count.
  void commit(std::uint64_t rows);

 private:
  OutputFile file_;
  std::unique_ptr<SignalWriter> writer_;
  bool rewriteHeader_ = false;
  bool anyRows_ = false;
  std::string bytes_;
};

}  // namespace simhost
