// The allocation counter sees what a loaded module allocates: a module that
// allocates on request (allocating_module.cpp) is loaded the way the block
// is, and each request must show in the count or in the heap figure, while a
// request that allocates nothing counts zero. Without this, the zeros of the
// session checker and of load_cycles could come from a counter that sees
// nothing, as it once did on Windows.
//
//   allocation_counter_test --module PATH
#include <cstdio>
#include <cstring>
#include <string>

#include "host/sim/module_loader.h"
#include "tests/sessions/allocation_counter.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--module") != 0) {
    std::fprintf(stderr, "usage: allocation_counter_test --module PATH\n");
    return 2;
  }
  sim::LoadedModule module;
  std::string error;
  if (!sim::loadModule(argv[2], module, error)) {
    std::fprintf(stderr, "allocation_counter_test: cannot load %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  if (!allocations::watchModule(module.handle, error) || !allocations::selfTest(error)) {
    std::fprintf(stderr, "allocation_counter_test: %s\n", error.c_str());
    return 1;
  }
  const auto counted = [&](std::int32_t request) {
    allocations::start();
    module.kivFunction(request, nullptr, 0, nullptr);
    return allocations::stop();
  };
  int failures = 0;
  const auto expect = [&](bool ok, const std::string& what) {
    std::printf("%s  %s\n", ok ? "ok  " : "FAIL", what.c_str());
    failures += ok ? 0 : 1;
  };
  struct Case {
    std::int32_t request;
    const char* what;
    bool allocates;
  };
  static constexpr Case kCases[] = {
      {-1, "malloc and free in the module", true},
      {-2, "new and delete in the module", true},
      {-5, "a call that allocates nothing", false},
  };
  for (const Case& c : kCases) {
    const std::size_t n = counted(c.request);
    expect(c.allocates ? n > 0 : n == 0,
           std::string(c.what) + ": " + std::to_string(n) + " allocations counted");
  }
  const long long before = allocations::liveBytes();
  counted(-3);
  const long long held = allocations::liveBytes();
  counted(-4);
  const long long after = allocations::liveBytes();
  expect(held - before >= 256 * 1024 && held - after >= 256 * 1024,
         "256 KiB the module keeps, then frees: heap " + std::to_string(before) + " -> " +
             std::to_string(held) + " -> " + std::to_string(after) + " bytes");
  sim::unloadModule(module);
  return failures == 0 ? 0 : 1;
}
