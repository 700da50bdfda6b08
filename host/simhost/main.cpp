// simhost: the stand-in host as a command-line tool. It loads the brennoquax
// module the way a host does and runs the block over a demo signal, over the
// user's signals, or over an accuracy sweep. Its arguments are UTF-8 on every
// system: on Windows the wide entry point receives them as the system holds
// them (UTF-16), whatever the code page.
#include <string>
#include <vector>

#include "host/simhost/command_line.h"
#include "host/simhost/commands.h"
#include "host/simhost/standard_streams.h"

#if defined(_WIN32)
#include "host/sim/file_names.h"
#endif

namespace {

int simhostMain(int argc, char** argv) {
  simhost::prepareStandardStreams();
  simhost::CommandLine commandLine;
  simhost::setupDemoCommand(commandLine);
  simhost::setupRunCommand(commandLine);
  simhost::setupReportCommand(commandLine);
  simhost::setupBenchCommand(commandLine);
  return commandLine.run(argc, argv);
}

}  // namespace

#if defined(_WIN32)
extern "C" int wmain(int argc, wchar_t** wideArgv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(sim::utf8FromWide(wideArgv[i]));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return simhostMain(argc, argv.data());
}
#else
int main(int argc, char** argv) {
  return simhostMain(argc, argv);
}
#endif
