// The table of paths of inverseParkLoop and the calls that choose among them (the choice itself
// is PathChoice's, kernel/fastpath/path_table.h): automatic takes, per call, the fastest path this
// processor runs whose shortest width the call reaches (a signal too short to fill one vector runs
// one element at a time). Built without the fast paths (BQX_FAST_PATHS=0), the table holds the
// 32-bit paths alone.
#include <cstddef>
#include <cstdint>

#include "kernel/fastpath/fast_paths.h"
#include "kernel/fastpath/inverse_park_paths.h"
#include "kernel/fastpath/path_table.h"
#include "kernel/float_abi.h"
#include "kernel/inverse_park.h"

#ifndef BQX_FAST_PATHS
#define BQX_FAST_PATHS 1
#endif

// The widening multiplies are used only where they are known to be single exact instructions:
// x86 with SSE2, and the Cortex-M cores with smull. Elsewhere (a core without a 32x32->64
// multiply, say) a 64-bit product would become a library call, so such a build chooses among
// the 32-bit loops alone.
#define BQX_USE_FAST_PATHS (BQX_FAST_PATHS && BQX_WIDE_X86)
#define BQX_USE_ARM_PATH (BQX_FAST_PATHS && BQX_WIDE_ARM)

#if BQX_USE_ARM_PATH && BQX_WIDE_HELIUM
#include "kernel/fastpath/one_element_steps.h"
#endif

namespace bqx {

namespace {

#if BQX_USE_ARM_PATH && BQX_WIDE_HELIUM
// Helium's blocks from their shortest width on where no output starts above an input it overlaps,
// the smull loop otherwise: the table is fixed on a Cortex-M core and runs its last row for every
// call, so that row must give the one-element words for any width and overlap.
void wideHeliumWhereBlocksMatch(const std::int32_t* d, const std::int32_t* q,
                                const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                                std::int32_t count, std::int32_t fl) noexcept {
  one_element::arrayLoop(d, q, theta, alpha, beta, count, fl);
}
#endif

// A row every processor of the build runs: on a build whose rows are all of these (a Cortex-M
// core's), automatic is fixed when compiling and a firmware links one loop.
constexpr auto always = &alwaysAvailable;

// From the slowest to the fastest; each path once. A build has the Arm path or the x86 ones
// (the tests on the build machine may have both, and then prefer the x86 ones).
constexpr InverseParkPathRow kPaths[] = {
    {InverseParkPath::scalar, "scalar", always, inverseParkScalar, 0},
    {InverseParkPath::portable, "portable", always, inverseParkPortable, 0},
#if BQX_LANES_AVX2
    {InverseParkPath::avx2, "avx2", processorRunsAvx2, inverseParkAvx2, 0},
#endif
#if BQX_USE_ARM_PATH
    {InverseParkPath::wideArm, "wideArm", always, wideArmLoop, 0},
#endif
#if BQX_USE_ARM_PATH && BQX_WIDE_HELIUM
    {InverseParkPath::wideHelium, "wideHelium", always, wideHeliumWhereBlocksMatch,
     kHeliumShortestWidth},
#endif
#if BQX_USE_FAST_PATHS
    {InverseParkPath::wideScalar, "wideScalar", always, wideScalarLoop, 0},
    {InverseParkPath::wideSse2, "wideSse2", always, wideSse2Loop, 4},
    // One element at a time, yet faster than four SSE2 lanes at every width: where SSE4.1 runs
    // it replaces both wideScalar and wideSse2. Automatic takes the last available row of
    // shortest width 0 for every call too short for the vector rows after it, and for every
    // overlap a vector cannot take.
    {InverseParkPath::wideSse41, "wideSse41", processorRunsSse41, wideSse41Loop, 0},
    {InverseParkPath::wideAvx2, "wideAvx2", processorRunsAvx2, wideAvx2Loop, 8},
#endif
#if BQX_USE_FAST_PATHS && BQX_WIDE_AVX512
    // From 8 elements, where it is ahead of AVX2 with separate and with touching arrays
    // (scripts/bench --benchmark_filter=Crossover).
    {InverseParkPath::wideAvx512, "wideAvx512", processorRunsAvx512, wideAvx512Loop, 8},
#endif
};

using Choice = PathChoice<kPaths>;

#if defined(__ARM_ARCH_PROFILE) && __ARM_ARCH_PROFILE == 'M'
static_assert(Choice::isFixed(), "a Cortex-M build runs one loop, known when compiling");
#endif

// The path set by setInverseParkPath; automatic until then.
InverseParkPath selectedPath = InverseParkPath::automatic;

// Automatic resolved for one call: by width, then by how its outputs overlap its inputs.
const InverseParkPathRow& automaticRowForCall(const std::int32_t* d, const std::int32_t* q,
                                              const std::int32_t* theta, const std::int32_t* alpha,
                                              const std::int32_t* beta,
                                              std::int32_t count) noexcept {
  return Choice::automaticRowForCall(
      count, [=] { return blocksMatchElementOrder(d, q, theta, alpha, beta, count); });
}

// The row that runs a call of `count` elements on `path`; an unavailable path runs portable.
const InverseParkPathRow& runningRow(InverseParkPath path, const std::int32_t* d,
                                     const std::int32_t* q, const std::int32_t* theta,
                                     const std::int32_t* alpha, const std::int32_t* beta,
                                     std::int32_t count) noexcept {
  if (path == InverseParkPath::automatic) {
    return automaticRowForCall(d, q, theta, alpha, beta, count);
  }
  const InverseParkPathRow* row = Choice::availableRowOf(path);
  if (row != nullptr) return *row;
  return *Choice::rowOf(InverseParkPath::portable);
}

}  // namespace

std::span<const InverseParkPathRow> inverseParkPaths() noexcept {
  return kPaths;
}

bool inverseParkAutomaticIsFixed() noexcept {
  return Choice::isFixed();
}

const char* inverseParkPathName(InverseParkPath path) noexcept {
  if (path == InverseParkPath::automatic) return "automatic";
  const InverseParkPathRow* row = Choice::rowOf(path);
  return row != nullptr ? row->name : "?";
}

bool inverseParkPathAvailable(InverseParkPath path) noexcept {
  return path == InverseParkPath::automatic || Choice::availableRowOf(path) != nullptr;
}

bool setInverseParkPath(InverseParkPath path) noexcept {
  if (!inverseParkPathAvailable(path)) return false;
  selectedPath = path;
  return true;
}

InverseParkPath inverseParkPath() noexcept {
  return inverseParkPathFor(INT32_MAX);
}

InverseParkPath inverseParkPathFor(std::int32_t count) noexcept {
  return selectedPath == InverseParkPath::automatic ? Choice::automaticRow(count).path
                                                    : selectedPath;
}

void inverseParkLoopOn(InverseParkPath path, const std::int32_t* d, const std::int32_t* q,
                       const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                       std::int32_t count, std::int32_t fl) noexcept {
  runningRow(path, d, q, theta, alpha, beta, count).loop(d, q, theta, alpha, beta, count, fl);
}

void inverseParkLoopAutomatic(const std::int32_t* d, const std::int32_t* q,
                              const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                              std::int32_t count, std::int32_t fl) noexcept {
  if constexpr (Choice::isFixed()) {
    // A direct call: the program links this loop alone, not the table and its other loops.
    constexpr InverseParkLoopFunction loop = Choice::fixedLoop();
    loop(d, q, theta, alpha, beta, count, fl);
  } else {
    automaticRowForCall(d, q, theta, alpha, beta, count).loop(d, q, theta, alpha, beta, count, fl);
  }
}

InverseParkPath inverseParkPathForCall(const std::int32_t* d, const std::int32_t* q,
                                       const std::int32_t* theta, const std::int32_t* alpha,
                                       const std::int32_t* beta, std::int32_t count) noexcept {
  return runningRow(selectedPath, d, q, theta, alpha, beta, count).path;
}

namespace {

// The call of a path the caller chose, of a long signal, or the first call: apart, so that the
// short call's way through inverseParkLoop below stays a few instructions and a jump.
[[gnu::noinline]] void loopOnSelectedPath(const std::int32_t* d, const std::int32_t* q,
                                          const std::int32_t* theta, std::int32_t* alpha,
                                          std::int32_t* beta, std::int32_t count,
                                          std::int32_t fl) noexcept {
  if constexpr (!Choice::isFixed()) Choice::shortCalls();
  inverseParkLoopOn(selectedPath, d, q, theta, alpha, beta, count, fl);
}

}  // namespace

void inverseParkLoop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                     std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                     std::int32_t fl) noexcept {
  if constexpr (Choice::isFixed()) {
    if (selectedPath == InverseParkPath::automatic) {
      Choice::fixedLoop()(d, q, theta, alpha, beta, count, fl);
      return;
    }
  } else {
    // A short signal, the module's common case of one element per time step, goes straight to
    // the one-element loop: no search of the table. The width and the row come in one word.
    const ShortCallWord shortCalls = Choice::publishedShortCalls();
    if (count < shortCalls.vectorWidth() && selectedPath == InverseParkPath::automatic) {
      kPaths[shortCalls.oneElementRow()].loop(d, q, theta, alpha, beta, count, fl);
      return;
    }
  }
  loopOnSelectedPath(d, q, theta, alpha, beta, count, fl);
}

}  // namespace bqx
