// The table of the blocks simhost has a checker of, by the module's name: a
// block's checker is one row here.
#include <string>

#include "host/sim/module_loader.h"
#include "host/simhost/block_checker.h"
#include "host/simhost/errors.h"
#include "host/simhost/inverse_park_checker.h"
#include "host/simhost/session.h"

namespace simhost {
namespace {

struct CheckerRow {
  std::string_view moduleName;
  const BlockChecker& checker;
};

const CheckerRow kCheckers[] = {
    {kInverseParkModuleName, inverseParkChecker()},
};

}  // namespace

const BlockChecker* checkerOf(std::string_view moduleName) {
  for (const CheckerRow& row : kCheckers)
    if (row.moduleName == moduleName) return &row.checker;
  return nullptr;
}

const BlockChecker& requireChecker(const SessionOptions& session, std::string_view what) {
  const std::string path = sessionModulePath(session);
  const std::string name = sim::moduleNameFromPath(path);
  if (const BlockChecker* checker = checkerOf(name)) return *checker;
  // A module that cannot be loaded, or whose block refuses to start, says so first.
  sim::checkModuleInitializes(hostSessionOptions(session));
  throw UsageError(std::string(what) + ": simhost has no reference of the block '" + name + "' (" +
                   path + "); it runs its signals with `simhost run` alone");
}

}  // namespace simhost
