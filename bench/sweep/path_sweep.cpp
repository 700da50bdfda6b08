// Exhaustive check of the inverse Park paths: every 32-bit angle word at the chosen fraction
// lengths, each with a pseudo-random d and q, goes through every path this build and processor
// have and is compared word for word with the one-element-at-a-time 32-bit loop. Prints, per
// fraction length and path, the elements compared and those that differ (the first with its
// inputs), and the time taken. Runs on all cores.
//
// usage: path_sweep [--fl N]... [--stride S] [--threads T]
//   --fl N      fraction length to sweep (repeatable; default 30 and 24)
//   --stride S  one block of angle words in every S (default 1: all 2^32)
//   --threads T worker threads (default: all cores)
// Exit status 1 when any path differs from the reference.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "kernel/fastpath/inverse_park_paths.h"
#include "kernel/inverse_park.h"

using namespace bqx;

namespace {

constexpr std::uint64_t kAngleCount = std::uint64_t{1} << 32;
constexpr std::int32_t kBlock = 4096;  // angle words per loop call

struct PathTally {
  std::uint64_t compared = 0;
  std::uint64_t differing = 0;
  std::int32_t d = 0, q = 0, theta = 0;  // inputs of the first difference
  void merge(const PathTally& other) {
    if (differing == 0 && other.differing != 0) {
      d = other.d;
      q = other.q;
      theta = other.theta;
    }
    compared += other.compared;
    differing += other.differing;
  }
};

// A fixed 64-bit mix of the block and element, so every run draws the same d and q.
std::uint64_t mix(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

void sweepRange(std::int32_t fl, std::uint64_t stride, const std::vector<InverseParkPath>& paths,
                std::atomic<std::uint64_t>& next, std::vector<PathTally>& tallies) {
  std::vector<std::int32_t> d(kBlock), q(kBlock), theta(kBlock);
  std::vector<std::int32_t> wantAlpha(kBlock), wantBeta(kBlock), alpha(kBlock), beta(kBlock);
  for (;;) {
    const std::uint64_t block = next.fetch_add(stride);
    const std::uint64_t begin = block * kBlock;
    if (begin >= kAngleCount) return;
    for (std::int32_t i = 0; i < kBlock; ++i) {
      const std::uint64_t r = mix(begin + static_cast<std::uint64_t>(i));
      theta[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(begin) + i);
      d[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(r));
      q[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(r >> 32));
    }
    inverseParkScalar(d.data(), q.data(), theta.data(), wantAlpha.data(), wantBeta.data(), kBlock,
                      fl);
    for (std::size_t p = 0; p < paths.size(); ++p) {
      inverseParkLoopOn(paths[p], d.data(), q.data(), theta.data(), alpha.data(), beta.data(),
                        kBlock, fl);
      PathTally& t = tallies[p];
      t.compared += kBlock;
      for (std::int32_t i = 0; i < kBlock; ++i) {
        if (alpha[i] == wantAlpha[i] && beta[i] == wantBeta[i]) continue;
        if (t.differing == 0) {
          t.d = d[i];
          t.q = q[i];
          t.theta = theta[i];
        }
        ++t.differing;
      }
    }
  }
}

int usage() {
  std::fprintf(stderr, "usage: path_sweep [--fl N]... [--stride S] [--threads T]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::int32_t> fls;
  std::uint64_t stride = 1;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--fl") == 0 && hasValue) {
      const int fl = std::atoi(argv[++i]);
      if (fl < kMinLoopFractionLength || fl > kMaxLoopFractionLength) return usage();
      fls.push_back(fl);
    } else if (std::strcmp(argv[i], "--stride") == 0 && hasValue) {
      stride = std::strtoull(argv[++i], nullptr, 10);
      if (stride == 0) return usage();
    } else if (std::strcmp(argv[i], "--threads") == 0 && hasValue) {
      threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
      if (threads == 0) return usage();
    } else {
      return usage();
    }
  }
  if (fls.empty()) fls = {30, 24};

  std::vector<InverseParkPath> paths;
  for (const InverseParkPathRow& row : inverseParkPaths()) {
    if (row.path != InverseParkPath::scalar && row.available()) paths.push_back(row.path);
  }
  paths.push_back(InverseParkPath::automatic);
  bool same = true;
  for (const std::int32_t fl : fls) {
    const auto start = std::chrono::steady_clock::now();
    std::atomic<std::uint64_t> next{0};
    std::vector<std::vector<PathTally>> tallies(threads, std::vector<PathTally>(paths.size()));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
      // Each worker takes blocks t, t + stride... from one shared counter.
      pool.emplace_back(sweepRange, fl, stride, std::cref(paths), std::ref(next),
                        std::ref(tallies[t]));
    }
    for (auto& worker : pool) worker.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("fl = %d: every path against the 32-bit reference, %u threads, %.1f s\n", fl,
                threads, seconds);
    for (std::size_t p = 0; p < paths.size(); ++p) {
      PathTally total;
      for (const auto& t : tallies) total.merge(t[p]);
      same = same && total.differing == 0;
      std::printf("  %-10s %llu elements, %llu differ", inverseParkPathName(paths[p]),
                  static_cast<unsigned long long>(total.compared),
                  static_cast<unsigned long long>(total.differing));
      if (total.differing != 0) {
        std::printf(" (first: d 0x%08X, q 0x%08X, theta 0x%08X)", static_cast<unsigned>(total.d),
                    static_cast<unsigned>(total.q), static_cast<unsigned>(total.theta));
      }
      std::printf("\n");
    }
  }
  return same ? 0 : 1;
}
