// Elements per second of the block's output computation against what a user would otherwise
// run: the output method on an instance prepared by the stand-in host (fraction length 24),
// with the fastest path this processor has, with the baseline path forced (the SSE2 fast path on
// x86, what the 32-bit DLL runs on a processor without AVX2) and with the one-element-at-a-time
// 32-bit path forced; the inverse Park loop called directly, dispatched and as the 32-bit
// reference loop; the same inverse
// Park in double and in single precision with std::sin and std::cos on the same values; the
// kernel's arithmetic written with native 64-bit products; and one whole outputs call of one
// element through kivFunction (flag 104) against the same call through the outputsMethod slot.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "block/descriptor.h"
#include "block/outputs_method.h"
#include "gateway/corvane/entry_point.h"
#include "gateway/host_api.h"
#include "host/fixedpoint/fixedpoint_host.h"
#include "host/kiv/kiv_host.h"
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

// A block instance as the host leaves it before its first time step: initialized through
// kivFunction (its methods in the slots), every port a Q24 signed 32-bit type and `width`
// elements wide, the signals filled.
class PreparedBlock {
 public:
  explicit PreparedBlock(std::int32_t width) : host_(options()) {
    BlockInstance* b = host_.block();
    if (!sim::initializeInstance(module_, b).call.completed) fail("initialization call failed");
    const std::int32_t q24 = fxpHostRegisterSignalType(b, kFractionLength).id;
    if (q24 < 0) fail("type registration failed");
    if (!sim::methodCall(module_, b, 113.0, {.callArg = 0, .intArg = q24}).completed) {
      fail("data type call failed");
    }
    std::int32_t dims[1] = {width};
    const DimsInfo info{width, 1, dims};
    for (std::int32_t p = 0; p < 3; ++p) {
      if (!sim::methodCall(module_, b, 126.0, {.callArg = p, .dimsArg = &info}).completed) {
        fail("dimension call failed");
      }
    }
    if (b->errorStatus != nullptr) fail(b->errorStatus);
    if (host_.output(0).width != width || host_.output(1).width != width) fail("output width");
    const Signals signals(width);
    const std::vector<std::int32_t>* words[3] = {&signals.d, &signals.q, &signals.theta};
    for (std::int32_t p = 0; p < 3; ++p) {
      std::int32_t* in = host_.giveInputSignal(p, width);
      for (std::int32_t i = 0; i < width; ++i) in[i] = (*words[p])[static_cast<std::size_t>(i)];
    }
    alpha_ = host_.giveOutputSignal(0, width);
    beta_ = host_.giveOutputSignal(1, width);
    sim::setMethodArgs(b, {.callArg = 0});
    flag104_ = vyCreateDoubleScalar(104.0);
  }
  ~PreparedBlock() {
    if (!host_.guardDamage().empty()) fail("guard words damaged");
  }
  PreparedBlock(const PreparedBlock&) = delete;
  PreparedBlock& operator=(const PreparedBlock&) = delete;

  BlockInstance* block() { return host_.block(); }
  const std::int32_t* alpha() const { return alpha_; }

  // kivFunction(-1, [null, instance], 4, [null, null, null, 104]): a method call of the
  // outputs, as the host makes it; nothing here ends it early.
  void methodCall104() {
    vyArray* plhs[2] = {nullptr, reinterpret_cast<vyArray*>(host_.block())};
    const vyArray* prhs[4] = {nullptr, nullptr, nullptr, flag104_};
    kivFunction(-1, plhs, 4, prhs);
  }

 private:
  static sim::InstanceOptions options() {
    fxpHostReset();
    kivClearMessages();
    sim::InstanceOptions o;
    o.moduleName = kBlockName;
    o.dataTypeAccess = fxpHostDataTypeAccess();
    return o;
  }

  // The module linked into this program, as the tests reach it.
  const sim::LoadedModule module_{nullptr, &kivFunction, "", kBlockName};
  sim::HostInstance host_;
  std::int32_t* alpha_ = nullptr;
  std::int32_t* beta_ = nullptr;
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
  setInverseParkPath(InverseParkPath::automatic);
  setElements(state, width);
}

void BM_OutputsKernel(benchmark::State& state) {
  runOutputs(state, InverseParkPath::automatic);
}
void BM_OutputsPortable(benchmark::State& state) {
  runOutputs(state, inverseParkPathAvailable(InverseParkPath::wideSse2)
                        ? InverseParkPath::wideSse2
                        : InverseParkPath::portable);
}
void BM_OutputsScalar(benchmark::State& state) {
  runOutputs(state, InverseParkPath::scalar);
}

// The loop on plain arrays, as the output method calls it.
template <void (*loop)(const std::int32_t*, const std::int32_t*, const std::int32_t*, std::int32_t*,
                       std::int32_t*, std::int32_t, std::int32_t) noexcept>
void runLoop(benchmark::State& state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const Signals s(width);
  std::vector<std::int32_t> alpha(s.d.size()), beta(s.d.size());
  for (auto _ : state) {
    loop(s.d.data(), s.q.data(), s.theta.data(), alpha.data(), beta.data(), width, kFractionLength);
    benchmark::DoNotOptimize(alpha.data());
    benchmark::DoNotOptimize(beta.data());
    benchmark::ClobberMemory();
  }
  setElements(state, width);
}

void referenceLoop32(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                     std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                     std::int32_t fl) noexcept {
  inverseParkScalar(d, q, theta, alpha, beta, count, fl);
}

void BM_LoopKernel(benchmark::State& state) {
  runLoop<inverseParkLoop>(state);
}
void BM_LoopReference32(benchmark::State& state) {
  runLoop<referenceLoop32>(state);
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

void BM_MethodCall104(benchmark::State& state) {
  {
    PreparedBlock block(static_cast<std::int32_t>(state.range(0)));
    for (auto _ : state) {
      block.methodCall104();
      benchmark::DoNotOptimize(block.alpha());
      benchmark::ClobberMemory();
    }
  }
  vyFreeAll();
  setElements(state, state.range(0));
}

void BM_SlotCall(benchmark::State& state) {
  {
    PreparedBlock block(static_cast<std::int32_t>(state.range(0)));
    BlockInstance* b = block.block();
    for (auto _ : state) {
      b->outputsMethod(b, 0);
      benchmark::DoNotOptimize(block.alpha());
      benchmark::ClobberMemory();
    }
  }
  vyFreeAll();
  setElements(state, state.range(0));
}

void widths(benchmark::internal::Benchmark* b) {
  for (std::int64_t w : {1, 64, 4096, 65536}) b->Arg(w);
}

void loopWidths(benchmark::internal::Benchmark* b) {
  for (std::int64_t w : {1, 8, 64, 4096, 65536}) b->Arg(w);
}

BENCHMARK(BM_OutputsKernel)->Apply(widths);
BENCHMARK(BM_OutputsPortable)->Apply(widths);
BENCHMARK(BM_OutputsScalar)->Apply(widths);
BENCHMARK(BM_ReferenceDouble)->Apply(widths);
BENCHMARK(BM_ReferenceFloat)->Apply(widths);
BENCHMARK(BM_Reference64)->Apply(widths);
BENCHMARK(BM_LoopKernel)->Apply(loopWidths);
BENCHMARK(BM_LoopReference32)->Apply(loopWidths);
BENCHMARK(BM_MethodCall104)->Arg(1);
BENCHMARK(BM_SlotCall)->Arg(1);

}  // namespace
