/*
 * Hands tests one of two module records, chosen by entry kind; each is a function-local static, so
 * the reference stays valid until the program exits. The same kind also picks a parameterized
 * test's name suffix.
 */
#include "tests/gateway/module_under_test.h"

#include <cstdio>
#include <cstdlib>

#include "block/descriptor.h"
#include "gateway/corvane/entry_point.h"

const sim::LoadedModule& moduleUnderTest(EntryKind kind) {
  static const sim::LoadedModule linked{nullptr, &kivFunction, "", inverse_park_block::kBlockName};
  if (kind == EntryKind::linked) return linked;
  // Runs on the first request for the loaded kind, so linked tests never need the module file.
  static const sim::LoadedModule loaded = [] {
    sim::LoadedModule module;
    std::string error;
    if (!sim::loadModule(BQX_MODULE_PATH, module, error)) {
      std::fprintf(stderr, "cannot load %s: %s\n", BQX_MODULE_PATH, error.c_str());
      std::abort();
    }
    return module;
  }();
  return loaded;
}

std::string entryTestName(const ::testing::TestParamInfo<EntryKind>& param) {
  return param.param == EntryKind::linked ? "Linked" : "Loaded";
}
