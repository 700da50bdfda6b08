// The table of paths and the choice of path for inverseParkLoop: automatic takes, per call, the
// fastest path this processor runs whose shortest width the call reaches (a signal too short to
// fill one vector runs one element at a time). Built without the fast paths (BQX_FAST_PATHS=0),
// the table holds the 32-bit paths alone.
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
#if BQX_USE_FAST_PATHS
    {InverseParkPath::wideScalar, "wideScalar", always, wideScalarLoop, 0},
    {InverseParkPath::wideSse2, "wideSse2", always, wideSse2Loop, 4},
    {InverseParkPath::wideAvx2, "wideAvx2", processorRunsAvx2, wideAvx2Loop, 8},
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

const InverseParkPathRow& automaticRow(std::int32_t count) noexcept {
  for (auto row = std::rbegin(kPaths); row != std::rend(kPaths); ++row) {
    if (count >= row->shortestWidth && row->available()) return *row;
  }
  return kPaths[0];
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

// The row that runs a call of `count` elements on `path`; an unavailable path runs portable.
const InverseParkPathRow& runningRow(InverseParkPath path, std::int32_t count) noexcept {
  if (path == InverseParkPath::automatic) return automaticRow(count);
  const InverseParkPathRow* row = rowOf(path);
  if (row != nullptr && row->available()) return *row;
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
  if (path == InverseParkPath::automatic) return true;
  const InverseParkPathRow* row = rowOf(path);
  return row != nullptr && row->available();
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
  runningRow(path, count).loop(d, q, theta, alpha, beta, count, fl);
}

void inverseParkLoopAutomatic(const std::int32_t* d, const std::int32_t* q,
                              const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                              std::int32_t count, std::int32_t fl) noexcept {
  if constexpr (automaticIsFixed()) {
    // A direct call: the program links this loop alone, not the table and its other loops.
    constexpr InverseParkLoopFunction loop = kPaths[std::size(kPaths) - 1].loop;
    loop(d, q, theta, alpha, beta, count, fl);
  } else {
    automaticRow(count).loop(d, q, theta, alpha, beta, count, fl);
  }
}

void inverseParkLoop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                     std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                     std::int32_t fl) noexcept {
  inverseParkLoopOn(selectedPath, d, q, theta, alpha, beta, count, fl);
}

}  // namespace bqx
