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

#include "host/sim/module_loader.h"
#include "host/simhost/block_checker.h"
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

// The format of a file: its extension's, else --format's, else the first.
const SignalFormat& formatOf(const std::string& path, const std::string& option) {
  if (path != "-") {
    if (const SignalFormat* named = formatOfName(path)) return *named;
  }
  if (const SignalFormat* named = formatNamed(option)) return *named;
  return signalFormats().front();
}

// What a run computed besides its output, as its printers write it; the
// observers' figures (wrapped outputs, --check) follow from RunObservers.
struct RunResult {
  std::string modulePath, moduleVersion;
  std::string inputPath, outputPath, plotPath;  // absolute; plot empty: none
  const char* inputFormat = "";
  const char* outputFormat = "";
  int fl = 0, width = 0, jobs = 0;
  bool real = false;
  std::uint64_t rows = 0;
  std::uint64_t values = 0;  // input values: rows times input ports
  std::int64_t saturatedCells = 0;
  std::string firstSaturated;
  TimeAxis time;  // the rate and the window of --check and --plot
};

// The notes on stderr.
void printRunNotes(const RunResult& r) {
  if (r.saturatedCells == 0) return;
  std::fprintf(stderr,
               "simhost: %lld of %llu input values lay outside the range of Q%d and were "
               "saturated (the first at %s)\n",
               static_cast<long long>(r.saturatedCells), static_cast<unsigned long long>(r.values),
               r.fl, r.firstSaturated.c_str());
}

// The members of the JSON object before the observers' own.
void writeRunJson(JsonWriter& json, const RunResult& r) {
  beginResult(json, "run", r.modulePath, r.moduleVersion);
  json.key("input").beginObject().key("path").value(r.inputPath);
  json.key("format").value(r.inputFormat).endObject();
  json.key("output").beginObject().key("path").value(r.outputPath);
  json.key("format").value(r.outputFormat).endObject();
  json.key("plot").value(r.plotPath.empty() ? std::nullopt
                                            : std::optional<std::string>(r.plotPath));
  json.key("fl").value(r.fl).key("width").value(r.width).key("real").value(r.real);
  json.key("jobs").value(r.jobs);
  json.key("rows").value(r.rows);
  json.key("rate");
  if (r.time.hasRate()) {
    json.value(r.time.rate);
  } else {
    json.null();
  }
  // The steps of the run, and those of the window --check and --plot look at.
  const std::uint64_t steps = r.rows / std::uint64_t(r.width);
  json.key("steps").beginObject().key("count").value(steps);
  json.key("first").value(std::min(r.time.first, steps));
  json.key("end").value(std::min(r.time.end, steps)).endObject();
  json.key("saturated").beginObject().key("count").value(r.saturatedCells).key("first");
  json.value(r.saturatedCells > 0 ? std::optional<std::string>(r.firstSaturated) : std::nullopt);
  json.endObject();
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
int jobsFor(const SessionOptions& session, const RunOptions& options, const InputFile& input,
            const SignalFormat& format) {
  if (!input.regular() || session.trace || !format.splits) return 1;
  if (options.jobs > 0) return options.jobs;
  if (input.size() < kParallelInputBytes) return 1;
  return static_cast<int>(std::clamp(availableCores(), 1u, kMaxDefaultJobs));
}

// The run in sequence: a step read into the host's own input buffers, run,
// and its rows written from the host's output buffers, as a host's signals
// feed the block.
void runInSequence(BlockSession& block, int width, SignalReader& reader, SignalOutput& output,
                   RunObservers& observers, Progress& progress, const InputFile& input,
                   InputTotals& totals) {
  const std::span<std::int32_t* const> inputs = block.inputSignals();
  StepSignals call = hostBufferStep(block);
  call.time = reader.stepTimes();
  const std::size_t stepsPerCall = call.elements / std::size_t(width);
  try {
    while (const std::size_t steps = reader.readSteps(inputs, stepsPerCall)) {
      // A last call of fewer steps leaves the rest of the buffers as they
      // were; their outputs are not taken.
      block.stepInPlace();
      // A whole call is `call` itself: no copy of its lists at every step.
      std::optional<StepSignals> fewer;
      const StepSignals& step =
          steps == stepsPerCall ? call : fewer.emplace(call.firstRows(steps * std::size_t(width)));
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

namespace {

// The checks of the options against each other and the files, before
// anything is opened.
void checkRunOptions(const RunOptions& options, const SignalFormat& in, const SignalFormat& out) {
  for (const auto& [option, path, stream] :
       {std::tuple{"--in", &options.input, "input"}, {"--out", &options.output, "output"}})
    if (path->empty())
      throw UsageError(std::string(option) + ": an empty name names no file; give a file, or - " +
                       "for standard " + stream);
  if (options.time.windowed() && !options.check && options.plot.empty())
    throw UsageError("--steps " + options.steps +
                     ": the window is what --check and --plot look at (the run writes every "
                     "step); give one of them");
  if (options.real && !in.realCells && !out.realCells)
    throw UsageError("--real: real values are for CSV files; the input is " + std::string(in.name) +
                     " and the output " + out.name + ", both raw words");
  if (options.json && options.output == "-")
    throw UsageError(
        "--json: the JSON object goes to standard output, which the run's output takes; give "
        "--out a file");
  if (options.callWidth() > kMaxPortWidth)
    throw UsageError("--steps-per-call: " + std::to_string(options.stepsPerCall) +
                     " steps of width " + std::to_string(options.width) +
                     " make a call wider than the ports' " + std::to_string(kMaxPortWidth) +
                     " elements");
  // No output may take the place of the input or of another output.
  refuseSharedFiles({{"--in", options.input, false},
                     {"--out", options.output, true},
                     {"--plot", options.plot, true}});
}

// The block's checker: needed for what is the block's own (--check, --plot),
// else the one of the module's name when simhost has one.
const BlockChecker* runChecker(const SessionOptions& session, const RunOptions& options) {
  if (options.check) return &requireChecker(session, "--check");
  if (!options.plot.empty()) return &requireChecker(session, "--plot");
  return checkerOf(sim::moduleNameFromPath(sessionModulePath(session)));
}

// The columns of the block's ports: its checker's, else numbered.
PortModel runPorts(const BlockChecker* checker, const BlockSession& block) {
  if (block.inputCount() == 0 || block.outputCount() == 0)
    throw HostError(block.modulePath() + " declares " + std::to_string(block.inputCount()) +
                    " inputs and " + std::to_string(block.outputCount()) +
                    " outputs; simhost run reads a signal for each input and writes one for each "
                    "output, at least one of each");
  if (checker != nullptr) return checker->ports();
  return numberedPorts(std::size_t(block.inputCount()), std::size_t(block.outputCount()));
}

std::unique_ptr<SignalReader> openReader(const SignalFormat& format, InputFile& input,
                                         const RunOptions& options, const PortModel& ports) {
  if (format.access != InputAccess::stream && !input.regular())
    throw UsageError("--in: the " + std::string(format.name) +
                     " format reads a file, not standard input or a pipe");
  ReaderSetup setup;
  setup.read = [&input](char* buffer, std::size_t size) { return input.read(buffer, size); };
  setup.name = input.name();
  if (input.regular()) {
    setup.size = input.size();
    setup.path = options.input;
    setup.seek = [&input](std::uint64_t offset) { return input.seek(offset); };
  }
  setup.cells = options.real ? CellFormat::real : CellFormat::raw;
  setup.fl = options.fractionLength;
  setup.width = options.width;
  setup.columns = ports.inputs;
  return format.reader(std::move(setup));
}

}  // namespace

int runCommand(const SessionOptions& session, const RunOptions& given) {
  RunOptions options = given;
  options.time = makeTimeAxis(options.rate, options.steps);
  const SignalFormat& inFormat = formatOf(options.input, options.format);
  const SignalFormat& outFormat = formatOf(options.output, options.format);
  checkRunOptions(options, inFormat, outFormat);
  // What the run reports on, and the plot's folder and gnuplot, are checked
  // first; then the module: a wrong module fails before any input is read.
  const BlockChecker* checker = runChecker(session, options);
  RunObservers observers(options, checker);
  BlockSession block(session, options.fractionLength, options.callWidth());
  const PortModel ports = runPorts(checker, block);
  InputFile input(options.input);
  const std::unique_ptr<SignalReader> reader = openReader(inFormat, input, options, ports);
  SignalOutput output(options.output);
  reader->readHeader();
  output.begin(outFormat.writer(options.real ? CellFormat::real : CellFormat::raw,
                                options.fractionLength, ports.outputs, reader->csvStyle()),
               reader->rowCount());
  Progress progress("rows read, run and written", 0);

  InputTotals totals;
  const int jobs = jobsFor(session, options, input, inFormat);
  const ParallelRun parallel{session, options,   block,    *reader,
                             output,  observers, progress, input.size()};
  int threads = jobs < 2 ? 0 : runInParallel(parallel, jobs, totals);
  if (threads == 0) {
    runInSequence(block, options.width, *reader, output, observers, progress, input, totals);
    threads = 1;
  }
  output.commit(reader->rows());
  progress.finish();
  const RunResult result{block.modulePath(),
                         block.moduleVersion(),
                         options.input == "-" ? input.name() : jsonPath(options.input),
                         jsonPath(options.output),
                         options.plot.empty() ? std::string() : jsonPath(options.plot),
                         inFormat.name,
                         outFormat.name,
                         options.fractionLength,
                         options.width,
                         threads,
                         options.real,
                         reader->rows(),
                         reader->rows() * ports.inputs.size(),
                         totals.saturatedCells,
                         totals.firstSaturated,
                         options.time};
  if (!options.json) {
    printRunNotes(result);
    return observers.finish();
  }
  JsonWriter json;
  writeRunJson(json, result);
  const int status = observers.finish(&json);
  std::fputs(json.text().c_str(), stdout);
  return status;
}

void setupRunCommand(CommandLine& commandLine) {
  auto run = std::make_shared<RunOptions>();
  CLI::App* command = commandLine.addCommand(
      "run",
      "Run signals through the block, one element a row and every W rows one time step: CSV "
      "(input columns d, q and theta found by name, output alpha,beta), .npy files of int32 "
      "with a column per port, or raw little-endian int32 words (.i32, .raw)",
      [run](const SessionOptions& session) { return runCommand(session, *run); });
  command
      ->add_option("--fl", run->fractionLength,
                   "Fraction length of every signal, 1 to 29 (a word x stands for x / 2^fl)")
      ->type_name("N")
      ->required()
      ->default_str("")
      ->check(fractionLengthCheck());
  command
      ->add_option("--width", run->width, "Elements per time step (the port width), 1 to 16777216")
      ->type_name("W")
      ->check(wholeNumber(1, kMaxPortWidth));
  command->add_option("--in", run->input, "Input file; - for standard input")->type_name("FILE");
  command->add_option("--out", run->output, "Output file; - for standard output")
      ->type_name("FILE");
  command
      ->add_option("--format", run->format,
                   "Format of the files whose name has no extension of one (standard input and "
                   "output among them): " +
                       formatChoices())
      ->type_name("csv|npy|raw")
      ->check(oneOf(formatNames()))
      ->default_str(signalFormats().front().name);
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
      ->type_name("N")
      ->check(wholeNumber(1, 256))
      ->default_str("the processor's, up to 8, from 4 MiB of input");
  command
      ->add_option("--steps-per-call", run->stepsPerCall,
                   "Time steps in each outputs call: the ports are that many times as wide and "
                   "one call takes that many steps in a row (the block keeps no state between "
                   "steps, so the output is the same); makes narrow ports as fast as wide ones")
      ->type_name("N")
      ->check(wholeNumber(1, kMaxPortWidth));
  command->add_flag("--json", run->json,
                    "Print the run's figures (rows, wrapped and saturated values, and with "
                    "--check the errors) as one JSON object on stdout, with the module's path and "
                    "version, instead of the notes on stderr; needs --out FILE");
  command
      ->add_option("--rate", run->rate,
                   "Time steps per second (Hz): the plot's axis and the messages in seconds")
      ->type_name("HZ");
  command
      ->add_option("--steps", run->steps,
                   "The window that --check and --plot look at: steps A to B - 1, counting from 0 "
                   "(A: or :B leave an end open; with --rate also in seconds, 4.97s:5.03s); every "
                   "step is run and written")
      ->type_name("A:B");
  CLI::Option* plot =
      command
          ->add_option("--plot", run->plot,
                       "Draw every signal, the output error and its bound against the time step "
                       "(or the time, with --rate) into this PNG file, one trace per element (the "
                       "first 8; needs gnuplot)")
          ->type_name("FILE.png");
  command
      ->add_option("--element", run->element,
                   "The one element of each time step that the plot draws, from 0; needs --plot")
      ->type_name("K")
      ->default_str("the first 8")
      ->check(wholeNumber(0, kMaxPortWidth - 1))
      ->needs(plot);
  addGnuplotOption(*command, run->gnuplot, plot);
}

}  // namespace simhost
