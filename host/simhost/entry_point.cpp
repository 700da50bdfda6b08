// The process's entry: simhost's arguments as UTF-8 on every system. On
// Windows the wide entry point receives them as the system holds them
// (UTF-16), whatever the code page.
#include <string>
#include <vector>

#include "host/simhost/commands.h"

#if defined(_WIN32)
#include "host/sim/file_names.h"

extern "C" int wmain(int argc, wchar_t** wideArgv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(sim::utf8FromWide(wideArgv[i]));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return simhost::toolMain(argc, argv.data());
}
#else
int main(int argc, char** argv) {
  return simhost::toolMain(argc, argv);
}
#endif
