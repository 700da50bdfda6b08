// simhost's command line: the options every command takes, the checks that
// several commands share, and the run of whichever command was named. Each
// command sets up its own options beside its code (commands.h); main only
// calls those setups and then run().
#pragma once

#include <charconv>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/simhost/session.h"

namespace simhost {

// A command's run once the command line is parsed: the process exit status.
// Problems with the user's input throw InputError, with the module HostError.
using CommandRun = std::function<int(const SessionOptions& session)>;

class CommandLine {
 public:
  CommandLine();

  // A command of simhost, with the options every command takes; `run` runs
  // it. The caller adds the command's own options to the result.
  CLI::App* addCommand(const std::string& name, const std::string& description, CommandRun run);
  // What simhost runs when no command is named.
  void setDefault(CommandRun run) { default_ = std::move(run); }

  // Parses the command line and runs its command. Returns the exit status:
  // kExitUsage for a command line simhost cannot take; a command's errors
  // are printed after "simhost: " with the warnings collected so far.
  int run(int argc, char** argv);

 private:
  CLI::App app_;
  SessionOptions session_;
  std::vector<std::pair<CLI::App*, CommandRun>> commands_;
  bool showVersion_ = false;
  CommandRun default_;
};

// A check of a whole number from lo to hi. The text is checked before CLI11
// converts it, so that every non-number is refused with the same words; a
// number outside is "N is outside lo to hi", or "N <outside>" when given.
template <typename T>
CLI::Validator wholeNumber(T lo, T hi, std::string outside = "") {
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

// The fraction lengths the block takes, as a check of an --fl option.
CLI::Validator fractionLengthCheck();

// --gnuplot PATH of a command that draws with `plot` (its --plot option).
void addGnuplotOption(CLI::App& command, std::string& gnuplot, CLI::Option* plot);

}  // namespace simhost
