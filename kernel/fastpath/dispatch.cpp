// The table of paths and the choice of path for inverseParkLoop: automatic takes, per call, the
// fastest path this processor runs whose shortest width the call reaches (a signal too short to
// fill one vector runs one element at a time). Built without the fast paths (BQX_FAST_PATHS=0),
// the table holds the 32-bit paths alone.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kernel/fastpath/fast_paths.h"
#include "kernel/fastpath/inverse_park_paths.h"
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

namespace bqx {

namespace {

bool always() noexcept {
  return true;
}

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
    {InverseParkPath::wideHelium, "wideHelium", always, wideHeliumLoop, kHeliumShortestWidth},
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
    // From 9 elements, measured with the benchmarks' BM_Crossover on a core with full-width
    // AVX-512: a masked block of 16 lanes costs what 6 single elements do (slower than the
    // one-element row at 5 and 6 elements) and what one AVX2 block does at 8 (level or up to a
    // few percent slower), and is ahead from 9 on but at 17 (a full block and a masked block of
    // one), where it is level with two AVX2 blocks and one element. At 7 it would be faster than
    // the one-element row, but one shortest width cannot give it 7 without also giving it 8.
    {InverseParkPath::wideAvx512, "wideAvx512", processorRunsAvx512, wideAvx512Loop, 9},
#endif
};

// The path set by setInverseParkPath; automatic until then.
InverseParkPath selectedPath = InverseParkPath::automatic;

const InverseParkPathRow* rowOf(InverseParkPath path) noexcept {
  for (const InverseParkPathRow& row : kPaths) {
    if (row.path == path) return &row;
  }
  return nullptr;
}

// Whether every row is always available and has no shortest width (a build for a core whose
// paths are all fixed when compiling, such as a Cortex-M): automatic then takes the last row for
// every call, and that is known when compiling.
constexpr bool automaticIsFixed() noexcept {
  for (const InverseParkPathRow& row : kPaths) {
    if (row.available != always || row.shortestWidth != 0) return false;
  }
  return true;
}

// The rows this processor runs: what the processor and the system support does not change while
// the program runs, so it is found once and the choice per call costs a few comparisons, not a
// call of every row's availability. Bit i stands for kPaths[i]; kFound marks the set as found.
constexpr std::size_t kRowCount = sizeof(kPaths) / sizeof(kPaths[0]);
constexpr std::uint32_t kFound = 1u << 31;
static_assert(kRowCount < 31, "one bit a row");

// Every row: the set of a build whose rows are all fixed when compiling (unused elsewhere).
[[maybe_unused]] constexpr std::uint32_t allRows() noexcept {
  std::uint32_t rows = kFound;
  for (std::size_t i = 0; i < kRowCount; ++i) rows |= 1u << i;
  return rows;
}

// Several threads may make their first calls at once (one block instance each, or the C API).
// Each that finds the set empty finds it itself and stores it whole in one atomic word: they all
// store the same word, and no thread ever sees a part of it. (The kernel is built without
// thread-safe statics, so a function-local static would not do.)
std::atomic<std::uint32_t> foundRows{0};

std::uint32_t availableRows() noexcept {
  if constexpr (automaticIsFixed()) {
    // Known when compiling: no initialization and no atomics on a core without an operating
    // system.
    return allRows();
  } else {
    std::uint32_t rows = foundRows.load(std::memory_order_relaxed);
    if (rows == 0) {
      rows = kFound;
      for (std::size_t i = 0; i < kRowCount; ++i) {
        if (kPaths[i].available()) rows |= 1u << i;
      }
      foundRows.store(rows, std::memory_order_relaxed);
    }
    return rows;
  }
}

const InverseParkPathRow* availableRowOf(InverseParkPath path) noexcept {
  const std::uint32_t rows = availableRows();
  for (std::size_t i = 0; i < kRowCount; ++i) {
    if ((rows & (1u << i)) != 0 && kPaths[i].path == path) return &kPaths[i];
  }
  return nullptr;
}

const InverseParkPathRow& automaticRow(std::int32_t count) noexcept {
  const std::uint32_t rows = availableRows();
  for (std::size_t i = kRowCount; i-- > 0;) {
    if ((rows & (1u << i)) != 0 && count >= kPaths[i].shortestWidth) return kPaths[i];
  }
  return kPaths[0];
}

// The fastest row that runs one element at a time (shortest width 0): what a call takes whose
// outputs begin above an input they overlap, where a block of lanes would read inputs that an
// earlier element of the same call has already overwritten.
const InverseParkPathRow& oneElementRow() noexcept {
  return automaticRow(0);
}

// How automatic runs a short call: below `vectorWidth` (the shortest width of the available rows
// after the one-element row in the table) it takes `oneElement`. Found on the first call of
// inverseParkLoop; until then vectorWidth 0 sends every call the long way, which finds it.
// Threads may run the loop at once: both are atomic words, and the loop is stored before the width
// is published, so a thread that sees the width also sees the loop (on x86 these loads and stores
// are plain moves).
struct ShortCalls {
  std::int32_t vectorWidth;
  InverseParkLoopFunction oneElement;
};

std::atomic<std::int32_t> shortVectorWidth{0};
std::atomic<InverseParkLoopFunction> shortOneElement{nullptr};

ShortCalls findShortCalls() noexcept {
  const std::uint32_t rows = availableRows();
  const InverseParkPathRow* one = &oneElementRow();
  std::int32_t vectorWidth = INT32_MAX;
  for (std::size_t i = 0; i < kRowCount; ++i) {
    const std::int32_t width = kPaths[i].shortestWidth;
    if ((rows & (1u << i)) != 0 && &kPaths[i] > one && width < vectorWidth) vectorWidth = width;
  }
  return ShortCalls{vectorWidth, one->loop};
}

// Automatic resolved for one call: by width, then by how its outputs overlap its inputs.
const InverseParkPathRow& automaticRowForCall(const std::int32_t* d, const std::int32_t* q,
                                              const std::int32_t* theta, const std::int32_t* alpha,
                                              const std::int32_t* beta,
                                              std::int32_t count) noexcept {
  const InverseParkPathRow& row = automaticRow(count);
  if (row.shortestWidth == 0 || blocksMatchElementOrder(d, q, theta, alpha, beta, count)) {
    return row;
  }
  return oneElementRow();
}

// The row that runs a call of `count` elements on `path`; an unavailable path runs portable.
const InverseParkPathRow& runningRow(InverseParkPath path, const std::int32_t* d,
                                     const std::int32_t* q, const std::int32_t* theta,
                                     const std::int32_t* alpha, const std::int32_t* beta,
                                     std::int32_t count) noexcept {
  if (path == InverseParkPath::automatic) {
    return automaticRowForCall(d, q, theta, alpha, beta, count);
  }
  const InverseParkPathRow* row = availableRowOf(path);
  if (row != nullptr) return *row;
  return *rowOf(InverseParkPath::portable);
}

}  // namespace

std::span<const InverseParkPathRow> inverseParkPaths() noexcept {
  return kPaths;
}

const char* inverseParkPathName(InverseParkPath path) noexcept {
  if (path == InverseParkPath::automatic) return "automatic";
  const InverseParkPathRow* row = rowOf(path);
  return row != nullptr ? row->name : "?";
}

bool inverseParkPathAvailable(InverseParkPath path) noexcept {
  return path == InverseParkPath::automatic || availableRowOf(path) != nullptr;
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
  return selectedPath == InverseParkPath::automatic ? automaticRow(count).path : selectedPath;
}

void inverseParkLoopOn(InverseParkPath path, const std::int32_t* d, const std::int32_t* q,
                       const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                       std::int32_t count, std::int32_t fl) noexcept {
  runningRow(path, d, q, theta, alpha, beta, count).loop(d, q, theta, alpha, beta, count, fl);
}

void inverseParkLoopAutomatic(const std::int32_t* d, const std::int32_t* q,
                              const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                              std::int32_t count, std::int32_t fl) noexcept {
  if constexpr (automaticIsFixed()) {
    // A direct call: the program links this loop alone, not the table and its other loops.
    constexpr InverseParkLoopFunction loop = kPaths[std::size(kPaths) - 1].loop;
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
  if (shortVectorWidth.load(std::memory_order_relaxed) == 0) {
    const ShortCalls found = findShortCalls();
    shortOneElement.store(found.oneElement, std::memory_order_relaxed);
    shortVectorWidth.store(found.vectorWidth, std::memory_order_release);
  }
  inverseParkLoopOn(selectedPath, d, q, theta, alpha, beta, count, fl);
}

}  // namespace

void inverseParkLoop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                     std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                     std::int32_t fl) noexcept {
  // A short signal, the module's common case of one element per time step, goes straight to the
  // one-element loop: no search of the table.
  if (count < shortVectorWidth.load(std::memory_order_acquire) &&
      selectedPath == InverseParkPath::automatic) {
    shortOneElement.load(std::memory_order_relaxed)(d, q, theta, alpha, beta, count, fl);
    return;
  }
  loopOnSelectedPath(d, q, theta, alpha, beta, count, fl);
}

}  // namespace bqx
