/*
 * Gathers the header and rows in one buffer and passes them to the output file in order. begin
 * comes before any rows are added, since it stores the writer that encodes them, and commit comes
 * last.
 */
#include "host/simhost/signal_output.h"

#include <utility>

#include "host/simhost/errors.h"

namespace simhost {

SignalOutput::SignalOutput(const std::string& path) : file_(path) {
  bytes_.reserve(2 * kChunk);
}

void SignalOutput::begin(std::unique_ptr<SignalWriter> writer, std::optional<std::uint64_t> rows) {
  writer_ = std::move(writer);
  rewriteHeader_ = writer_->headerCountsRows() && !rows;
  if (rewriteHeader_ && !file_.canRewriteStart())
    throw InputError(file_.name() +
                     ": a .npy file begins with its row count, and the input does not give it "
                     "ahead (CSV, or raw words from a pipe): write the .npy to a file, or use "
                     "--format raw");
  writer_->appendHeader(bytes_, rows.value_or(0));
}

void SignalOutput::flush() {
  file_.write(bytes_);
  bytes_.clear();
}

void SignalOutput::write(std::string_view rows) {
  if (rows.empty()) return;
  anyRows_ = true;
  // The collected bytes, perhaps still with the header, must reach the file before these rows.
  flush();
  file_.write(rows);
}

void SignalOutput::commit(std::uint64_t rows) {
  flush();
  std::string header;
  // The header begun with count 0 is built again with the real count; otherwise it stays empty.
  if (rewriteHeader_) writer_->appendHeader(header, rows);
  file_.commit(header);
}

}  // namespace simhost
