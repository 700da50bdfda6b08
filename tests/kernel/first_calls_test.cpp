// The first calls of the dispatched loop in a process, made from several threads at once (one
// block instance per thread, as a parallel run of the tool makes them): the choice of path is
// found on first use, and no thread may see it half found. Each trial needs a process whose
// first calls these are, so on POSIX systems every trial is a child process of its own; a
// half-found choice shows there only now and then, hence the many trials.
#include <barrier>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/fastpath/inverse_park_paths.h"
#include "kernel/inverse_park.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/wait.h>
#include <unistd.h>
#define BQX_TEST_FORKS 1
#else
#define BQX_TEST_FORKS 0
#endif

using namespace bqx;

namespace {

constexpr int kThreads = 8;
constexpr int kTrials = 300;
constexpr std::int32_t kWidth = 37;  // a few vectors and a tail on every path
constexpr std::int32_t kFl = 24;

struct Signals {
  std::vector<std::int32_t> d, q, theta, alpha, beta;
};

Signals signalsOf(std::uint32_t seed) {
  Signals s;
  for (std::int32_t i = 0; i < kWidth; ++i) {
    seed = seed * 1664525u + 1013904223u;
    s.d.push_back(static_cast<std::int32_t>(seed >> 4));
    s.q.push_back(static_cast<std::int32_t>(seed * 2654435761u) >> 3);
    s.theta.push_back(static_cast<std::int32_t>(seed ^ 0x9E3779B9u));
  }
  s.alpha.assign(kWidth, 0);
  s.beta.assign(kWidth, 0);
  return s;
}

// Starts the threads together on their first calls, short ones first (the one-element way that
// the first call finds), then long ones; true when every word is the one-element loop's.
bool threadsStartingTogetherGetTheWords() {
  std::vector<Signals> signals;
  for (int t = 0; t < kThreads; ++t) {
    signals.push_back(signalsOf(0x1234u + static_cast<unsigned>(t)));
  }
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Signals& s = signals[t];
      start.arrive_and_wait();
      for (std::int32_t i = 0; i < kWidth; ++i) {
        inverseParkLoop(&s.d[i], &s.q[i], &s.theta[i], &s.alpha[i], &s.beta[i], 1, kFl);
      }
      inverseParkLoop(s.d.data(), s.q.data(), s.theta.data(), s.alpha.data(), s.beta.data(), kWidth,
                      kFl);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    const Signals& s = signals[t];
    for (std::int32_t i = 0; i < kWidth; ++i) {
      std::int32_t alpha = 0, beta = 0;
      inverseParkScalar(&s.d[i], &s.q[i], &s.theta[i], &alpha, &beta, 1, kFl);
      if (s.alpha[i] != alpha || s.beta[i] != beta) {
        std::fprintf(stderr,
                     "thread %d element %" PRId32 ": alpha 0x%08" PRIX32 " (%" PRId32
                     "), want 0x%08" PRIX32 "; beta 0x%08" PRIX32 " (%" PRId32
                     "), want 0x%08" PRIX32 "\n",
                     t, i, static_cast<std::uint32_t>(s.alpha[i]), s.alpha[i],
                     static_cast<std::uint32_t>(alpha), static_cast<std::uint32_t>(s.beta[i]),
                     s.beta[i], static_cast<std::uint32_t>(beta));
        return false;
      }
    }
  }
  return true;
}

TEST(KernelFirstCalls, ThreadsThatStartTogetherGetTheOneElementLoopsWords) {
#if BQX_TEST_FORKS
  // The parent never calls the dispatched loop, so each child starts with nothing found.
  for (int trial = 0; trial < kTrials; ++trial) {
    const pid_t child = fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) _exit(threadsStartingTogetherGetTheWords() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "trial " << trial << ": "
        << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                : "failed, as told above");
  }
#else
  EXPECT_TRUE(threadsStartingTogetherGetTheWords());
#endif
}

}  // namespace
