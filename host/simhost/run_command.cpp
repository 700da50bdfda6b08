// `simhost run`: the user's signals through the block, read, run and written
// one time step at a time.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/simhost/commands.h"
#include "host/simhost/input_file.h"
#include "host/simhost/output_file.h"
#include "host/simhost/progress.h"
#include "host/simhost/run_command.h"
#include "host/simhost/run_observer.h"
#include "host/simhost/signal_csv.h"

namespace simhost {
namespace {

// The output file and its writer's bytes, collected into chunks of about
// kChunk bytes for the file.
class SignalOutput {
 public:
  static constexpr std::size_t kChunk = 1 << 16;

  SignalOutput(const std::string& path, std::unique_ptr<SignalWriter> writer)
      : file_(path), writer_(std::move(writer)) {
    bytes_.reserve(2 * kChunk);
    writer_->appendHeader(bytes_);
  }
  void add(const StepSignals& step) {
    writer_->appendRows(bytes_, step.alpha.data(), step.beta.data(), step.alpha.size());
  }
  bool full() const noexcept { return bytes_.size() >= kChunk; }
  void flush() {
    file_.write(bytes_);
    bytes_.clear();
  }
  void commit() {
    flush();
    file_.commit();
  }

 private:
  OutputFile file_;
  std::unique_ptr<SignalWriter> writer_;
  std::string bytes_;
};

void reportSaturation(const SignalReader& reader, int fl) {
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
  CsvReader csv([&input](char* buffer, std::size_t size) { return input.read(buffer, size); },
                input.name(), format, fl, options.width);
  SignalReader& reader = csv;
  SignalOutput output(options.output, std::make_unique<CsvWriter>(format, fl));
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

void setupRunCommand(CommandLine& commandLine) {
  auto run = std::make_shared<RunOptions>();
  CLI::App* command = commandLine.addCommand(
      "run",
      "Run CSV signals through the block: input header d,q,theta, one element a row, every\n"
      "WIDTH rows one time step; output header alpha,beta, one row per input row",
      [run](const SessionOptions& session) { return runCommand(session, *run); });
  command
      ->add_option("--fl", run->fractionLength,
                   "Fraction length of every signal, 1 to 29 (a word x stands for x / 2^fl)")
      ->required()
      ->default_str("")
      ->check(fractionLengthCheck());
  command
      ->add_option("--width", run->width, "Elements per time step (the port width), 1 to 16777216")
      ->check(wholeNumber(1, 1 << 24));
  command->add_option("--in", run->input, "Input CSV file; - for standard input");
  command->add_option("--out", run->output, "Output CSV file; - for standard output");
  command->add_flag("--real", run->real,
                    "Real values in and out (theta in revolutions) instead of raw signed 32-bit "
                    "words; inputs are rounded to the nearest Q(fl) word and saturate, theta is "
                    "taken modulo one revolution, inf and nan are errors");
  command->add_flag("--check", run->check,
                    "Print the run's error against long-double math on stderr: largest and mean "
                    "error of alpha and beta in LSB; exit status 1 when one exceeds the block's "
                    "error bound");
  CLI::Option* plot = command->add_option(
      "--plot", run->plot,
      "Draw every signal and the output error against the time step into this PNG file, one "
      "trace per element (the first 8; needs gnuplot)");
  command
      ->add_option("--element", run->element,
                   "The one element of each time step that the plot draws, from 0; needs --plot")
      ->default_str("the first 8")
      ->check(wholeNumber(0, (1 << 24) - 1))
      ->needs(plot);
  command
      ->add_option("--gnuplot", run->gnuplot,
                   "The gnuplot program that draws the plot; needs --plot")
      ->default_str("$SIMHOST_GNUPLOT, else gnuplot on the PATH")
      ->needs(plot);
}

}  // namespace simhost
