// simhost: the stand-in host as a command-line tool. It loads the brennoquax
// module the way a host does and runs the block over a demo signal, over the
// user's CSV signals, or over an accuracy sweep.
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include <CLI/CLI.hpp>

#include "block/ports.h"
#include "host/simhost/block_session.h"
#include "host/simhost/commands.h"
#include "host/simhost/messages.h"
#include "host/simhost/output_file.h"
#include "host/simhost/q_format.h"
#include "host/simhost/signal_csv.h"
#include "host/simhost/standard_streams.h"

namespace {

using simhost::OverrideSetting;

// Exit status of a command line simhost cannot take.
constexpr int kUsageError = 2;

// A whole number from lo to hi; the value is checked before CLI11 converts
// it, so that every non-number is refused with the same words.
template <typename T>
CLI::Validator wholeNumber(T lo, T hi, std::string outside) {
  return CLI::Validator(
      [lo, hi, outside](std::string& value) -> std::string {
        T n{};
        const char* first = value.data();
        const char* last = first + value.size();
        if (first != last && *first == '+') ++first;
        const auto [end, ec] = std::from_chars(first, last, n);
        if (first == last || end != last || ec == std::errc::invalid_argument)
          return "'" + value + "' is not a whole number";
        if (ec == std::errc{} && n >= lo && n <= hi) return {};
        return outside.empty()
                   ? value + " is outside " + std::to_string(lo) + " to " + std::to_string(hi)
                   : value + " " + outside;
      },
      "");
}

// The options every command takes, on the command and on simhost itself.
void addCommonOptions(CLI::App& app, simhost::SessionOptions& session) {
  app.add_option("--module", session.modulePath,
                 "The module file to load; a bare name is a file in the current folder")
      ->default_str("brennoquax beside simhost");
  app.add_option_function<std::string>(
         "--override",
         [&session](const std::string& setting) {
           session.dataTypeOverride = setting == "double"   ? OverrideSetting::doubles
                                      : setting == "single" ? OverrideSetting::singles
                                                            : OverrideSetting::off;
         },
         "The host's Data Type Override setting: off, double or single")
      ->check(CLI::IsMember({"off", "double", "single"}))
      ->default_str("off");
  app.add_flag("--trace", session.trace, "Print each host call and its outcome on stderr");
}

// The subcommand the command line was about, for the hint after a mistake.
std::string commandName(CLI::App& app) {
  const auto parsed = app.get_subcommands();
  return parsed.empty() ? "simhost" : "simhost " + parsed.front()->get_name();
}

// The fraction lengths the block takes, as a check of an --fl option.
CLI::Validator fractionLengthCheck() {
  return wholeNumber(kMinInputFractionLength, kMaxInputFractionLength,
                     "is outside " + std::to_string(kMinInputFractionLength) + " to " +
                         std::to_string(kMaxInputFractionLength) +
                         ", the fraction lengths the block takes");
}

// The command's own run; errors are left to main.
int runParsed(CLI::App* runCmd, CLI::App* reportCmd, CLI::App* benchCmd,
              const simhost::SessionOptions& session, const simhost::RunOptions& run,
              const simhost::ReportOptions& report, simhost::BenchOptions& bench) {
  if (runCmd->parsed()) return simhost::runCommand(session, run);
  if (reportCmd->parsed()) return simhost::reportCommand(session, report);
  if (benchCmd->parsed()) {
    if (bench.widths.empty()) bench.widths = {1, 8, 64, 4096, 65536};
    return simhost::benchCommand(session, bench);
  }
  return simhost::demoCommand(session);
}

}  // namespace

int simhost::toolMain(int argc, char** argv) {
  simhost::prepareStandardStreams();
  simhost::SessionOptions session;
  simhost::RunOptions run;
  simhost::ReportOptions report;
  simhost::BenchOptions bench;

  CLI::App app{
      "simhost: runs the brennoquax inverse Park block (alpha = d cos(theta) - q sin(theta),\n"
      "beta = q cos(theta) + d sin(theta), theta in revolutions) as a simulation host does.\n"
      "Without a command it runs the demo.",
      "simhost"};
  app.require_subcommand(0, 1);
  bool showVersion = false;
  app.add_flag("--version", showVersion,
               "Print the version of simhost and of the module it loads, and exit");
  // --help shows every option's default; flags are off unless given.
  app.option_defaults()->always_capture_default();
  addCommonOptions(app, session);

  CLI::App* demo = app.add_subcommand(
      "demo", "Run a rotating phasor through the block and print a table (Q24, width 8)");
  addCommonOptions(*demo, session);

  CLI::App* runCmd = app.add_subcommand(
      "run",
      "Run CSV signals through the block: input header d,q,theta, one element a row, every\n"
      "WIDTH rows one time step; output header alpha,beta, one row per input row");
  addCommonOptions(*runCmd, session);
  runCmd
      ->add_option("--fl", run.fractionLength,
                   "Fraction length of every signal, 1 to 29 (a word x stands for x / 2^fl)")
      ->required()
      ->default_str("")
      ->check(fractionLengthCheck());
  runCmd->add_option("--width", run.width, "Elements per time step (the port width), 1 to 16777216")
      ->check(wholeNumber(1, 1 << 24, ""));
  runCmd->add_option("--in", run.input, "Input CSV file; - for standard input");
  runCmd->add_option("--out", run.output, "Output CSV file; - for standard output");
  runCmd->add_flag("--real", run.real,
                   "Real values in and out (theta in revolutions) instead of raw signed 32-bit "
                   "words; inputs are rounded to the nearest Q(fl) word and saturate, theta is "
                   "taken modulo one revolution, inf and nan are errors");
  runCmd->add_flag("--check", run.check,
                   "Print the run's error against long-double math on stderr: largest and mean "
                   "error of alpha and beta in LSB; exit status 1 when one exceeds the block's "
                   "error bound");
  CLI::Option* runPlot = runCmd->add_option(
      "--plot", run.plot,
      "Draw every signal and the output error against the time step into this PNG file, one "
      "trace per element (the first 8; needs gnuplot)");
  runCmd
      ->add_option("--element", run.element,
                   "The one element of each time step that the plot draws, from 0; needs --plot")
      ->default_str("the first 8")
      ->check(wholeNumber(0, (1 << 24) - 1, ""))
      ->needs(runPlot);
  runCmd
      ->add_option("--gnuplot", run.gnuplot,
                   "The gnuplot program that draws the plot; needs --plot")
      ->default_str("$SIMHOST_GNUPLOT, else gnuplot on the PATH")
      ->needs(runPlot);

  CLI::App* reportCmd = app.add_subcommand(
      "report",
      "Print the largest error in LSB for every fraction length 1 to 29 and check it against "
      "the block's guaranteed bound (exit status 1 when it is exceeded)");
  addCommonOptions(*reportCmd, session);
  reportCmd
      ->add_option("--samples", report.samples,
                   "Angles and random (d, q) pairs per fraction length, 1 to 10000000")
      ->check(wholeNumber(1, 10000000, ""));
  reportCmd->add_option("--seed", report.seed, "Seed of the random inputs")
      ->check(wholeNumber<std::uint64_t>(0, UINT64_MAX, ""));
  CLI::Option* reportPlot = reportCmd->add_option(
      "--plot", report.plot,
      "Also draw the error of sine, cosine, alpha and beta against the angle and against the "
      "fraction length into this PNG file (needs gnuplot)");
  reportCmd
      ->add_option("--fl", report.plotFractionLength,
                   "Fraction length of the plot's errors against the angle, 1 to 29; needs --plot")
      ->check(fractionLengthCheck())
      ->needs(reportPlot);
  reportCmd
      ->add_option("--gnuplot", report.gnuplot,
                   "The gnuplot program that draws the plot; needs --plot")
      ->default_str("$SIMHOST_GNUPLOT, else gnuplot on the PATH")
      ->needs(reportPlot);

  CLI::App* benchCmd = app.add_subcommand(
      "bench",
      "Time the block's outputs call per time step at each width (every port Q(fl), random\n"
      "words) and the same inverse Park in double precision; prints ns per element,\n"
      "elements per second and the path the kernel takes");
  addCommonOptions(*benchCmd, session);
  benchCmd->add_option("--fl", bench.fractionLength, "Fraction length of every signal, 1 to 29")
      ->check(fractionLengthCheck());
  benchCmd
      ->add_option("--width", bench.widths,
                   "Elements per time step, 1 to 16777216; repeat for several")
      ->default_str("1, 8, 64, 4096, 65536")
      ->check(wholeNumber(1, 1 << 24, ""));

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    simhost::printError(std::string(e.what()) + "\n" + "run '" + commandName(app) +
                        " --help' for the options");
    return kUsageError;
  }

  int status = 1;
  try {
    status = showVersion ? simhost::versionCommand(session, SIMHOST_VERSION)
                         : runParsed(runCmd, reportCmd, benchCmd, session, run, report, bench);
  } catch (const simhost::OutputClosed&) {
    // The reader of the output took what it wanted (simhost run | head).
    status = 0;
  } catch (const simhost::InputError& e) {
    simhost::printCollectedWarnings();
    simhost::printError(e.what());
  } catch (const simhost::HostError& e) {
    simhost::printCollectedWarnings();
    simhost::printError(e.what());
  } catch (const std::bad_alloc&) {
    simhost::printError("out of memory");
  }
  simhost::printCollectedWarnings();
  return status;
}
