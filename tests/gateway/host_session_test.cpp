// One whole host session on the loaded module, as the host runs it:
// initialization, sample times, data types, dimensions and frames, then the
// outputs over several time steps, checked word for word against the kernel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "gateway/host_api.h"
#include "gateway/host_record_access.h"
#include "host/fixedpoint/fixedpoint_host.h"
#include "host/kiv/kiv_host.h"
#include "host/sim/instance_builder.h"
#include "host/sim/module_loader.h"
#include "host/vy/vy_host.h"
#include "kernel/fastpath/inverse_park_paths.h"
#include "kernel/inverse_park.h"

using namespace bqx;

namespace {

constexpr std::int32_t kFractionLength = 24;
constexpr std::int32_t kFrame = 8;

// A signed 32-bit type with the given fraction length, registered the way the
// host's own propagation would have it.
std::int32_t registerQType(BlockInstance* block, std::int32_t fractionLength) {
  const FxpHostRegistration type = fxpHostRegisterSignalType(block, fractionLength);
  EXPECT_EQ(type.error, nullptr) << type.error;
  return type.id;
}

// Deterministic words over the whole int32 range, with the edges mixed in.
std::uint32_t nextWord(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state;
}

class HostSession : public ::testing::Test {
 protected:
  void SetUp() override {
    fxpHostReset();
    kivClearMessages();
    std::string error;
    ASSERT_TRUE(sim::loadModule(BQX_MODULE_PATH, module_, error)) << error;
  }
  void TearDown() override {
    sim::unloadModule(module_);
    vyFreeAll();
  }
  sim::LoadedModule module_;
};

TEST_F(HostSession, InitializesPropagatesAndComputesFramesOfEight) {
  ASSERT_EQ(module_.moduleName, "brennoquax");
  sim::InstanceOptions options;
  options.moduleName = module_.moduleName;
  options.dataTypeAccess = fxpHostDataTypeAccess();
  sim::HostInstance host(options);
  BlockInstance* block = host.block();

  // Initialization: the block's methods in the slots, three inputs, two outputs.
  const sim::InitOutcome init = sim::initializeInstance(module_, block);
  ASSERT_TRUE(init.call.completed) << init.call.error;
  ASSERT_NE(init.sizesVector, nullptr);
  EXPECT_EQ(vyGetPr(init.sizesVector)[3], 3.0);
  EXPECT_EQ(vyGetPr(init.sizesVector)[23], 606085122.0);
  ASSERT_NE(block->outputsMethod, nullptr);

  // Sample times.
  ASSERT_TRUE(sim::methodCall(module_, block, 101.0).completed);
  EXPECT_EQ(block->sampleTimes[0], -1.0);
  EXPECT_EQ(block->offsetTimes[0], 1.0);

  // Data types: one Q24 proposal on input 0 types every dynamic port.
  const std::int32_t q24 = registerQType(block, kFractionLength);
  ASSERT_TRUE(sim::methodCall(module_, block, 113.0, {.callArg = 0, .intArg = q24}).completed);
  for (std::int32_t p = 0; p < 3; ++p) EXPECT_EQ(host.input(p).dataTypeId, q24) << "input " << p;
  for (std::int32_t p = 0; p < 2; ++p) EXPECT_EQ(host.output(p).dataTypeId, q24) << "output " << p;

  // Dimensions of a frame of 8 elements, then frames on.
  std::int32_t frameDims[2] = {kFrame, 1};
  const DimsInfo frame{kFrame, 2, frameDims};
  for (std::int32_t p = 0; p < 3; ++p) {
    ASSERT_TRUE(
        sim::methodCall(module_, block, 126.0, {.callArg = p, .dimsArg = &frame}).completed);
  }
  ASSERT_TRUE(sim::methodCall(module_, block, 128.0, {.callArg = 0, .intArg = 1}).completed);
  for (std::int32_t p = 0; p < 2; ++p) {
    EXPECT_EQ(host.output(p).width, kFrame) << "output " << p;
    EXPECT_EQ(host.storedOutputDims(p), (std::vector<std::int32_t>{kFrame, 1}));
    EXPECT_EQ(frameSetting(host.output(p)), kFrameFrames);
  }
  for (std::int32_t p = 0; p < 3; ++p) EXPECT_EQ(frameSetting(host.input(p)), kFrameFrames);
  ASSERT_EQ(block->errorStatus, nullptr) << block->errorStatus;

  // Outputs over several steps, through flag 104 in its forms and once
  // through the slot.
  std::int32_t* in[3];
  for (std::int32_t p = 0; p < 3; ++p) in[p] = host.giveInputSignal(p, kFrame);
  std::int32_t* alpha = host.giveOutputSignal(0, kFrame);
  std::int32_t* beta = host.giveOutputSignal(1, kFrame);
  const struct {
    const char* how;
    double flag;  // 0: direct call of outputsMethod
    std::int32_t callArg;
  } steps[] = {
      {"flag 104", 104.0, 0},         {"flag 104, callArg -2", 104.0, -2},
      {"flag 104.9", 104.9, 1},       {"flag 2^32 + 104", 4294967296.0 + 104.0, -1},
      {"outputsMethod slot", 0.0, 0}, {"flag 104 again", 104.0, 0},
  };
  std::uint32_t state = 12345u;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.how);
    for (std::int32_t p = 0; p < 3; ++p) {
      for (std::int32_t i = 0; i < kFrame; ++i)
        in[p][i] = static_cast<std::int32_t>(nextWord(state));
    }
    in[0][0] = INT32_MIN;
    in[1][1] = INT32_MAX;
    in[2][2] = INT32_MIN;
    in[2][3] = 1 << (kFractionLength - 2);  // a quarter revolution
    std::int32_t expectedAlpha[kFrame];
    std::int32_t expectedBeta[kFrame];
    inverseParkLoop(in[0], in[1], in[2], expectedAlpha, expectedBeta, kFrame, kFractionLength);

    if (step.flag == 0.0) {
      sim::setMethodArgs(block, {.callArg = step.callArg});
      block->outputsMethod(block, 0);
    } else {
      ASSERT_TRUE(sim::methodCall(module_, block, step.flag, {.callArg = step.callArg}).completed);
    }
    for (std::int32_t i = 0; i < kFrame; ++i) {
      EXPECT_EQ(alpha[i], expectedAlpha[i])
          << "alpha[" << i << "] 0x" << std::hex << static_cast<std::uint32_t>(alpha[i])
          << " expected 0x" << static_cast<std::uint32_t>(expectedAlpha[i]);
      EXPECT_EQ(beta[i], expectedBeta[i])
          << "beta[" << i << "] 0x" << std::hex << static_cast<std::uint32_t>(beta[i])
          << " expected 0x" << static_cast<std::uint32_t>(expectedBeta[i]);
    }
  }
  EXPECT_EQ(host.guardDamage(), "");
  EXPECT_EQ(block->errorStatus, nullptr) << block->errorStatus;
  EXPECT_EQ(kivErrorCount(), 0);
  EXPECT_EQ(kivWarningCount(), 0);
}

}  // namespace
