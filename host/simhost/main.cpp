// simhost: the stand-in host as a command-line tool. It loads the brennoquax
// module the way a host does and runs the block over a demo signal, over the
// user's CSV signals, or over an accuracy sweep.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <new>
#include <string>

#include <CLI/CLI.hpp>

#include "block/ports.h"
#include "host/simhost/block_session.h"
#include "host/simhost/commands.h"
#include "host/simhost/q_format.h"
#include "host/simhost/signal_csv.h"

namespace {

using simhost::OverrideSetting;

// The options every command takes, on the command and on simhost itself.
void addCommonOptions(CLI::App& app, simhost::SessionOptions& session) {
  app.add_option("--module", session.modulePath,
                 "The module to load (default: brennoquax beside simhost)");
  app.add_option_function<std::string>(
         "--override",
         [&session](const std::string& setting) {
           session.dataTypeOverride = setting == "double"   ? OverrideSetting::doubles
                                      : setting == "single" ? OverrideSetting::singles
                                                            : OverrideSetting::off;
         },
         "The host's Data Type Override setting: off (the default), double or single")
      ->check(CLI::IsMember({"off", "double", "single"}));
  app.add_flag("--trace", session.trace, "Print each host call and its outcome on stderr");
}

}  // namespace

int main(int argc, char** argv) {
#if !defined(_WIN32)
  // A closed pipe (simhost run | head, a failed gnuplot) becomes a write error.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  simhost::SessionOptions session;
  simhost::RunOptions run;
  simhost::ReportOptions report;

  CLI::App app{
      "simhost: runs the brennoquax inverse Park block (alpha = d cos(theta) - q sin(theta),\n"
      "beta = q cos(theta) + d sin(theta), theta in revolutions) as a simulation host does.\n"
      "Without a command it runs the demo.",
      "simhost"};
  app.require_subcommand(0, 1);
  app.set_version_flag("--version", "simhost " SIMHOST_VERSION);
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
      ->check(CLI::Validator(
          [](std::string& value) -> std::string {
            int fl = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), fl);
            if (ec == std::errc{} && end == value.data() + value.size() &&
                fl >= kMinInputFractionLength && fl <= kMaxInputFractionLength)
              return {};
            return "fraction length " + value + " is outside 1 to 29, the range the block takes";
          },
          "INT in [1 - 29]"));
  runCmd->add_option("--width", run.width, "Elements per time step (the port width)")
      ->check(CLI::Range(1, 1 << 24));
  runCmd->add_option("--in", run.input, "Input CSV file; - for standard input (the default)");
  runCmd->add_option("--out", run.output, "Output CSV file; - for standard output (the default)");
  runCmd->add_flag("--real", run.real,
                   "Real values in and out (theta in revolutions) instead of raw signed 32-bit "
                   "words; inputs are rounded to the nearest Q(fl) word and saturate");

  CLI::App* reportCmd = app.add_subcommand(
      "report", "Print the largest error in LSB for every fraction length 1 to 29");
  addCommonOptions(*reportCmd, session);
  reportCmd
      ->add_option("--samples", report.samples,
                   "Angles and random (d, q) pairs per fraction length")
      ->check(CLI::Range(1, 10000000));
  reportCmd->add_option("--seed", report.seed, "Seed of the random inputs");
  reportCmd->add_option("--plot", report.plot,
                        "Also draw the sine/cosine error and the demo's trajectory into this PNG "
                        "file (needs gnuplot)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  try {
    if (runCmd->parsed()) return simhost::runCommand(session, run);
    if (reportCmd->parsed()) return simhost::reportCommand(session, report);
    return simhost::demoCommand(session);
  } catch (const simhost::InputError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "simhost: %s\n", e.what());
  } catch (const simhost::HostError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "simhost: %s\n", e.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "simhost: out of memory\n");
  }
  return 1;
}
