// Time per call of the kernel's product, sine, cosine and combined sine and cosine. Each
// iteration is one call on the next of 1024 random operands, so the reported time is the time
// per call; the fraction length is read at run time, as in the output loop.
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "kernel/q_arith.h"
#include "kernel/trig.h"

using namespace bqx;

namespace {

constexpr std::size_t kCount = 1024;

std::vector<std::int32_t> randomWords(std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::int32_t> words(kCount);
  for (std::int32_t& w : words) w = static_cast<std::int32_t>(random());
  return words;
}

std::int32_t runtimeFractionLength(std::int32_t q) {
  benchmark::DoNotOptimize(q);
  return q;
}

void BM_qMul(benchmark::State& state) {
  const std::vector<std::int32_t> a = randomWords(1);
  const std::vector<std::int32_t> b = randomWords(2);
  const std::int32_t q = runtimeFractionLength(24);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qMul(a[i], b[i], q));
    i = (i + 1) & (kCount - 1);
  }
}

void BM_qSin(benchmark::State& state) {
  const std::vector<std::int32_t> x = randomWords(3);
  const std::int32_t q = runtimeFractionLength(24);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qSin(x[i], q));
    i = (i + 1) & (kCount - 1);
  }
}

void BM_qCos(benchmark::State& state) {
  const std::vector<std::int32_t> x = randomWords(3);
  const std::int32_t q = runtimeFractionLength(24);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qCos(x[i], q));
    i = (i + 1) & (kCount - 1);
  }
}

void BM_qSinCos(benchmark::State& state) {
  const std::vector<std::int32_t> x = randomWords(3);
  const std::int32_t q = runtimeFractionLength(24);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qSinCos(x[i], q));
    i = (i + 1) & (kCount - 1);
  }
}

BENCHMARK(BM_qMul);
BENCHMARK(BM_qSin);
BENCHMARK(BM_qCos);
BENCHMARK(BM_qSinCos);

}  // namespace
