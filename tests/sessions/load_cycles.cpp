// The module loaded, initialized, driven and unloaded many times in one
// process, the way a host reloads a plug-in between model runs. Each cycle
// initializes a host instance and a stand-alone one, types and sizes the
// ports, runs output steps and checks them, then unloads the module and ends
// the host session. After a few cycles to settle, neither the process's live
// heap nor its resident size may grow with the cycles; LeakSanitizer (dev)
// checks at exit that nothing leaked.
//
// The heap figure is the allocator's own (ASan), the bytes held through the
// C library's allocation functions, counted by this executable (glibc), or
// the busy bytes of the process heaps (Windows); a build that cannot read it
// fails instead of comparing zeros.
//
//   load_cycles --module PATH [--cycles N]
#if defined(_WIN32)
#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>
#else
#include <unistd.h>
#endif
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "block/ports.h"
#include "gateway/host_record_access.h"
#include "host/fixedpoint/fixedpoint_host.h"
#include "host/kiv/kiv_host.h"
#include "host/sim/instance_builder.h"
#include "host/sim/module_loader.h"
#include "host/vy/vy_host.h"
#include "tests/sessions/allocation_counter.h"
#include "tests/support/reference64.h"

namespace {

[[noreturn]] void fail(int cycle, const std::string& what) {
  std::fprintf(stderr, "load_cycles: cycle %d: %s\n", cycle, what.c_str());
  std::exit(1);
}

std::size_t residentBytes() {
#if defined(_WIN32)
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
#else
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long size = 0;
  unsigned long resident = 0;
  const int read = std::fscanf(f, "%lu %lu", &size, &resident);
  std::fclose(f);
  return read == 2 ? resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
#endif
}

// One cycle: load, initialize, propagate, run, unload, end the session.
void cycle(const std::string& path, int n) {
  sim::LoadedModule module;
  std::string error;
  if (!sim::loadModule(path, module, error)) fail(n, "cannot load: " + error);
  {
    sim::InstanceOptions options;
    options.dataTypeAccess = fxpHostDataTypeAccess();
    fxpHostSetDataTypeOverride(n % 2 == 0 ? kFxpOverrideOff : kFxpOverrideDouble);
    sim::HostInstance host(options);
    BlockInstance* block = host.block();
    const sim::InitOutcome init = sim::initializeInstance(module, block);
    if (!init.call.completed) fail(n, "initialization: " + init.call.error);
    const sim::InitOutcome standAlone = sim::initializeStandAlone(module);
    if (!standAlone.call.completed) fail(n, "stand-alone initialization: " + standAlone.call.error);

    // Input 0 typed as signed 32-bit Q24 by propagation from a registered type.
    FixedPointProperties q24{};
    q24.packedWord =
        setField(kPropWordLength, setField(kPropIsSigned, setField(kPropClassCode, 0, 4), 1), 32);
    q24.fixedExponent = -24;
    q24.slopeAdjustment = 1.0;
    fxpHostDescribeType(200, &q24);
    sim::MethodArgs args;
    args.intArg = 200;
    if (!sim::methodCall(module, block, 113.0, args).completed) fail(n, "data type call");
    std::int32_t dims[1] = {8};
    const DimsInfo info{8, 1, dims};
    for (std::int32_t p = 0; p < kNumInputPorts; ++p) {
      args.callArg = p;
      args.dimsArg = &info;
      if (!sim::methodCall(module, block, 126.0, args).completed) fail(n, "dims call");
    }
    if (block->errorStatus != nullptr) fail(n, std::string("errorStatus: ") + block->errorStatus);

    std::int32_t* d = host.giveInputSignal(0, 8);
    std::int32_t* q = host.giveInputSignal(1, 8);
    std::int32_t* theta = host.giveInputSignal(2, 8);
    std::int32_t* alpha = host.giveOutputSignal(0, 8);
    std::int32_t* beta = host.giveOutputSignal(1, 8);
    for (std::int32_t step = 0; step < 4; ++step) {
      // Words that differ in every cycle and step, wrapping as words do.
      for (std::uint32_t i = 0; i < 8; ++i) {
        const auto c = static_cast<std::uint32_t>(n);
        const auto s = static_cast<std::uint32_t>(step);
        d[i] = static_cast<std::int32_t>((c + 1u) * 1000003u * (i + 1u) + s);
        q[i] = static_cast<std::int32_t>(0u - (c + 7u) * 999983u * (i + 3u) - s);
        theta[i] = static_cast<std::int32_t>((c * 8u + i) * 4194304u + s * 77u);
      }
      if (!sim::methodCall(module, block, 104.0, sim::MethodArgs{}).completed) fail(n, "outputs");
      for (std::int32_t i = 0; i < 8; ++i) {
        const reference64::AlphaBeta want = reference64::inversePark(d[i], q[i], theta[i], 24);
        if (alpha[i] != want.alpha || beta[i] != want.beta)
          fail(n, "outputs differ from reference");
      }
    }
    if (const std::string damage = host.guardDamage(); !damage.empty()) fail(n, damage);
  }
  sim::unloadModule(module);
  if (module.handle != nullptr) fail(n, "still loaded after unloading");
  vyFreeAll();
  if (vyLiveArrayCount() != 0 || vyLiveBlockCount() != 0) fail(n, "host memory left over");
  fxpHostReset();
  kivClearMessages();
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  int cycles = 200;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--module") == 0 && i + 1 < argc)
      path = argv[++i];
    else if (std::strcmp(argv[i], "--cycles") == 0 && i + 1 < argc)
      cycles = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: load_cycles --module PATH [--cycles N]\n");
      return 2;
    }
  }
  if (path.empty() || cycles < 20) {
    std::fprintf(stderr, "usage: load_cycles --module PATH [--cycles N >= 20]\n");
    return 2;
  }
  kivSetWarningEcho(0);
  if (std::string error; !allocations::selfTest(error)) {
    std::fprintf(stderr, "load_cycles: %s\n", error.c_str());
    return 1;
  }

  constexpr int kSettle = 10;
  long long heapAfterSettle = 0;
  std::size_t rssAfterSettle = 0;
  for (int n = 0; n < cycles; ++n) {
    cycle(path, n);
    if (n == kSettle - 1) {
      heapAfterSettle = allocations::liveBytes();
      rssAfterSettle = residentBytes();
    }
  }
  const long long heap = allocations::liveBytes();
  const std::size_t rss = residentBytes();
  std::printf(
      "load_cycles: %d cycles of load, initialize, propagate, 4 output steps, unload; "
      "live heap %lld -> %lld bytes, resident %zu -> %zu KiB after cycle %d -> %d\n",
      cycles, heapAfterSettle, heap, rssAfterSettle / 1024, rss / 1024, kSettle, cycles);
  // The heap must not grow at all; the resident size may move by a few pages
  // (allocator and loader bookkeeping), not by anything that scales with
  // cycles. Under ASan the runtime's own memory grows with every load, so
  // there the heap and LeakSanitizer speak alone.
  if (heap > heapAfterSettle) {
    std::fprintf(stderr, "load_cycles: the live heap grew by %lld bytes over %d cycles\n",
                 heap - heapAfterSettle, cycles - kSettle);
    return 1;
  }
  constexpr std::size_t kRssSlack = 512 * 1024;
  if (!allocations::sanitizerRuntime() && rss > rssAfterSettle + kRssSlack) {
    std::fprintf(stderr, "load_cycles: the resident size grew by %zu KiB over %d cycles\n",
                 (rss - rssAfterSettle) / 1024, cycles - kSettle);
    return 1;
  }
  return 0;
}
