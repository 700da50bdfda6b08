// Elements per second of the block's output computation against what a user would otherwise
// run, every figure on the same random words at fraction length 24:
// - the output method on an instance prepared by the stand-in host, with the path the dispatch
//   chooses (its name in the label), with the SSE2 fast path forced (what the 32-bit DLL runs on
//   a processor without AVX2) and with the one-element-at-a-time 32-bit path forced;
// - the same inverse Park in double and in single precision with std::sin and std::cos (the
//   peers of the ratios), and the kernel's arithmetic written with native 64-bit products
//   (information: how a 64-bit machine's plain rendering compares);
// - the loop on plain arrays, dispatched and as the 32-bit reference loop, and each fast path
//   forced at the widths that decide the choice between them, out to a signal that does not fit
//   the caches;
// - one time step of one element through the layers: the method call through kivFunction (flag
//   104) and the host's read of its flag, the outputsMethod slot, and the slot's parts (the
//   fraction-length query, one call of the host's property service, the dispatched loop, the
//   one-element loop called directly); and the method call against the slot call in pairs, the
//   ratio the target uses.
// W = 4096 runs the same angles through every iteration, so libm's branches are learned; at
// W = 65536 they are not, which is the figure the targets use.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "block/descriptor.h"
#include "block/outputs_method.h"
#include "fixpt/type_queries.h"
#include "gateway/corvane/entry_point.h"
#include "gateway/host_api.h"
#include "host/fixedpoint/fixedpoint_host.h"
#include "host/kiv/kiv_host.h"
#include "host/session/block_session.h"
#include "host/sim/instance_builder.h"
#include "host/sim/module_loader.h"
#include "host/simhost/reference.h"
#include "host/vy/vy_host.h"
#include "kernel/fastpath/inverse_park_paths.h"
#include "kernel/inverse_park.h"
#include "tests/support/reference64.h"

using namespace bqx;
using namespace inverse_park_block;

namespace {

constexpr std::int32_t kFractionLength = 24;
constexpr double kQ24 = 16777216.0;  // 2^24

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "outputs benchmark: %s\n", what);
  std::abort();
}

// Random words over the whole range (angles of up to 128 turns either way at Q24).
std::vector<std::int32_t> randomWords(std::int32_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::int32_t> words(static_cast<std::size_t>(count));
  for (std::int32_t& w : words) w = static_cast<std::int32_t>(random());
  return words;
}

// The inputs of every benchmark of one width: the same words, and their values as the
// floating-point blocks would hold them.
struct Signals {
  explicit Signals(std::int32_t width)
      : d(randomWords(width, 1)), q(randomWords(width, 2)), theta(randomWords(width, 3)) {}
  template <typename Real>
  static std::vector<Real> values(const std::vector<std::int32_t>& words) {
    std::vector<Real> v(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) v[i] = static_cast<Real>(words[i] / kQ24);
    return v;
  }
  std::vector<std::int32_t> d, q, theta;
};

// A block instance as the host leaves it before its first time step: the host library's
// session of the module linked into this program, every port a Q24 signed 32-bit type and
// `width` elements wide, the signals filled.
class PreparedBlock {
 public:
  explicit PreparedBlock(std::int32_t width) : session_(options(), signals(width)) {
    const Signals words(width);
    const std::vector<std::int32_t>* inputs[3] = {&words.d, &words.q, &words.theta};
    for (std::int32_t p = 0; p < 3; ++p)
      std::copy(inputs[p]->begin(), inputs[p]->end(), session_.inputSignal(p));
    sim::setMethodArgs(block(), {.callArg = 0});
    flag104_ = vyCreateDoubleScalar(104.0);
  }
  ~PreparedBlock() {
    try {
      session_.checkGuards();
    } catch (const sim::HostError&) {
      fail("guard words damaged");
    }
  }
  PreparedBlock(const PreparedBlock&) = delete;
  PreparedBlock& operator=(const PreparedBlock&) = delete;

  BlockInstance* block() { return session_.instance(); }
  const std::int32_t* alpha() const { return session_.outputSignal(0); }
  const std::int32_t* input(std::int32_t port) { return session_.inputSignal(port); }

  // The host's answer to the module's read of the flag: the first element of prhs[3].
  double flag() const { return vyGetPr(flag104_)[0]; }

  // kivFunction(-1, [null, instance], 4, [null, null, null, 104]): a method call of the
  // outputs, as the host makes it; nothing here ends it early.
  void methodCall104() {
    vyArray* plhs[2] = {nullptr, reinterpret_cast<vyArray*>(block())};
    const vyArray* prhs[4] = {nullptr, nullptr, nullptr, flag104_};
    kivFunction(-1, plhs, 4, prhs);
  }

 private:
  static sim::SessionOptions options() {
    fxpHostReset();
    sim::SessionOptions o;
    o.linkedEntry = &kivFunction;
    o.linkedName = kBlockName;
    return o;
  }
  static std::function<sim::PortSignals(const sim::DeclaredPorts&)> signals(std::int32_t width) {
    return [width](const sim::DeclaredPorts& ports) {
      return sim::PortSignals::alike(ports, {kFractionLength, width});
    };
  }

  sim::BlockSession session_;
  const vyArray* flag104_ = nullptr;
};

void setElements(benchmark::State& state, std::int64_t width) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * width);
}

void runOutputs(benchmark::State& state, InverseParkPath path) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  if (!setInverseParkPath(path)) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  {
    PreparedBlock block(width);
    for (auto _ : state) {
      mdlComputeOutputs(block.block(), 0);
      benchmark::DoNotOptimize(block.alpha());
      benchmark::ClobberMemory();
    }
  }
  vyFreeAll();
  state.SetLabel(inverseParkPathName(inverseParkPathFor(width)));
  setInverseParkPath(InverseParkPath::automatic);
  setElements(state, width);
}

void BM_OutputsKernel(benchmark::State& state) {
  runOutputs(state, InverseParkPath::automatic);
}
void BM_OutputsSse2(benchmark::State& state) {
  runOutputs(state, inverseParkPathAvailable(InverseParkPath::wideSse2)
                        ? InverseParkPath::wideSse2
                        : InverseParkPath::portable);
}
void BM_OutputsScalar(benchmark::State& state) {
  runOutputs(state, InverseParkPath::scalar);
}

// The loop on plain arrays, as the output method calls it, on `path` (automatic: the dispatch).
void runLoopOn(benchmark::State& state, InverseParkPath path) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  if (!inverseParkPathAvailable(path)) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  const Signals s(width);
  std::vector<std::int32_t> alpha(s.d.size()), beta(s.d.size());
  for (auto _ : state) {
    inverseParkLoopOn(path, s.d.data(), s.q.data(), s.theta.data(), alpha.data(), beta.data(),
                      width, kFractionLength);
    benchmark::DoNotOptimize(alpha.data());
    benchmark::DoNotOptimize(beta.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(
      inverseParkPathName(path == InverseParkPath::automatic ? inverseParkPathFor(width) : path));
  setElements(state, width);
}

// The dispatched loop through the entry the output method calls.
void BM_LoopKernel(benchmark::State& state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const Signals s(width);
  std::vector<std::int32_t> alpha(s.d.size()), beta(s.d.size());
  for (auto _ : state) {
    inverseParkLoop(s.d.data(), s.q.data(), s.theta.data(), alpha.data(), beta.data(), width,
                    kFractionLength);
    benchmark::DoNotOptimize(alpha.data());
    benchmark::DoNotOptimize(beta.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(inverseParkPathName(inverseParkPathFor(width)));
  setElements(state, width);
}
void BM_LoopReference32(benchmark::State& state) {
  runLoopOn(state, InverseParkPath::scalar);
}
void BM_LoopPath(benchmark::State& state, InverseParkPath path) {
  runLoopOn(state, path);
}
void BM_Crossover(benchmark::State& state, InverseParkPath path) {
  runLoopOn(state, path);
}

template <typename Real>
void runReference(benchmark::State& state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const Signals signals(width);
  const std::vector<Real> d = Signals::values<Real>(signals.d);
  const std::vector<Real> q = Signals::values<Real>(signals.q);
  const std::vector<Real> theta = Signals::values<Real>(signals.theta);
  std::vector<Real> alpha(d.size()), beta(d.size());
  for (auto _ : state) {
    simhost::inverseParkValues(d.data(), q.data(), theta.data(), alpha.data(), beta.data(),
                               d.size());
    benchmark::DoNotOptimize(alpha.data());
    benchmark::DoNotOptimize(beta.data());
    benchmark::ClobberMemory();
  }
  setElements(state, width);
}

void BM_ReferenceDouble(benchmark::State& state) {
  runReference<double>(state);
}
void BM_ReferenceFloat(benchmark::State& state) {
  runReference<float>(state);
}

void BM_Reference64(benchmark::State& state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const Signals s(width);
  std::vector<std::int32_t> alpha(s.d.size()), beta(s.d.size());
  for (auto _ : state) {
    reference64::inversePark(s.d.data(), s.q.data(), s.theta.data(), alpha.data(), beta.data(),
                             width, kFractionLength);
    benchmark::DoNotOptimize(alpha.data());
    benchmark::DoNotOptimize(beta.data());
    benchmark::ClobberMemory();
  }
  setElements(state, width);
}

// ---- one time step of one element, layer by layer ----------------------------------------

void BM_MethodCall104(benchmark::State& state) {
  {
    PreparedBlock block(1);
    for (auto _ : state) {
      block.methodCall104();
      benchmark::DoNotOptimize(block.alpha());
      benchmark::ClobberMemory();
    }
  }
  vyFreeAll();
  setElements(state, 1);
}

void BM_SlotCall(benchmark::State& state) {
  {
    PreparedBlock block(1);
    BlockInstance* b = block.block();
    for (auto _ : state) {
      b->outputsMethod(b, 0);
      benchmark::DoNotOptimize(block.alpha());
      benchmark::ClobberMemory();
    }
  }
  vyFreeAll();
  setElements(state, 1);
}

// The target's ratio, time of a method call over time of a slot call, from pairs of batches run
// one right after the other on one instance. On a shared machine a core's speed can change by
// half for stretches of seconds; two benchmarks each see a different mix of fast and slow
// repetitions, and the median of such a mix jumps from one speed to the other, so the ratio of
// BM_MethodCall104's and BM_SlotCall's medians moved by up to 30 % between runs. Each pair here
// runs at one speed. Per iteration a batch of each, the order alternating; the counter
// method_over_slot is the median of the iterations' ratios.
void BM_MethodCallOverSlotCall(benchmark::State& state) {
  constexpr int kBatch = 256;
  std::vector<double> ratios;
  {
    PreparedBlock block(1);
    BlockInstance* b = block.block();
    const auto methodCalls = [&] {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kBatch; ++i) {
        block.methodCall104();
        benchmark::DoNotOptimize(block.alpha());
        benchmark::ClobberMemory();
      }
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const auto slotCalls = [&] {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kBatch; ++i) {
        b->outputsMethod(b, 0);
        benchmark::DoNotOptimize(block.alpha());
        benchmark::ClobberMemory();
      }
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    bool methodFirst = true;
    for (auto _ : state) {
      double method = 0.0;
      double slot = 0.0;
      if (methodFirst) {
        method = methodCalls();
        slot = slotCalls();
      } else {
        slot = slotCalls();
        method = methodCalls();
      }
      methodFirst = !methodFirst;
      ratios.push_back(method / slot);
    }
  }
  vyFreeAll();
  if (ratios.empty()) return;
  const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
  std::nth_element(ratios.begin(), middle, ratios.end());
  state.counters["method_over_slot"] = *middle;
  setElements(state, 2 * kBatch);
}

// What a method call asks the host before it reaches the block: the flag's value.
void BM_LayerFlagRead(benchmark::State& state) {
  {
    PreparedBlock block(1);
    for (auto _ : state) benchmark::DoNotOptimize(block.flag());
  }
  vyFreeAll();
  setElements(state, 1);
}

// What the output method asks the host every step: the fraction length of alpha's type.
void BM_LayerFractionLengthQuery(benchmark::State& state) {
  {
    PreparedBlock block(1);
    for (auto _ : state) {
      benchmark::DoNotOptimize(dspOutputPortFractionLength(block.block(), 0));
    }
  }
  vyFreeAll();
  setElements(state, 1);
}

// One call of the host's property service, of which the query makes two.
void BM_LayerPropertyService(benchmark::State& state) {
  {
    PreparedBlock block(1);
    BlockInstance* b = block.block();
    const DataTypeAccess* access = b->hostContext->dataTypeAccess;
    const std::int32_t id = b->outputPorts[0].dataTypeId;
    for (auto _ : state) {
      benchmark::DoNotOptimize(access->getDataTypeProperties(access->context, b->path, id,
                                                             kFixedPointPropertiesSelector));
    }
  }
  vyFreeAll();
  setElements(state, 1);
}

// The one-element loop that the dispatch takes for one element, called directly through its
// row of the table of paths: the module's arithmetic without the choice of path.
void BM_LayerElement(benchmark::State& state) {
  const InverseParkPath path = inverseParkPathFor(1);
  InverseParkLoopFunction loop = nullptr;
  for (const InverseParkPathRow& row : inverseParkPaths()) {
    if (row.path == path) loop = row.loop;
  }
  if (loop == nullptr) {
    state.SkipWithError("no row for the one-element path");
    return;
  }
  const Signals s(1);
  std::int32_t alpha[1], beta[1];
  std::int32_t fl = kFractionLength;
  benchmark::DoNotOptimize(fl);
  for (auto _ : state) {
    loop(s.d.data(), s.q.data(), s.theta.data(), alpha, beta, 1, fl);
    benchmark::DoNotOptimize(alpha);
    benchmark::ClobberMemory();
  }
  state.SetLabel(inverseParkPathName(path));
  setElements(state, 1);
}

// Widths: one element, a few vectors, the width whose angles the branch predictor learns, one
// whose it does not, and (loops only) one that comes from memory, not the caches.
constexpr std::int64_t kMemoryWidth = std::int64_t{1} << 22;

void widths(benchmark::internal::Benchmark* b) {
  for (std::int64_t w : {1, 64, 4096, 65536}) b->Arg(w);
}
void shortWidths(benchmark::internal::Benchmark* b) {
  for (std::int64_t w : {1, 2, 3, 4, 5, 6, 7, 8, 16, 64, 4096, 65536}) b->Arg(w);
}
void pathWidths(benchmark::internal::Benchmark* b) {
  for (std::int64_t w : {4, 8, 12, 16, 24, 32, 48, 64, 128, 1024, 4096, 65536}) b->Arg(w);
  b->Arg(kMemoryWidth);
}
// Every width up to four AVX-512 blocks and a few longer ones, for the choice of path by width
// (scripts/bench --benchmark_filter=Crossover).
void crossoverWidths(benchmark::internal::Benchmark* b) {
  for (std::int64_t w = 1; w <= 64; ++w) b->Arg(w);
  for (std::int64_t w : {72, 80, 96, 127, 128, 129, 256, 1024}) b->Arg(w);
}

BENCHMARK(BM_OutputsKernel)->Apply(widths);
BENCHMARK(BM_OutputsSse2)->Arg(4096)->Arg(65536);
BENCHMARK(BM_OutputsScalar)->Arg(4096);
BENCHMARK(BM_ReferenceDouble)->Apply(widths);
BENCHMARK(BM_ReferenceFloat)->Apply(widths);
BENCHMARK(BM_Reference64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_LoopKernel)->Apply(shortWidths);
BENCHMARK(BM_LoopReference32)->Arg(1)->Arg(4096);
BENCHMARK_CAPTURE(BM_LoopPath, wideScalar, InverseParkPath::wideScalar)->Apply(pathWidths);
BENCHMARK_CAPTURE(BM_LoopPath, wideSse2, InverseParkPath::wideSse2)->Apply(pathWidths);
BENCHMARK_CAPTURE(BM_LoopPath, wideSse41, InverseParkPath::wideSse41)->Apply(pathWidths);
BENCHMARK_CAPTURE(BM_LoopPath, wideAvx2, InverseParkPath::wideAvx2)->Apply(pathWidths);
BENCHMARK_CAPTURE(BM_LoopPath, wideAvx512, InverseParkPath::wideAvx512)->Apply(pathWidths);
BENCHMARK_CAPTURE(BM_Crossover, wideScalar, InverseParkPath::wideScalar)->Apply(crossoverWidths);
BENCHMARK_CAPTURE(BM_Crossover, wideSse41, InverseParkPath::wideSse41)->Apply(crossoverWidths);
BENCHMARK_CAPTURE(BM_Crossover, wideSse2, InverseParkPath::wideSse2)->Apply(crossoverWidths);
BENCHMARK_CAPTURE(BM_Crossover, wideAvx2, InverseParkPath::wideAvx2)->Apply(crossoverWidths);
BENCHMARK_CAPTURE(BM_Crossover, wideAvx512, InverseParkPath::wideAvx512)->Apply(crossoverWidths);
BENCHMARK_CAPTURE(BM_Crossover, automatic, InverseParkPath::automatic)->Apply(crossoverWidths);
BENCHMARK(BM_MethodCall104);
BENCHMARK(BM_SlotCall);
BENCHMARK(BM_MethodCallOverSlotCall);
BENCHMARK(BM_LayerFlagRead);
BENCHMARK(BM_LayerFractionLengthQuery);
BENCHMARK(BM_LayerPropertyService);
BENCHMARK(BM_LayerElement);

}  // namespace
