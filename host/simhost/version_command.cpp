// `simhost --version`: simhost's own version and that of the module it would
// load, read from the module's version marker without initializing it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/sim/file_names.h"
#include "host/sim/module_loader.h"
#include "host/simhost/commands.h"
#include "host/simhost/errors.h"

namespace simhost {
namespace {

// The module's path as the user can name it from here: relative to the
// current folder when the module lies below it, else as it is.
std::string shownPath(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  const fs::path p = sim::pathFromUtf8(path);
  if (ec || !p.is_absolute()) return path;
  const fs::path below = p.lexically_normal().lexically_relative(here);
  if (below.empty() || *below.begin() == "..") return path;
  return sim::utf8FromPath(below);
}

}  // namespace

int versionCommand(const SessionOptions& session) {
  std::printf("simhost %s\n", SIMHOST_VERSION);
  const std::string path = sessionModulePath(session);
  sim::LoadedModule module;
  std::string error;
  if (!sim::loadModule(path, module, error))
    throw HostError("cannot load the module " +
                    (session.modulePath.empty() ? path : session.modulePath) + ": " + error);
  std::printf("module %s, version %s\n", shownPath(path).c_str(),
              shownVersion(sim::moduleVersion(module)).c_str());
  sim::unloadModule(module);
  return 0;
}

}  // namespace simhost
