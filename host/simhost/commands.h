// The commands of simhost. Each sets up its own options and its run on the
// command line, beside the code that runs it.
#pragma once

#include "host/simhost/command_line.h"

namespace simhost {

// The fraction length of the demo, and of bench and report's plot by default.
inline constexpr int kDemoFractionLength = 24;

// `demo`, which is also what simhost runs without a command.
void setupDemoCommand(CommandLine& commandLine);
// `run`: the user's signals through the block (run_command.h).
void setupRunCommand(CommandLine& commandLine);
// `report`: the block's accuracy at every fraction length.
void setupReportCommand(CommandLine& commandLine);
// `bench`: the block's time per element.
void setupBenchCommand(CommandLine& commandLine);

// `simhost --version`: simhost's version and that of the module it would load.
int versionCommand(const SessionOptions& session);

}  // namespace simhost
