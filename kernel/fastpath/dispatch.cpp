// The choice of path for inverseParkLoop: once, by what the processor runs, the fastest vector
// loop; per call, by the width, whether a signal is too short to fill one vector (it then runs
// one element at a time). Built without the fast paths (BQX_FAST_PATHS=0), the choice is among
// the 32-bit paths alone.
#include "kernel/fastpath/fast_paths.h"
#include "kernel/inverse_park.h"
#include "kernel/inverse_park_reference.h"

#ifndef BQX_FAST_PATHS
#define BQX_FAST_PATHS 1
#endif

// The widening multiplies are used only where they are known to be single exact instructions,
// x86 with SSE2. Elsewhere (a 32-bit target without a 32x32->64 multiply, say) a 64-bit product
// would become a library call, so such a build chooses among the 32-bit loops alone.
#define BQX_USE_FAST_PATHS (BQX_FAST_PATHS && BQX_WIDE_X86)

namespace {

// The path set by setInverseParkPath; automatic until then.
InverseParkPath selectedPath = InverseParkPath::automatic;

#if BQX_USE_FAST_PATHS
bool fastPathAvailable(InverseParkPath path) noexcept {
  switch (path) {
    case InverseParkPath::wideScalar:
    case InverseParkPath::wideSse2:
      return true;
    case InverseParkPath::wideAvx2:
      return processorRunsAvx2();
#if BQX_WIDE_AVX512
    case InverseParkPath::wideAvx512:
      return processorRunsAvx512();
#endif
    default:
      return false;
  }
}

// The vector loop for long signals and the width below which one element at a time is faster
// (a vector's worth of lanes: a part-filled block would run one element at a time anyway).
struct VectorChoice {
  InverseParkPath path;
  std::int32_t minimumWidth;
};

VectorChoice vectorChoice() noexcept {
  static const VectorChoice choice = processorRunsAvx2()
                                         ? VectorChoice{InverseParkPath::wideAvx2, 8}
                                         : VectorChoice{InverseParkPath::wideSse2, 4};
  return choice;
}

InverseParkPath automaticPath(std::int32_t count) noexcept {
  const VectorChoice choice = vectorChoice();
  return count < choice.minimumWidth ? InverseParkPath::wideScalar : choice.path;
}
#else
bool fastPathAvailable(InverseParkPath) noexcept {
  return false;
}

InverseParkPath automaticPath(std::int32_t) noexcept {
  return referencePathAvailable(InverseParkPath::avx2) ? InverseParkPath::avx2
                                                       : InverseParkPath::portable;
}
#endif

}  // namespace

bool inverseParkPathAvailable(InverseParkPath path) noexcept {
  return path == InverseParkPath::automatic || referencePathAvailable(path) ||
         fastPathAvailable(path);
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
  return selectedPath == InverseParkPath::automatic ? automaticPath(count) : selectedPath;
}

void inverseParkLoopOn(InverseParkPath path, const std::int32_t* d, const std::int32_t* q,
                       const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                       std::int32_t count, std::int32_t fl) noexcept {
  if (path == InverseParkPath::automatic) path = automaticPath(count);
#if BQX_USE_FAST_PATHS
  switch (path) {
    case InverseParkPath::wideScalar:
      wideScalarLoop(d, q, theta, alpha, beta, count, fl);
      return;
    case InverseParkPath::wideSse2:
      wideSse2Loop(d, q, theta, alpha, beta, count, fl);
      return;
    case InverseParkPath::wideAvx2:
      if (processorRunsAvx2()) {
        wideAvx2Loop(d, q, theta, alpha, beta, count, fl);
        return;
      }
      break;
#if BQX_WIDE_AVX512
    case InverseParkPath::wideAvx512:
      if (processorRunsAvx512()) {
        wideAvx512Loop(d, q, theta, alpha, beta, count, fl);
        return;
      }
      break;
#endif
    default:
      break;
  }
#endif
  referenceLoopOn(path, d, q, theta, alpha, beta, count, fl);
}

void inverseParkLoop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                     std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                     std::int32_t fl) noexcept {
  inverseParkLoopOn(selectedPath, d, q, theta, alpha, beta, count, fl);
}
