// simhost: the stand-in host as a command-line tool. It loads the brennoquax
// module the way a host does and runs the block over a demo signal, over the
// user's signals, or over an accuracy sweep.
#include <csignal>

#include "host/simhost/command_line.h"
#include "host/simhost/commands.h"

int main(int argc, char** argv) {
#if !defined(_WIN32)
  // A closed pipe (simhost run | head, a failed gnuplot) becomes a write
  // error, EPIPE, which ends simhost quietly.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  simhost::CommandLine commandLine;
  simhost::setupDemoCommand(commandLine);
  simhost::setupRunCommand(commandLine);
  simhost::setupReportCommand(commandLine);
  simhost::setupBenchCommand(commandLine);
  return commandLine.run(argc, argv);
}
