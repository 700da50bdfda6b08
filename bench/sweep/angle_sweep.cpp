// Exhaustive check of the table-driven sine and cosine: every 32-bit angle
// word at the chosen fraction lengths goes through qSin, qCos and qSinCos and
// is compared with long-double math. Prints, per fraction length, the largest
// error of each function in units of 2^-30 with the angle where it occurs,
// the number of angles checked, the qSinCos words that differ from qSin/qCos
// and the time taken. Runs on all cores.
//
// usage: angle_sweep [--q N]... [--stride S] [--threads T] [--bound U]
//   --q N       fraction length to sweep (repeatable; default 30 and 24)
//   --stride S  check every S-th angle word only (default 1: all 2^32)
//   --threads T worker threads (default: all cores)
//   --bound U   allowed error of the Q30 value in units of 2^-30 (default 4.5)
// Exit status 1 when qSinCos differs from qSin/qCos or an error exceeds the
// bound: U units for the Q30 value plus the 2^(30-q) - 1 units that the final
// truncation to Q(q) may drop.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "kernel/trig.h"

using namespace bqx;

namespace {

constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;
constexpr std::uint64_t kAngleCount = std::uint64_t{1} << 32;
constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;

struct Worst {
  long double error = 0.0L;  // signed, units of 2^-30; largest magnitude seen
  std::int32_t angle = 0;
  std::int32_t result = 0;
  void take(long double e, std::int32_t x, std::int32_t r) {
    if (std::fabs(e) > std::fabs(error)) {
      error = e;
      angle = x;
      result = r;
    }
  }
  void merge(const Worst& other) {
    if (std::fabs(other.error) > std::fabs(error)) *this = other;
  }
};

struct Tally {
  Worst sin;
  Worst cos;
  std::uint64_t checked = 0;
  std::uint64_t sinCosMismatches = 0;
  std::int32_t firstMismatch = 0;
  void merge(const Tally& other) {
    sin.merge(other.sin);
    cos.merge(other.cos);
    if (sinCosMismatches == 0 && other.sinCosMismatches != 0) firstMismatch = other.firstMismatch;
    checked += other.checked;
    sinCosMismatches += other.sinCosMismatches;
  }
};

// The angle the kernel evaluates, in radians reduced to one revolution: the
// magnitude saturates at 2^31 - 1, and only the angle modulo 2^q matters.
long double referenceRadians(std::int32_t x, int q) {
  const std::int64_t saturated = x == INT32_MIN ? -std::int64_t{INT32_MAX} : x;
  const std::int64_t period = std::int64_t{1} << q;
  std::int64_t reduced = saturated % period;
  if (reduced < 0) reduced += period;
  return kTwoPi * static_cast<long double>(reduced) / static_cast<long double>(period);
}

void sweepRange(int q, std::uint64_t stride, std::atomic<std::uint64_t>& next, Tally& tally) {
  const long double toUnits = std::ldexp(1.0L, 30 - q);  // one Q(q) step in 2^-30 units
  const long double unitsPerOne = std::ldexp(1.0L, 30);
  for (;;) {
    const std::uint64_t begin = next.fetch_add(kChunk);
    if (begin >= kAngleCount) return;
    const std::uint64_t end = std::min(begin + kChunk, kAngleCount);
    for (std::uint64_t word = (begin + stride - 1) / stride * stride; word < end; word += stride) {
      const auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
      const std::int32_t s = qSin(x, q);
      const std::int32_t c = qCos(x, q);
      const SinCos both = qSinCos(x, q);
      if (both.sin != s || both.cos != c) {
        if (tally.sinCosMismatches == 0) tally.firstMismatch = x;
        ++tally.sinCosMismatches;
      }
      long double exactSin = 0.0L;
      long double exactCos = 0.0L;
      sincosl(referenceRadians(x, q), &exactSin, &exactCos);
      tally.sin.take(static_cast<long double>(s) * toUnits - exactSin * unitsPerOne, x, s);
      tally.cos.take(static_cast<long double>(c) * toUnits - exactCos * unitsPerOne, x, c);
      ++tally.checked;
    }
  }
}

void printWorst(const char* name, const Worst& w, int q) {
  std::printf("  %s: max error %+.4Lf units of 2^-30 at angle 0x%08X (%d, %.10f rev), result %d\n",
              name, w.error, static_cast<unsigned>(w.angle), w.angle,
              std::ldexp(static_cast<double>(w.angle), -q), w.result);
}

int usage() {
  std::fprintf(stderr, "usage: angle_sweep [--q N]... [--stride S] [--threads T] [--bound U]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> qs;
  std::uint64_t stride = 1;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  long double q30Bound = 4.5L;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--q") == 0 && hasValue) {
      const int q = std::atoi(argv[++i]);
      if (q < 0 || q > 30) return usage();
      qs.push_back(q);
    } else if (std::strcmp(argv[i], "--stride") == 0 && hasValue) {
      stride = std::strtoull(argv[++i], nullptr, 10);
      if (stride == 0) return usage();
    } else if (std::strcmp(argv[i], "--bound") == 0 && hasValue) {
      q30Bound = std::strtold(argv[++i], nullptr);
      if (!(q30Bound >= 0.0L)) return usage();
    } else if (std::strcmp(argv[i], "--threads") == 0 && hasValue) {
      threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
      if (threads == 0) return usage();
    } else {
      return usage();
    }
  }
  if (qs.empty()) qs = {30, 24};

  bool withinBound = true;
  for (const int q : qs) {
    const auto start = std::chrono::steady_clock::now();
    std::atomic<std::uint64_t> next{0};
    std::vector<Tally> tallies(threads);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
      pool.emplace_back(sweepRange, q, stride, std::ref(next), std::ref(tallies[t]));
    for (auto& worker : pool) worker.join();
    Tally total;
    for (const auto& t : tallies) total.merge(t);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const long double bound = q30Bound + std::ldexp(1.0L, 30 - q) - 1.0L;
    const bool ok = std::fabs(total.sin.error) <= bound && std::fabs(total.cos.error) <= bound &&
                    total.sinCosMismatches == 0;
    withinBound = withinBound && ok;
    std::printf("q = %d: %llu angles checked with %u threads in %.1f s\n", q,
                static_cast<unsigned long long>(total.checked), threads, seconds);
    printWorst("qSin", total.sin, q);
    printWorst("qCos", total.cos, q);
    std::printf("  qSinCos differs from qSin/qCos at %llu angles",
                static_cast<unsigned long long>(total.sinCosMismatches));
    if (total.sinCosMismatches != 0)
      std::printf(" (first 0x%08X)", static_cast<unsigned>(total.firstMismatch));
    std::printf("\n  bound %.1Lf units: %s\n", bound, ok ? "held" : "EXCEEDED");
  }
  return withinBound ? 0 : 1;
}
