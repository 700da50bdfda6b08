#include "host/simhost/command_line.h"

#include <cctype>
#include <new>
#include <string>
#include <vector>

#include "block/ports.h"
#include "host/simhost/commands.h"
#include "host/simhost/errors.h"
#include "host/simhost/help_format.h"
#include "host/simhost/messages.h"

namespace simhost {
namespace {

// The options every command takes, on the command and on simhost itself.
void addSessionOptions(CLI::App& app, SessionOptions& session) {
  app.add_option("--module", session.modulePath,
                 "The module file to load; a bare name is a file in the current folder")
      ->type_name("PATH")
      ->default_str(defaultModuleShown());
  app.add_option_function<std::string>(
         "--override",
         [&session](const std::string& setting) {
           session.dataTypeOverride = setting == "double"   ? OverrideSetting::doubles
                                      : setting == "single" ? OverrideSetting::singles
                                                            : OverrideSetting::off;
         },
         "The host's Data Type Override setting: off, double or single")
      ->type_name("off|double|single")
      ->check(oneOf({"off", "double", "single"}))
      ->default_str("off");
  app.add_flag("--trace", session.trace, "Print each host call and its outcome on stderr");
}

// The command the command line was about, for the hint after a mistake.
std::string commandName(CLI::App& app) {
  const auto parsed = app.get_subcommands();
  return parsed.empty() ? "simhost" : "simhost " + parsed.front()->get_name();
}

// The command an argument list names, before it is parsed: the first
// argument that is a command's name; null for simhost itself.
CLI::App* namedCommand(CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    for (CLI::App* command : app.get_subcommands({}))
      if (command->get_name() == argv[i]) return command;
  return nullptr;
}

// An option of `app` by its long name (with its two dashes), or null.
const CLI::Option* longOption(const CLI::App& app, const std::string& name) {
  for (const CLI::Option* option : app.get_options())
    for (const std::string& n : option->get_lnames())
      if ("--" + n == name) return option;
  return nullptr;
}

// A long option written with one dash (-fl 24): CLI11 would read it as the
// short options -f and -l and then miss --fl. simhost has no short options
// but -h, so any -xy is such a mistake. Empty when there is none.
std::string singleDashMistake(CLI::App& app, int argc, char** argv) {
  CLI::App* command = namedCommand(app, argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg.size() < 3 || arg[0] != '-' || arg[1] == '-' ||
        !std::isalpha(static_cast<unsigned char>(arg[1])))
      continue;
    const std::string name = "-" + arg.substr(0, arg.find('='));
    if (longOption(command != nullptr ? *command : app, name) != nullptr)
      return arg.substr(0, arg.find('=')) + ": a long option takes two dashes: " + name;
    return arg.substr(0, arg.find('=')) + ": unknown option (simhost's options begin with --)";
  }
  return {};
}

// CLI11's texts for the common mistakes, said in simhost's own words.
std::string usageMessage(const CLI::ParseError& e, CLI::App& app) {
  const std::string what = e.what();
  const auto parsed = app.get_subcommands();
  CLI::App* command = parsed.empty() ? nullptr : parsed.front();
  const std::string where = command != nullptr ? command->get_name() + ": " : "";
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    const std::vector<std::string> extras = app.remaining(true);
    if (extras.empty()) return what;
    const std::string& first = extras.front();
    if (first.size() > 1 && first[0] == '-') return where + first + ": unknown option";
    if (command == nullptr) {
      std::string names;
      for (const CLI::App* c : app.get_subcommands({}))
        names += (names.empty() ? "" : ", ") + c->get_name();
      return "'" + first + "' is not a command; the commands are " + names;
    }
    return where + "unexpected argument '" + first +
           "': every value follows its option, as in --width 4";
  }
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
    const std::string suffix = " is required";
    if (what.size() > suffix.size() &&
        what.compare(what.size() - suffix.size(), suffix.size(), suffix) == 0) {
      const std::string name = what.substr(0, what.size() - suffix.size());
      const CLI::Option* option = command != nullptr ? longOption(*command, name) : nullptr;
      if (option != nullptr) return where + name + " is required: " + option->get_description();
    }
    return what;
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    // "--fl: At Most 1 required but received 2", "--fl: 1 required INT missing"
    const std::size_t colon = what.find(": ");
    if (colon == std::string::npos) return what;
    const std::string name = what.substr(0, colon);
    if (what.find("At Most 1 required but received ", colon) != std::string::npos)
      return where + name + " takes one value; it was given " + what.substr(what.rfind(' ') + 1) +
             " times";
    if (what.size() > 8 && what.compare(what.size() - 8, 8, " missing") == 0)
      return where + name + " needs a value";
  }
  return what;
}

}  // namespace

CommandLine::CommandLine()
    : app_(
          "simhost: runs the brennoquax inverse Park block (alpha = d cos(theta) - q sin(theta), "
          "beta = q cos(theta) + d sin(theta), theta in revolutions) as a simulation host does. "
          "Without a command it runs the demo.",
          "simhost") {
  // The help flag and the layout of --help, which the commands take over.
  app_.set_help_flag("-h,--help", "Print this help and exit");
  app_.formatter(std::make_shared<HelpFormat>());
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
  const std::string singleDash = singleDashMistake(app_, argc, argv);
  if (!singleDash.empty()) {
    const CLI::App* command = namedCommand(app_, argc, argv);
    printError(singleDash + "\n" + "run 'simhost" +
               (command != nullptr ? " " + command->get_name() : "") + " --help' for the options");
    return kExitUsage;
  }
  try {
    app_.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app_.exit(e);  // --help
    printError(usageMessage(e, app_) + "\n" + "run '" + commandName(app_) +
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

void addGnuplotOption(CLI::App& command, std::string& gnuplot, CLI::Option* plot) {
  command.add_option("--gnuplot", gnuplot, "The gnuplot program that draws the plot; needs --plot")
      ->type_name("PATH")
      ->default_str("$SIMHOST_GNUPLOT, else gnuplot on the PATH")
      ->needs(plot);
}

CLI::Validator oneOf(std::vector<std::string> names) {
  std::string listed;
  for (std::size_t i = 0; i < names.size(); ++i)
    listed += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return CLI::Validator(
      [names, listed](std::string& value) -> std::string {
        for (const std::string& name : names)
          if (value == name) return {};
        return "'" + value + "' is not " + listed;
      },
      "");
}

CLI::Validator fractionLengthCheck() {
  return wholeNumber(kMinInputFractionLength, kMaxInputFractionLength,
                     "is outside " + std::to_string(kMinInputFractionLength) + " to " +
                         std::to_string(kMaxInputFractionLength) +
                         ", the fraction lengths the block takes");
}

}  // namespace simhost
