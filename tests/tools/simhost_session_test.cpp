// The host's block session as another host embeds it (the Xcos block): steps
// on the embedding host's own buffers, several sessions alive in one process,
// and a refused session that leaves nothing loaded. The words come from the
// independent 64-bit model of the kernel. And the host library on a block it
// knows nothing of (tests/sum_block).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "block/ports.h"
#include "host/sim/guarded_signal.h"
#include "host/simhost/session.h"
#include "host/vy/vy_host.h"
#include "tests/support/reference64.h"
#include "tests/support/word_format.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace {

using simhost::BlockSession;
using simhost::HostError;
using simhost::SessionOptions;

// One step's signals in buffers of the embedding host, with guard words.
struct HostBuffers {
  HostBuffers(int elements, std::uint64_t seed)
      : d("d", elements),
        q("q", elements),
        theta("theta", elements),
        alpha("alpha", elements),
        beta("beta", elements),
        width(elements) {
    std::mt19937_64 rng(seed);
    for (int i = 0; i < width; ++i) {
      d.data()[i] = static_cast<std::int32_t>(rng());
      q.data()[i] = static_cast<std::int32_t>(rng());
      theta.data()[i] = static_cast<std::int32_t>(rng());
    }
  }
  void step(BlockSession& session) {
    const std::int32_t* inputs[kNumInputPorts] = {d.data(), q.data(), theta.data()};
    std::int32_t* outputs[kNumOutputPorts] = {alpha.data(), beta.data()};
    session.stepOn(inputs, outputs);
  }
  void expectModelWords(int fl) {
    for (int i = 0; i < width; ++i) {
      const auto want = reference64::inversePark(d.at(i), q.at(i), theta.at(i), fl);
      EXPECT_PRED_FORMAT2(sameWord, alpha.at(i), want.alpha) << "element " << i << ", fl " << fl;
      EXPECT_PRED_FORMAT2(sameWord, beta.at(i), want.beta) << "element " << i << ", fl " << fl;
    }
    EXPECT_EQ(d.damage() + q.damage() + theta.damage() + alpha.damage() + beta.damage(), "");
  }
  sim::GuardedSignal d, q, theta, alpha, beta;
  int width;
};

TEST(SimhostSession, StepsOnTheEmbeddingHostsBuffersWhereverTheyMove) {
  BlockSession session(SessionOptions{}, 24, 5);
  HostBuffers first(5, 1);
  first.step(session);
  first.expectModelWords(24);
  HostBuffers second(5, 2);
  second.step(session);
  second.expectModelWords(24);
  // The session's own buffers were left alone.
  EXPECT_NO_THROW(session.checkGuards());
}

TEST(SimhostSession, OneSessionsEndLeavesAnotherRunning) {
  auto first = std::make_unique<BlockSession>(SessionOptions{}, 24, 3);
  BlockSession second(SessionOptions{}, 29, 1);
  first.reset();
  EXPECT_GT(vyLiveArrayCount(), 0u) << "the second session's arrays were freed with the first";
  HostBuffers buffers(1, 3);
  buffers.step(second);
  buffers.expectModelWords(29);
}

TEST(SimhostSession, ARefusedSessionLeavesNothingBehind) {
  sim::SessionOptions options;
  options.modulePath = simhost::defaultModulePath();
  options.hostName = "embedding";
  try {
    sim::BlockSession refused(options, [](const sim::DeclaredPorts& ports) {
      return sim::PortSignals::alike(ports, {30, 1});
    });
    FAIL() << "fraction length 30 was accepted";
  } catch (const HostError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Error in block 'embedding/brennoquax', mdlSetInputPortDataType (port 0): "
              "The input fraction length has to be between 1 and 29 (inclusive)");
  }
  EXPECT_EQ(vyLiveArrayCount(), 0u);
  EXPECT_EQ(vyLiveBlockCount(), 0u);
#if !defined(_WIN32)
  void* still = dlopen(simhost::defaultModulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(still, nullptr) << "the refused session left the module loaded";
  if (still != nullptr) dlclose(still);
#endif
}

}  // namespace

namespace {

sim::SessionOptions sumBlock() {
  sim::SessionOptions options;
  options.modulePath = BQX_SUM_MODULE;
  return options;
}

// The host library on a block it knows nothing of: the ports come from what
// the block declares, and the block settles on the host's signal for each
// port or the session says which port and what differs.
TEST(HostLibrary, ReadsTheDeclaredPortsAndHoldsTheBlockToEachPortsSignal) {
  sim::DeclaredPorts seen;
  sim::BlockSession session(sumBlock(), [&seen](const sim::DeclaredPorts& ports) {
    seen = ports;
    return sim::PortSignals::alike(ports, {16, 3});
  });
  ASSERT_EQ(seen.inputs.size(), 2u);
  ASSERT_EQ(seen.outputs.size(), 1u);
  EXPECT_EQ(seen.inputs[0].width, -1);
  EXPECT_EQ(seen.outputs[0].dataTypeId, -1);
  EXPECT_EQ(session.moduleName(), "bqx_sum_block");
  const std::int32_t a[3] = {1, INT32_MAX, -4}, b[3] = {2, 1, 4};
  std::int32_t sum[3] = {};
  const std::int32_t* inputs[] = {a, b};
  std::int32_t* outputs[] = {sum};
  session.stepOn(inputs, outputs);
  EXPECT_EQ(sum[0], 3);
  EXPECT_EQ(sum[1], INT32_MIN);
  EXPECT_EQ(sum[2], 0);

  struct Case {
    const char* what;
    sim::PortSignals signals;
    const char* error;  // how the message starts
  } cases[] = {
      // The block settles every port on the first type proposed.
      {"two fraction lengths",
       {{{16, 3}, {12, 3}}, {{16, 3}}},
       "block 'simhost/bqx_sum_block' settled input port 1 with data type id "},
      {"an output narrower than the inputs",
       {{{16, 4}, {16, 4}}, {{16, 2}}},
       "block 'simhost/bqx_sum_block' settled output port 0 with width 4; the host's signals "
       "have 2"},
      {"a port too many",
       {{{16, 1}, {16, 1}, {16, 1}}, {{16, 1}}},
       "the host has signals for 3 inputs and 1 outputs; block 'simhost/bqx_sum_block' declares "
       "2 and 1"},
  };
  for (const Case& c : cases) {
    try {
      sim::BlockSession refused(sumBlock(), [&c](const sim::DeclaredPorts&) { return c.signals; });
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const sim::HostError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, std::strlen(c.error)), c.error) << c.what;
    }
  }
}

}  // namespace
