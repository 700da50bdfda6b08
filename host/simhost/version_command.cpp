// `simhost --version`: simhost's own version and that of the module it would
// load, read from the module's version marker without initializing it.
#include <cstdio>
#include <string>

#include "host/sim/module_loader.h"
#include "host/simhost/commands.h"

namespace simhost {

int versionCommand(const SessionOptions& session, const char* simhostVersion) {
  std::printf("simhost %s\n", simhostVersion);
  const std::string path = sessionModulePath(session);
  sim::LoadedModule module;
  std::string error;
  if (!sim::loadModule(path, module, error))
    throw HostError("cannot load the module " +
                    (session.modulePath.empty() ? path : session.modulePath) + ": " + error);
  std::printf("module %s, version %s\n", path.c_str(), shownVersion(module.version).c_str());
  sim::unloadModule(module);
  return 0;
}

}  // namespace simhost
