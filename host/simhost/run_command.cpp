// `simhost run`: the user's signals through the block, CSV in and out, one
// time step at a time: memory stays bounded by the width, whatever the
// input's length.
#include <cstdio>
#include <string>
#include <vector>

#include "host/simhost/commands.h"
#include "host/simhost/input_file.h"
#include "host/simhost/output_file.h"
#include "host/simhost/progress.h"
#include "host/simhost/run_observer.h"
#include "host/simhost/signal_csv.h"

namespace simhost {
namespace {

// The output CSV, collected into chunks of about kChunk bytes for the file.
class OutputCsv {
 public:
  static constexpr std::size_t kChunk = 1 << 16;

  OutputCsv(const std::string& path, CellFormat format) : file_(path), format_(format) {
    text_.reserve(2 * kChunk);
    text_.append(kOutputHeader);
    text_ += '\n';
  }
  void add(const StepSignals& step) {
    appendOutputRows(text_, step.alpha.data(), step.beta.data(), step.alpha.size(), format_,
                     step.fl);
  }
  bool full() const noexcept { return text_.size() >= kChunk; }
  void flush() {
    file_.write(text_);
    text_.clear();
  }
  void commit() {
    flush();
    file_.commit();
  }

 private:
  OutputFile file_;
  CellFormat format_;
  std::string text_;
};

void reportSaturation(const InputCsvReader& reader, int fl) {
  if (reader.saturatedCells() == 0) return;
  std::fprintf(stderr,
               "simhost: %lld of %llu input values lay outside the range of Q%d and were "
               "saturated (the first at %s)\n",
               static_cast<long long>(reader.saturatedCells()),
               static_cast<unsigned long long>(3 * reader.rows()), fl,
               reader.firstSaturated().c_str());
}

}  // namespace

int runCommand(const SessionOptions& session, const RunOptions& options) {
  const CellFormat format = options.real ? CellFormat::real : CellFormat::raw;
  const int fl = options.fractionLength;
  // No output may take the place of the input or of another output.
  refuseSharedFiles({{"--in", options.input, false},
                     {"--out", options.output, true},
                     {"--plot", options.plot, true}});
  // What the run reports on, and the plot's folder and gnuplot, are checked
  // first; then the module: a wrong module fails before any input is read.
  RunObservers observers(options);
  BlockSession block(session, fl, options.width);
  InputFile input(options.input);
  InputCsvReader reader(
      [&input](char* buffer, std::size_t size) { return input.read(buffer, size); }, input.name(),
      format, fl, options.width);
  OutputCsv output(options.output, format);
  Progress progress("rows read, run and written", 0);

  const std::size_t width = static_cast<std::size_t>(options.width);
  std::vector<std::int32_t> d(width), q(width), theta(width), alpha(width), beta(width);
  while (reader.readStep(d.data(), q.data(), theta.data())) {
    block.step(d.data(), q.data(), theta.data(), alpha.data(), beta.data());
    const StepSignals step{d, q, theta, alpha, beta, fl};
    output.add(step);
    observers.observe(step);
    // The guards are checked before rows leave, not at every step: no row a
    // damaging block computed is written, at a fraction of the cost.
    if (output.full()) {
      block.checkGuards();
      output.flush();
    }
    progress.update(reader.rows(),
                    input.size() != 0 ? double(reader.bytesRead()) / double(input.size()) : -1.0);
  }
  block.checkGuards();
  output.commit();
  progress.finish();
  reportSaturation(reader, fl);
  return observers.finish();
}

}  // namespace simhost
