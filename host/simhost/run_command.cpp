// `simhost run`: the user's signals through the block, read, run and written
// one time step at a time.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "host/simhost/commands.h"
#include "host/simhost/input_file.h"
#include "host/simhost/json_writer.h"
#include "host/simhost/parallel_run.h"
#include "host/simhost/progress.h"
#include "host/simhost/run_command.h"
#include "host/simhost/run_observer.h"
#include "host/simhost/signal_format.h"
#include "host/simhost/signal_output.h"

namespace simhost {
namespace {

// The format of a file: its extension's, else --format's, else CSV.
SignalFormat formatOf(const std::string& path, const std::string& option) {
  if (path != "-") {
    if (const auto named = formatOfName(path)) return *named;
  }
  for (SignalFormat f : {SignalFormat::npy, SignalFormat::raw})
    if (option == formatName(f)) return f;
  return SignalFormat::csv;
}

void reportSaturation(std::int64_t cells, const std::string& first, std::uint64_t rows, int fl) {
  if (cells == 0) return;
  std::fprintf(stderr,
               "simhost: %lld of %llu input values lay outside the range of Q%d and were "
               "saturated (the first at %s)\n",
               static_cast<long long>(cells), static_cast<unsigned long long>(3 * rows), fl,
               first.c_str());
}

// The processors this process may run on: those of its affinity mask (taskset,
// a container's cpuset), not every one the machine has.
unsigned availableCores() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#elif defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0)
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
#endif
  return std::thread::hardware_concurrency();
}

// A regular input file of this size or more runs in parallel by default.
constexpr std::uint64_t kParallelInputBytes = std::uint64_t{4} << 20;
// Threads by default, at most.
constexpr unsigned kMaxDefaultJobs = 8;

// The threads the run takes: one for a stream, whose steps come in order
// only, and for a traced run, whose trace then reads in order; --jobs for a
// regular file, by default as many as the processor runs, up to
// kMaxDefaultJobs, for a file large enough to gain from them.
int jobsFor(const SessionOptions& session, const RunOptions& options, const InputFile& input) {
  if (!input.regular() || session.trace) return 1;
  if (options.jobs > 0) return options.jobs;
  if (input.size() < kParallelInputBytes) return 1;
  return static_cast<int>(std::clamp(availableCores(), 1u, kMaxDefaultJobs));
}

// The run in sequence: a step read into the host's own input buffers, run,
// and its rows written from the host's output buffers, as a host's signals
// feed the block.
void runInSequence(BlockSession& block, SignalReader& reader, SignalOutput& output,
                   RunObservers& observers, Progress& progress, const InputFile& input,
                   InputTotals& totals) {
  std::int32_t* const d = block.inputSignal(0);
  std::int32_t* const q = block.inputSignal(1);
  std::int32_t* const theta = block.inputSignal(2);
  const StepSignals step = hostBufferStep(block);
  try {
    while (reader.readStep(d, q, theta)) {
      block.stepInPlace();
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
  } catch (const std::exception&) {
    // The rows before an error reach a stream (a file is left as it was),
    // unless the block wrote outside its buffers.
    block.checkGuards();
    output.flushRowsBeforeError();
    throw;
  }
  block.checkGuards();
  totals.saturatedCells = reader.saturatedCells();
  totals.firstSaturated = reader.firstSaturated();
}

}  // namespace

int runCommand(const SessionOptions& session, const RunOptions& options) {
  for (const auto& [option, path, stream] :
       {std::tuple{"--in", &options.input, "input"}, {"--out", &options.output, "output"}})
    if (path->empty())
      throw UsageError(std::string(option) + ": an empty name names no file; give a file, or - " +
                       "for standard " + stream);
  const SignalFormat inFormat = formatOf(options.input, options.format);
  const SignalFormat outFormat = formatOf(options.output, options.format);
  if (options.real && inFormat != SignalFormat::csv && outFormat != SignalFormat::csv)
    throw UsageError("--real: real values are for CSV files; the input is " +
                     std::string(formatName(inFormat)) + " and the output " +
                     formatName(outFormat) + ", both raw words");
  if (options.json && options.output == "-")
    throw UsageError(
        "--json: the JSON object goes to standard output, which the run's output takes; give "
        "--out a file");
  const CellFormat cells = options.real ? CellFormat::real : CellFormat::raw;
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
  const std::unique_ptr<SignalReader> reader = makeReader(
      inFormat,
      {[&input](char* buffer, std::size_t size) { return input.read(buffer, size); }, input.name(),
       input.regular() ? std::optional<std::uint64_t>(input.size()) : std::nullopt, cells, fl,
       options.width});
  SignalOutput output(options.output);
  reader->readHeader();
  output.begin(makeWriter(outFormat, cells, fl), reader->rowCount());
  Progress progress("rows read, run and written", 0);

  InputTotals totals;
  const int jobs = jobsFor(session, options, input);
  const ParallelRun parallel{session, options,   block,    *reader,
                             output,  observers, progress, input.size()};
  int threads = jobs < 2 ? 0 : runInParallel(parallel, jobs, totals);
  if (threads == 0) {
    runInSequence(block, *reader, output, observers, progress, input, totals);
    threads = 1;
  }
  output.commit(reader->rows());
  progress.finish();
  if (!options.json) {
    reportSaturation(totals.saturatedCells, totals.firstSaturated, reader->rows(), fl);
    return observers.finish();
  }
  JsonWriter json;
  beginResult(json, "run", block.modulePath(), block.moduleVersion());
  json.key("input").beginObject().key("path").value(input.name());
  json.key("format").value(formatName(inFormat)).endObject();
  json.key("output").beginObject().key("path").value(options.output);
  json.key("format").value(formatName(outFormat)).endObject();
  json.key("fl").value(fl).key("width").value(options.width).key("jobs").value(threads);
  json.key("rows").value(reader->rows());
  json.key("saturated").beginObject().key("count").value(totals.saturatedCells).key("first");
  json.value(totals.saturatedCells > 0 ? std::optional<std::string>(totals.firstSaturated)
                                       : std::nullopt);
  json.endObject();
  const int status = observers.finish(&json);
  std::fputs(json.text().c_str(), stdout);
  return status;
}

void setupRunCommand(CommandLine& commandLine) {
  auto run = std::make_shared<RunOptions>();
  CLI::App* command = commandLine.addCommand(
      "run",
      "Run signals through the block, one element a row and every WIDTH rows one time step:\n"
      "CSV (input header d,q,theta, output header alpha,beta), .npy files of int32 with a\n"
      "column per port, or raw little-endian int32 words (.i32, .raw)",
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
  command->add_option("--in", run->input, "Input file; - for standard input");
  command->add_option("--out", run->output, "Output file; - for standard output");
  command
      ->add_option("--format", run->format,
                   "Format of the files whose name has no extension of one (standard input and "
                   "output among them): csv, npy or raw; .csv, .npy, .i32 and .raw name theirs")
      ->check(CLI::IsMember({"csv", "npy", "raw"}))
      ->default_str("csv");
  command->add_flag(
      "--real", run->real,
      "Real values in and out of CSV files (theta in revolutions) instead of raw "
      "signed 32-bit words; inputs are rounded to the nearest Q(fl) word and saturate, theta is "
      "taken modulo one revolution, inf and nan are errors");
  command->add_flag("--check", run->check,
                    "Print the run's error against long-double math on stderr: largest and mean "
                    "error of alpha and beta in LSB; exit status 1 when one exceeds the block's "
                    "error bound");
  command
      ->add_option("--jobs", run->jobs,
                   "Threads that run a regular input file in parallel, 1 to 256 (the output is "
                   "the same); standard input and pipes run in sequence")
      ->check(wholeNumber(1, 256))
      ->default_str("the processor's, up to 8, from 4 MiB of input");
  command->add_flag("--json", run->json,
                    "Print the run's figures (rows, wrapped and saturated values, and with "
                    "--check the errors) as one JSON object on stdout, with the module's path and "
                    "version, instead of the notes on stderr; needs --out FILE");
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
  addGnuplotOption(*command, run->gnuplot, plot);
}

}  // namespace simhost
