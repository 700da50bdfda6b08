// Every way of running the inverse Park loop that this build and processor have (the 32-bit
// paths and the fast paths with widening multiplies) against the one-element-at-a-time 32-bit
// loop, which is itself held to the same arithmetic done with native 64-bit products: the same
// words for every fraction length, on boundary and random inputs, for every width up to five
// vectors and some long ones, and nothing written outside the outputs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "host/sim/guarded_signal.h"
#include "kernel/fastpath/inverse_park_paths.h"
#include "kernel/inverse_park.h"
#include "tests/support/reference64.h"
#include "tests/support/word_format.h"

using namespace bqx;

namespace {

constexpr std::int32_t kMin = INT32_MIN;
constexpr std::int32_t kMax = INT32_MAX;
constexpr std::uint32_t kUnwritten = 0xA5A5A5A5u;
constexpr std::int32_t kGuardWords = 16;

const char* pathName(InverseParkPath path) {
  return inverseParkPathName(path);
}

// The explicit paths this build and this machine run, from the table of paths.
std::vector<InverseParkPath> runnablePaths() {
  std::vector<InverseParkPath> paths;
  for (const InverseParkPathRow& row : inverseParkPaths()) {
    if (row.available()) paths.push_back(row.path);
  }
  return paths;
}

// Words that sit on the edges of the arithmetic: zero, one, the ends of the word, powers of two
// and their neighbours, and whole, half and quarter turns (and their neighbours) at fl.
std::vector<std::int32_t> boundaryWords(std::int32_t fl) {
  std::vector<std::int32_t> words{0, 1, -1, kMax, kMin, kMin + 1, kMax - 1};
  for (std::int32_t e = 0; e <= 30; ++e) {
    const std::int32_t p = 1 << e;
    for (std::int32_t w : {p, -p, p - 1, 1 - p, p + 1, -p - 1}) words.push_back(w);
  }
  for (std::int32_t e = fl - 2; e <= fl; ++e) {
    if (e < 0) continue;
    for (std::int32_t turns = -3; turns <= 3; ++turns) {
      const std::int32_t w = static_cast<std::int32_t>(static_cast<std::uint32_t>(turns) << e);
      for (std::int32_t off : {-1, 0, 1}) words.push_back(wrapAdd(w, off));
    }
  }
  return words;
}

// Three input signals of `width` elements: boundary words in every role (d, q and theta run
// through the list at different strides, so that they meet in many combinations), the rest
// random.
struct Inputs {
  std::vector<std::int32_t> d, q, theta;
};

Inputs makeInputs(std::int32_t width, std::int32_t fl, std::mt19937& random) {
  const std::vector<std::int32_t> edges = boundaryWords(fl);
  const auto n = static_cast<std::size_t>(width);
  Inputs in{std::vector<std::int32_t>(n), std::vector<std::int32_t>(n),
            std::vector<std::int32_t>(n)};
  for (std::size_t i = 0; i < n; ++i) {
    const bool edge = i % 3 != 2;
    in.d[i] = edge ? edges[(i * 7) % edges.size()] : static_cast<std::int32_t>(random());
    in.q[i] = edge ? edges[(i * 11 + 3) % edges.size()] : static_cast<std::int32_t>(random());
    in.theta[i] = (i % 5 != 4) ? edges[i % edges.size()] : static_cast<std::int32_t>(random());
  }
  return in;
}

// An output signal with guard words on both sides (a whole vector of sixteen lanes), all cells
// first marked as unwritten.
sim::GuardedSignal guardedOutput(const char* name, std::int32_t width) {
  return sim::GuardedSignal(name, width, kUnwritten, kGuardWords);
}

// Runs `path` and compares each element with the 32-bit one-element-at-a-time loop, and that
// loop with the 64-bit formulation; stops at the first difference and prints the inputs beside
// the words.
void expectSameAsReference(InverseParkPath path, const Inputs& in, std::int32_t width,
                           std::int32_t fl) {
  sim::GuardedSignal alpha = guardedOutput("alpha", width);
  sim::GuardedSignal beta = guardedOutput("beta", width);
  inverseParkLoopOn(path, in.d.data(), in.q.data(), in.theta.data(), alpha.data(), beta.data(),
                    width, fl);
  const auto n = static_cast<std::size_t>(width);
  std::vector<std::int32_t> wantAlpha(n), wantBeta(n), alpha64(n), beta64(n);
  inverseParkScalar(in.d.data(), in.q.data(), in.theta.data(), wantAlpha.data(), wantBeta.data(),
                    width, fl);
  reference64::inversePark(in.d.data(), in.q.data(), in.theta.data(), alpha64.data(), beta64.data(),
                           width, fl);
  ASSERT_EQ(wantAlpha, alpha64) << "32-bit reference against 64-bit arithmetic, fl " << fl;
  ASSERT_EQ(wantBeta, beta64) << "32-bit reference against 64-bit arithmetic, fl " << fl;
  for (std::int32_t i = 0; i < width; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (alpha.at(i) == wantAlpha[k] && beta.at(i) == wantBeta[k]) continue;
    ADD_FAILURE() << pathName(path) << ", fl " << fl << ", width " << width << ", element " << i
                  << ": d " << hexWord(in.d[k]) << ", q " << hexWord(in.q[k]) << ", theta "
                  << hexWord(in.theta[k]) << "\n  alpha " << hexWord(alpha.at(i)) << ", want "
                  << hexWord(wantAlpha[k]) << "\n  beta  " << hexWord(beta.at(i)) << ", want "
                  << hexWord(wantBeta[k]);
    return;
  }
  EXPECT_EQ(alpha.damage(), "") << pathName(path) << ", fl " << fl << ", width " << width;
  EXPECT_EQ(beta.damage(), "") << pathName(path) << ", fl " << fl << ", width " << width;
}

TEST(InverseParkPaths, EveryPathGivesTheWordsOfTheReference) {
  // Every width up to five vectors of eight lanes ends a block at each offset, for one element
  // at a time, four and eight lanes; the long ones run the steady loop with a partial tail.
  std::vector<std::int32_t> widths;
  for (std::int32_t w = 0; w <= 40; ++w) widths.push_back(w);
  widths.insert(widths.end(), {1021, 4099});
  std::mt19937 random(2026u);
  for (InverseParkPath path : runnablePaths()) std::printf("path %s\n", pathName(path));
  for (std::int32_t fl = 0; fl <= 30; ++fl) {
    for (std::int32_t width : widths) {
      const Inputs in = makeInputs(width, fl, random);
      for (InverseParkPath path : runnablePaths()) expectSameAsReference(path, in, width, fl);
    }
  }
}

// Sine and cosine alone (d = 1, q = 0: alpha is the cosine, beta the sine) over every table step
// at many fractions of a step and both signs: the correction's truncations each move a result
// by one unit in only a few of many angles, so they need this density. At fl 30 the Q30 values
// show unshifted, at 24 after the final shift.
TEST(InverseParkPaths, EveryTableStepAtManyFractions) {
  constexpr std::int32_t kSteps = 512, kPerStep = 1024;
  std::mt19937 random(512u);
  for (std::int32_t fl : {30, 24}) {
    const std::int32_t stepBits = fl - 9;
    Inputs in;
    for (std::int32_t k = 0; k < kSteps; ++k) {
      for (std::int32_t j = 0; j < kPerStep; ++j) {
        const std::uint32_t fraction =
            j == 0 ? 0u : (j == 1 ? (1u << stepBits) - 1u : random() & ((1u << stepBits) - 1u));
        const auto x =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(k) << stepBits | fraction);
        in.theta.push_back(j % 2 == 0 ? x : wrapNeg(x));
      }
    }
    in.d.assign(in.theta.size(), 1 << fl);
    in.q.assign(in.theta.size(), 0);
    const auto width = static_cast<std::int32_t>(in.theta.size());
    for (InverseParkPath path : runnablePaths()) expectSameAsReference(path, in, width, fl);
  }
}

// Random words over the whole range in every role, many of them, at the fraction lengths a
// block's ports accept and the ends of the domain.
TEST(InverseParkPaths, EveryPathGivesTheWordsOfTheReferenceOnRandomWords) {
  std::mt19937 random(77u);
  const std::int32_t width = 1 << 14;
  Inputs in{std::vector<std::int32_t>(width), std::vector<std::int32_t>(width),
            std::vector<std::int32_t>(width)};
  for (std::int32_t fl = 0; fl <= 30; ++fl) {
    for (auto* v : {&in.d, &in.q, &in.theta}) {
      for (std::int32_t& w : *v) w = static_cast<std::int32_t>(random());
    }
    for (InverseParkPath path : runnablePaths()) expectSameAsReference(path, in, width, fl);
  }
}

TEST(InverseParkPaths, EmptyAndNegativeCountsWriteNothing) {
  const std::int32_t in[1] = {12345};
  for (InverseParkPath path : runnablePaths()) {
    for (std::int32_t count : {0, -1, kMin}) {
      sim::GuardedSignal alpha = guardedOutput("alpha", 0);
      sim::GuardedSignal beta = guardedOutput("beta", 0);
      inverseParkLoopOn(path, in, in, in, alpha.data(), beta.data(), count, 24);
      EXPECT_EQ(alpha.damage(), "") << pathName(path) << ", count " << count;
      EXPECT_EQ(beta.damage(), "") << pathName(path) << ", count " << count;
    }
  }
}

// Outputs over the inputs: in place (a host may hand an input's buffer out again) every element
// still comes from its own inputs; shifted by one element below or above the inputs, every path
// still gives the words of the one-element-at-a-time loop, which above reads what it wrote.
TEST(InverseParkPaths, OutputsOverTheInputs) {
  std::mt19937 random(9u);
  const std::int32_t width = 77;
  const std::int32_t fl = 24;
  const Inputs in = makeInputs(width + 1, fl, random);
  std::vector<std::int32_t> wantAlpha(width), wantBeta(width);
  reference64::inversePark(in.d.data(), in.q.data(), in.theta.data(), wantAlpha.data(),
                           wantBeta.data(), width, fl);
  std::vector<std::int32_t> shiftedD = in.d, shiftedQ = in.q;
  inverseParkScalar(shiftedD.data() + 1, shiftedQ.data() + 1, in.theta.data(), shiftedD.data(),
                    shiftedQ.data(), width, fl);
  std::vector<std::int32_t> aboveD = in.d, aboveQ = in.q;
  inverseParkScalar(aboveD.data(), aboveQ.data(), in.theta.data(), aboveD.data() + 1,
                    aboveQ.data() + 1, width, fl);
  for (InverseParkPath path : runnablePaths()) {
    std::vector<std::int32_t> d = in.d, q = in.q;
    inverseParkLoopOn(path, d.data(), q.data(), in.theta.data(), d.data(), q.data(), width, fl);
    d.pop_back();
    q.pop_back();
    EXPECT_EQ(d, wantAlpha) << pathName(path) << " in place";
    EXPECT_EQ(q, wantBeta) << pathName(path) << " in place";
    d = in.d;
    q = in.q;
    inverseParkLoopOn(path, d.data() + 1, q.data() + 1, in.theta.data(), d.data(), q.data(), width,
                      fl);
    EXPECT_EQ(d, shiftedD) << pathName(path) << " one element below the inputs";
    EXPECT_EQ(q, shiftedQ) << pathName(path) << " one element below the inputs";
    d = in.d;
    q = in.q;
    inverseParkLoopOn(path, d.data(), q.data(), in.theta.data(), d.data() + 1, q.data() + 1, width,
                      fl);
    EXPECT_EQ(d, aboveD) << pathName(path) << " one element above the inputs";
    EXPECT_EQ(q, aboveQ) << pathName(path) << " one element above the inputs";
  }
}

// Where the memory of one call lies: d, q, theta, alpha and beta each in an array of their own,
// except that `output` (alpha or beta) begins `offset` elements above (offset > 0) or below
// (offset < 0) the start of `input` (d, q or theta), in one shared array.
struct Overlap {
  const char* name;
  int output;  // 0 alpha, 1 beta
  int input;   // 0 d, 1 q, 2 theta
};

constexpr Overlap kOverlaps[] = {
    {"alpha over d", 0, 0}, {"alpha over q", 0, 1}, {"alpha over theta", 0, 2},
    {"beta over d", 1, 0},  {"beta over q", 1, 1},  {"beta over theta", 1, 2},
};

class OverlapMemory {
 public:
  OverlapMemory(const Overlap& overlap, std::int32_t count, std::int32_t offset,
                std::mt19937& random)
      : count_(count) {
    const auto n = static_cast<std::size_t>(count);
    const std::int32_t span = count + (offset < 0 ? -offset : offset);
    for (auto& a : own_) {
      a.resize(n);
      for (std::int32_t& w : a) w = static_cast<std::int32_t>(random());
    }
    shared_.resize(static_cast<std::size_t>(span));
    for (std::int32_t& w : shared_) w = static_cast<std::int32_t>(random());
    for (int s = 0; s < 5; ++s) start_[s] = own_[s].data();
    const std::int32_t inputAt = offset < 0 ? -offset : 0;
    start_[overlap.input] = shared_.data() + inputAt;
    start_[3 + overlap.output] = shared_.data() + inputAt + offset;
  }
  // Copies point into their own arrays, laid out the same way.
  OverlapMemory(const OverlapMemory& other)
      : count_(other.count_), own_(other.own_), shared_(other.shared_) {
    for (int s = 0; s < 5; ++s) {
      const bool shared = other.start_[s] >= other.shared_.data() &&
                          other.start_[s] < other.shared_.data() + other.shared_.size();
      start_[s] =
          shared ? shared_.data() + (other.start_[s] - other.shared_.data()) : own_[s].data();
    }
  }
  OverlapMemory& operator=(const OverlapMemory&) = delete;

  void run(InverseParkPath path, std::int32_t fl) {
    inverseParkLoopOn(path, start_[0], start_[1], start_[2], start_[3], start_[4], count_, fl);
  }
  void runReference(std::int32_t fl) {
    inverseParkScalar(start_[0], start_[1], start_[2], start_[3], start_[4], count_, fl);
  }
  InverseParkPath automaticPath() const {
    return inverseParkPathForCall(start_[0], start_[1], start_[2], start_[3], start_[4], count_);
  }
  // The first word in which the two memories differ, "" when none does.
  std::string difference(const OverlapMemory& want) const {
    const auto differs = [](const std::vector<std::int32_t>& got,
                            const std::vector<std::int32_t>& expected, const char* where) {
      for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] == expected[i]) continue;
        return std::string(where) + " word " + std::to_string(i) + ": " + hexWord(got[i]) +
               ", want " + hexWord(expected[i]);
      }
      return std::string();
    };
    static const char* const kNames[5] = {"d", "q", "theta", "alpha", "beta"};
    std::string found = differs(shared_, want.shared_, "shared array");
    for (int s = 0; s < 5 && found.empty(); ++s) found = differs(own_[s], want.own_[s], kNames[s]);
    return found;
  }

 private:
  std::int32_t count_;
  std::vector<std::int32_t> own_[5];
  std::vector<std::int32_t> shared_;
  std::int32_t* start_[5] = {};
};

// Words between two pages that nothing may touch: a load or a store past either end faults.
class FencedWords {
 public:
  explicit FencedWords(std::size_t words) {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
#else
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    inner_ = (words * sizeof(std::int32_t) + page_ - 1) / page_ * page_;
    const std::size_t total = inner_ + 2 * page_;
#if defined(_WIN32)
    base_ =
        static_cast<char*>(VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    if (base_ == nullptr || !VirtualProtect(base_, page_, PAGE_NOACCESS, &old) ||
        !VirtualProtect(base_ + page_ + inner_, page_, PAGE_NOACCESS, &old)) {
      std::abort();
    }
#else
    void* p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    base_ = static_cast<char*>(p);
    if (mprotect(base_, page_, PROT_NONE) != 0 ||
        mprotect(base_ + page_ + inner_, page_, PROT_NONE) != 0) {
      std::abort();
    }
#endif
  }
  ~FencedWords() {
#if defined(_WIN32)
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, inner_ + 2 * page_);
#endif
  }
  FencedWords(const FencedWords&) = delete;
  FencedWords& operator=(const FencedWords&) = delete;

  std::int32_t* begin() {
    return reinterpret_cast<std::int32_t*>(base_ + page_);
  }
  std::size_t size() const {
    return inner_ / sizeof(std::int32_t);
  }

 private:
  std::size_t page_ = 0;
  std::size_t inner_ = 0;
  char* base_ = nullptr;
};

// The five arrays of a call back to back in one allocation, as a host may place a block's port
// buffers, against a fence at the first array's start or the last array's end, the rest of the
// allocation filled with a marker: in the order d, q, theta, alpha, beta (an output begins where
// the last input ends) and alpha, beta, d, q, theta (an input begins where the last output ends).
// Every path, and the automatic choice, leave every word as the one-element-at-a-time 32-bit loop
// does: a tail that stores past an output's elements changes the next array or the marker, and
// one that loads past the call's elements at a fence faults.
TEST(InverseParkPaths, FiveArraysBackToBack) {
  std::vector<InverseParkPath> paths = runnablePaths();
  paths.push_back(InverseParkPath::automatic);
  std::vector<std::int32_t> widths;
  for (std::int32_t w = 1; w <= 40; ++w) widths.push_back(w);
  widths.insert(widths.end(), {47, 48, 49, 95, 96, 97, 111, 112, 113, 1021});
  struct Order {
    const char* name;
    int slot[5];  // the position of d, q, theta, alpha and beta
  };
  const Order orders[] = {{"d q theta alpha beta", {0, 1, 2, 3, 4}},
                          {"alpha beta d q theta", {2, 3, 4, 0, 1}}};
  static const char* const kNames[5] = {"d", "q", "theta", "alpha", "beta"};
  constexpr std::uint32_t kMarker = 0x5A5A5A5Au;
  std::mt19937 random(55u);
  for (std::int32_t width : widths) {
    const std::int32_t fl = 1 + width % 30;
    const auto n = static_cast<std::size_t>(width);
    FencedWords memory(5 * n);
    const Inputs in = makeInputs(width, fl, random);
    for (const Order& order : orders) {
      for (bool atEnd : {false, true}) {
        const std::size_t first = atEnd ? memory.size() - 5 * n : 0;
        std::vector<std::uint32_t> start(memory.size(), kMarker);
        const std::vector<std::int32_t>* inputs[3] = {&in.d, &in.q, &in.theta};
        for (int a = 0; a < 3; ++a) {
          std::memcpy(&start[first + order.slot[a] * n], inputs[a]->data(), n * 4);
        }
        for (int a = 3; a < 5; ++a) {
          for (std::size_t i = 0; i < n; ++i) start[first + order.slot[a] * n + i] = kUnwritten;
        }
        const auto run = [&](std::int32_t* words, auto loop) {
          std::int32_t* at[5];
          for (int a = 0; a < 5; ++a) at[a] = words + first + order.slot[a] * n;
          loop(at[0], at[1], at[2], at[3], at[4]);
        };
        std::vector<std::int32_t> want(start.size());
        std::memcpy(want.data(), start.data(), start.size() * 4);
        run(want.data(), [&](auto* d, auto* q, auto* t, auto* a, auto* b) {
          inverseParkScalar(d, q, t, a, b, width, fl);
        });
        for (InverseParkPath path : paths) {
          std::memcpy(memory.begin(), start.data(), start.size() * 4);
          run(memory.begin(), [&](auto* d, auto* q, auto* t, auto* a, auto* b) {
            inverseParkLoopOn(path, d, q, t, a, b, width, fl);
          });
          for (std::size_t i = 0; i < start.size(); ++i) {
            if (memory.begin()[i] == want[i]) continue;
            std::string where = "the marker";
            if (i >= first && i < first + 5 * n) {
              for (int a = 0; a < 5; ++a) {
                if ((i - first) / n == static_cast<std::size_t>(order.slot[a])) {
                  where = std::string(kNames[a]) + " element " + std::to_string((i - first) % n);
                }
              }
            }
            ADD_FAILURE() << pathName(path) << ", " << order.name
                          << (atEnd ? ", at the end" : ", at the start") << ", width " << width
                          << ", fl " << fl << ": " << where << " is " << hexWord(memory.begin()[i])
                          << ", want " << hexWord(want[i]);
            return;
          }
        }
      }
    }
  }
}

// An output that begins k elements above one of the inputs it overlaps (the one-element loop
// then reads, k elements on, what it wrote itself) or k below, for every k from 1 to count - 1,
// each output over each input, counts around each vector length (4, 8 and 16 lanes), one whose
// last group of AVX-512 blocks is seven blocks (100) and a few long ones: every path, and the
// automatic choice, leave every array exactly as the one-element-at-a-time 32-bit loop does.
TEST(InverseParkPaths, EveryOverlapOfAnOutputAndAnInput) {
  std::vector<InverseParkPath> paths = runnablePaths();
  paths.push_back(InverseParkPath::automatic);
  std::mt19937 random(4242u);
  for (std::int32_t count : {2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 67, 100, 130, 515}) {
    const std::int32_t fl = 1 + count % 30;
    for (const Overlap& overlap : kOverlaps) {
      for (std::int32_t k = 1; k < count; ++k) {
        for (std::int32_t offset : {k, -k}) {
          const OverlapMemory start(overlap, count, offset, random);
          OverlapMemory want(start);
          want.runReference(fl);
          for (InverseParkPath path : paths) {
            OverlapMemory got(start);
            got.run(path, fl);
            const std::string difference = got.difference(want);
            if (difference.empty()) continue;
            ADD_FAILURE() << pathName(path) << ", " << overlap.name << ", count " << count
                          << ", output " << (offset > 0 ? "above" : "below") << " the input by "
                          << k << ", fl " << fl << ": " << difference;
            return;
          }
        }
      }
    }
  }
}

// The path the automatic choice gives each width and overlap on this processor, by what it runs:
// AVX-512 (F, VL, BW, DQ), AVX2 or SSE2 alone (the one-element path is SSE4.1's where it runs).
// Below one vector of the narrowest vector path (four lanes), and for every output that begins
// above an input it overlaps, the one-element path; AVX2 from eight elements, and AVX-512 from
// eight too where it runs (one block of two halves of eight is ahead of one AVX2 block).
TEST(InverseParkPaths, AutomaticPathForEachWidthAndOverlap) {
  if (!inverseParkPathAvailable(InverseParkPath::wideScalar)) {
    GTEST_SKIP() << "built without the fast paths: every path of this build runs the overlaps "
                    "of the one-element loop itself";
  }
  const int column = inverseParkPathAvailable(InverseParkPath::wideAvx512) ? 0
                     : inverseParkPathAvailable(InverseParkPath::wideAvx2) ? 1
                                                                           : 2;
  std::printf("processor: %s\n", column == 0   ? "AVX-512"
                                 : column == 1 ? "AVX2, no AVX-512"
                                               : "no AVX2");
  // The one-element path: SSE4.1's where the processor has it.
  const InverseParkPath one = inverseParkPathAvailable(InverseParkPath::wideSse41)
                                  ? InverseParkPath::wideSse41
                                  : InverseParkPath::wideScalar;
  // Four SSE2 lanes where the one-element path is not SSE4.1's, which is faster at every width.
  const InverseParkPath sse2 = one == InverseParkPath::wideSse41 ? one : InverseParkPath::wideSse2;
  constexpr InverseParkPath avx2 = InverseParkPath::wideAvx2;
  constexpr InverseParkPath avx512 = InverseParkPath::wideAvx512;
  struct Case {
    std::int32_t width;
    const char* overlap;      // "none", or an Overlap's name
    std::int32_t offset;      // of the output from the input it overlaps
    InverseParkPath want[3];  // AVX-512, AVX2, SSE2
  };
  const Case cases[] = {
      {1, "none", 0, {one, one, one}},
      {3, "none", 0, {one, one, one}},
      {4, "none", 0, {one, one, sse2}},
      {5, "none", 0, {one, one, sse2}},
      {7, "none", 0, {one, one, sse2}},
      {8, "none", 0, {avx512, avx2, sse2}},
      {9, "none", 0, {avx512, avx2, sse2}},
      {15, "none", 0, {avx512, avx2, sse2}},
      {16, "none", 0, {avx512, avx2, sse2}},
      {4096, "none", 0, {avx512, avx2, sse2}},
      {4096, "alpha over d", 0, {avx512, avx2, sse2}},
      {4096, "beta over theta", -1, {avx512, avx2, sse2}},
      {4096, "alpha over q", -4095, {avx512, avx2, sse2}},
      {4096, "alpha over d", 1, {one, one, one}},
      {4096, "beta over q", 15, {one, one, one}},
      {4096, "alpha over theta", 4095, {one, one, one}},
      {4096, "beta over d", 4096, {avx512, avx2, sse2}},
      {16, "alpha over theta", 1, {one, one, one}},
      {8, "beta over q", 7, {one, one, one}},
      {5, "alpha over d", 2, {one, one, one}},
  };
  std::mt19937 random(1u);
  for (const Case& c : cases) {
    Overlap where{"none", 0, 0};
    for (const Overlap& o : kOverlaps) {
      if (std::string(o.name) == c.overlap) where = o;
    }
    // "none" puts alpha in the shared array beside d, after d's last element.
    const std::int32_t offset = std::string(c.overlap) == "none" ? c.width : c.offset;
    const OverlapMemory memory(where, c.width, offset, random);
    EXPECT_EQ(memory.automaticPath(), c.want[column])
        << "width " << c.width << ", " << c.overlap << " by " << c.offset << ": "
        << pathName(memory.automaticPath()) << ", want " << pathName(c.want[column]);
  }
}

// The AVX-512 path is proven only where the processor and the system run it; elsewhere this
// says so, and the other tests run without it.
TEST(InverseParkPaths, WideAvx512WhereTheProcessorRunsIt) {
  if (!inverseParkPathAvailable(InverseParkPath::wideAvx512)) {
    GTEST_SKIP() << (inverseParkPathAvailable(InverseParkPath::wideScalar)
                         ? "wideAvx512 not tested: this processor or its system does not run "
                           "AVX-512 F, VL, BW and DQ"
                         : "wideAvx512 not tested: built without the fast paths");
  }
  EXPECT_EQ(inverseParkPath(), InverseParkPath::wideAvx512) << pathName(inverseParkPath());
}

// The loop runs the path last selected. Left automatic, it takes for each width the fastest
// path this build and processor run whose shortest width the call reaches: the vector loops for
// long signals, and with the fast paths one element at a time for a signal shorter than one
// vector. The table lists each path once, under its own name, slowest first.
TEST(InverseParkPaths, SelectionFollowsTheTableTheProcessorAndTheWidth) {
  const auto table = inverseParkPaths();
  ASSERT_FALSE(table.empty());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_STREQ(inverseParkPathName(table[i].path), table[i].name);
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      EXPECT_NE(table[i].path, table[j].path) << table[i].name;
    }
  }
  const auto fastestFor = [&](std::int32_t width) {
    InverseParkPath chosen = table[0].path;
    for (const InverseParkPathRow& row : table) {
      if (row.available() && width >= row.shortestWidth) chosen = row.path;
    }
    return chosen;
  };
  EXPECT_EQ(inverseParkPath(), fastestFor(INT32_MAX)) << pathName(inverseParkPath());
  for (std::int32_t width : {0, 1, 3, 4, 7, 8, 15, 16, 4096}) {
    EXPECT_EQ(inverseParkPathFor(width), fastestFor(width))
        << "width " << width << ": " << pathName(inverseParkPathFor(width));
  }
  if (inverseParkPathAvailable(InverseParkPath::wideScalar)) {
    const InverseParkPath one = inverseParkPathAvailable(InverseParkPath::wideSse41)
                                    ? InverseParkPath::wideSse41
                                    : InverseParkPath::wideScalar;
    EXPECT_EQ(inverseParkPathFor(1), one) << pathName(inverseParkPathFor(1));
    // Long signals run vector lanes, except where SSE4.1's one element at a time is the fastest
    // path this processor has (no AVX2: it is faster than four SSE2 lanes).
    if (one == InverseParkPath::wideScalar || inverseParkPathAvailable(InverseParkPath::wideAvx2)) {
      EXPECT_NE(inverseParkPath(), one) << pathName(inverseParkPath());
    }
  }
  for (const InverseParkPathRow& row : table) {
    if (!row.available()) {
      EXPECT_FALSE(setInverseParkPath(row.path)) << row.name;
      EXPECT_NE(inverseParkPath(), row.path) << row.name;
      continue;
    }
    ASSERT_TRUE(setInverseParkPath(row.path)) << row.name;
    EXPECT_EQ(inverseParkPath(), row.path) << row.name;
    EXPECT_EQ(inverseParkPathFor(1), row.path) << row.name;
  }
  ASSERT_TRUE(setInverseParkPath(InverseParkPath::automatic));
  EXPECT_EQ(inverseParkPath(), fastestFor(INT32_MAX)) << pathName(inverseParkPath());
}

}  // namespace
