#include "host/simhost/command_line.h"

#include <new>

#include "block/ports.h"
#include "host/simhost/commands.h"
#include "host/simhost/errors.h"
#include "host/simhost/messages.h"

namespace simhost {
namespace {

// The options every command takes, on the command and on simhost itself.
void addSessionOptions(CLI::App& app, SessionOptions& session) {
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

// The command the command line was about, for the hint after a mistake.
std::string commandName(CLI::App& app) {
  const auto parsed = app.get_subcommands();
  return parsed.empty() ? "simhost" : "simhost " + parsed.front()->get_name();
}

}  // namespace

CommandLine::CommandLine()
    : app_(
          "simhost: runs the brennoquax inverse Park block (alpha = d cos(theta) - q sin(theta),\n"
          "beta = q cos(theta) + d sin(theta), theta in revolutions) as a simulation host does.\n"
          "Without a command it runs the demo.",
          "simhost") {
  app_.require_subcommand(0, 1);
  app_.add_flag("--version", showVersion_,
                "Print the version of simhost and of the module it loads, and exit");
  // --help shows every option's default; flags are off unless given.
  app_.option_defaults()->always_capture_default();
  addSessionOptions(app_, session_);
}

CLI::App* CommandLine::addCommand(const std::string& name, const std::string& description,
                                  CommandRun run) {
  CLI::App* command = app_.add_subcommand(name, description);
  addSessionOptions(*command, session_);
  commands_.emplace_back(command, std::move(run));
  return command;
}

int CommandLine::run(int argc, char** argv) {
  try {
    app_.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app_.exit(e);  // --help
    printError(std::string(e.what()) + "\n" + "run '" + commandName(app_) +
               " --help' for the options");
    return kExitUsage;
  }

  int status = kExitFailure;
  try {
    const CommandRun* chosen = &default_;
    for (const auto& [command, run] : commands_)
      if (command->parsed()) chosen = &run;
    status = showVersion_ ? versionCommand(session_) : (*chosen)(session_);
  } catch (const UsageError& e) {
    printError(std::string(e.what()) + "\n" + "run '" + commandName(app_) +
               " --help' for the options");
    status = kExitUsage;
  } catch (const OutputClosed&) {
    // The reader of the output took what it wanted (simhost run | head).
    status = kExitSuccess;
  } catch (const InputError& e) {
    printCollectedWarnings();
    printError(e.what());
  } catch (const HostError& e) {
    printCollectedWarnings();
    printError(e.what());
  } catch (const std::bad_alloc&) {
    printError("out of memory");
  }
  printCollectedWarnings();
  return status;
}

CLI::Validator fractionLengthCheck() {
  return wholeNumber(kMinInputFractionLength, kMaxInputFractionLength,
                     "is outside " + std::to_string(kMinInputFractionLength) + " to " +
                         std::to_string(kMaxInputFractionLength) +
                         ", the fraction lengths the block takes");
}

}  // namespace simhost
