// The copy block through the gateway, as a host drives it: its own module file
// built by the same helper as the inverse Park module, loaded and driven through
// initialization, propagation and outputs; and both blocks served side by side
// by one gateway in this program.
#include "tests/copy_block/copy_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "block/descriptor.h"
#include "gateway/corvane/entry_point.h"
#include "gateway/corvane/generic_methods.h"
#include "gateway/host_api.h"
#include "gateway/host_record_access.h"
#include "gateway/method_flags.h"
#include "host/kiv/kiv_host.h"
#include "host/sim/instance_builder.h"
#include "host/sim/module_loader.h"
#include "host/vy/vy_host.h"

namespace {

// The gateway serving each block in this program, as a module's kivFunction does.
void HOST_CALL linkedCopyBlock(std::int32_t nlhs, vyArray** plhs, std::int32_t nrhs,
                               const vyArray** prhs) {
  serveCall(copy_block::kDescriptor, nlhs, plhs, nrhs, prhs);
}
void HOST_CALL linkedInverseParkBlock(std::int32_t nlhs, vyArray** plhs, std::int32_t nrhs,
                                      const vyArray** prhs) {
  serveCall(inverse_park_block::kDescriptor, nlhs, plhs, nrhs, prhs);
}

void HOST_CALL hostMethod(BlockInstance*) {}

enum class Entry { loaded, linked };

class CopyModule : public ::testing::TestWithParam<Entry> {
 protected:
  void SetUp() override {
    kivClearMessages();
    if (GetParam() == Entry::linked) {
      module_ = {nullptr, &linkedCopyBlock, "", copy_block::kBlockName};
      return;
    }
    std::string error;
    ASSERT_TRUE(sim::loadModule(BQX_COPY_MODULE_PATH, module_, error)) << error;
  }
  void TearDown() override {
    sim::unloadModule(module_);
    vyFreeAll();
  }
  sim::LoadedModule module_;
};

TEST_P(CopyModule, InitializesPropagatesAndCopies) {
  // The module file carries the block's name, which the name check compares.
  ASSERT_EQ(module_.moduleName, copy_block::kBlockName);
  sim::InstanceOptions options;
  options.moduleName = module_.moduleName;
  sim::HostInstance host(options);
  BlockInstance* block = host.block();
  block->zeroCrossingsMethod = hostMethod;
  block->methodAfterZeroCrossings = hostMethod;

  // Initialization: one input, one output, the descriptor's slots.
  const sim::InitOutcome init = sim::initializeInstance(module_, block);
  ASSERT_TRUE(init.call.completed) << init.call.error;
  const double* sizes = vyGetPr(init.sizesVector);
  EXPECT_EQ(sizes[static_cast<int>(SizesWord::numInputPorts)], copy_block::kNumInputPorts);
  EXPECT_EQ(sizes[static_cast<int>(SizesWord::numOutputPorts)], copy_block::kNumOutputPorts);
  EXPECT_EQ(sizes[static_cast<int>(SizesWord::numSampleTimes)], 1.0);
  EXPECT_EQ(sizes[static_cast<int>(SizesWord::version)], BLOCK_INSTANCE_VERSION);
  EXPECT_EQ(sizes[static_cast<int>(SizesWord::options)], 8192.0);  // bit 13 alone
  EXPECT_TRUE(usesPortDimsInfo(block));
  EXPECT_EQ(host.input(0).directFeedThrough, 1);
  // What the descriptor leaves to the host stays the host's; its generic methods are the
  // gateway's.
  EXPECT_EQ(block->zeroCrossingsMethod, &hostMethod);
  EXPECT_EQ(block->methodAfterZeroCrossings, &hostMethod);
  EXPECT_EQ(block->workWidthsMethod, nullptr);
  EXPECT_EQ(host.extMethods()->inputPortFrameDataMethod, nullptr);
  ASSERT_NE(block->checkParametersMethod, nullptr);
  ASSERT_NE(block->nextVarHitMethod, nullptr);
  block->nextVarHitMethod(block);
  EXPECT_STREQ(block->errorStatus, kNoVariableSampleTimeMessage);
  block->errorStatus = nullptr;

  // Method calls: the block's rows, its slots, and the gateway's texts for the rest.
  ASSERT_TRUE(sim::methodCall(module_, block, 101.0).completed);
  EXPECT_EQ(block->sampleTimes[0], copy_block::kSamplePeriod);
  EXPECT_EQ(block->offsetTimes[0], copy_block::kSampleOffset);
  ASSERT_TRUE(sim::methodCall(module_, block, 112.0).completed);
  EXPECT_EQ(block->errorStatus, nullptr);

  ASSERT_TRUE(sim::methodCall(module_, block, 113.0, {.callArg = 0, .intArg = 0}).completed);
  EXPECT_STREQ(block->errorStatus, copy_block::kNotInt32Message);
  EXPECT_EQ(host.input(0).dataTypeId, -1);
  block->errorStatus = nullptr;
  ASSERT_TRUE(sim::methodCall(module_, block, 113.0, {.callArg = 0, .intArg = 6}).completed);
  EXPECT_EQ(host.input(0).dataTypeId, 6);
  EXPECT_EQ(host.output(0).dataTypeId, 6);

  std::int32_t dims[2] = {5, 1};
  const DimsInfo five{5, 2, dims};
  ASSERT_TRUE(sim::methodCall(module_, block, 126.0, {.callArg = 0, .dimsArg = &five}).completed);
  EXPECT_EQ(host.input(0).width, 5);
  EXPECT_EQ(host.output(0).width, 5);
  EXPECT_EQ(host.storedOutputDims(0), (std::vector<std::int32_t>{5, 1}));
  ASSERT_EQ(block->errorStatus, nullptr) << block->errorStatus;

  for (const auto& [flag, text] : {std::pair{128.0, "Unexpected call to mdlSetInputPortFrameData"},
                                   std::pair{115.0, "Unexpected call to mdlSetInputPortWidth"},
                                   std::pair{103.0, kNoVariableSampleTimeMessage},
                                   std::pair{102.0, "Invalid flag encountered in corvane"}}) {
    SCOPED_TRACE(flag);
    block->errorStatus = nullptr;
    ASSERT_TRUE(sim::methodCall(module_, block, flag).completed);
    EXPECT_STREQ(block->errorStatus, text);
  }
  block->errorStatus = nullptr;

  // Outputs, through flag 104 and through the slot: the words, and nothing past them.
  std::int32_t* in = host.giveInputSignal(0, 5);
  std::int32_t* out = host.giveOutputSignal(0, 5);
  const std::vector<std::int32_t> words = {INT32_MIN, -1, 0, 1, INT32_MAX};
  for (const bool viaFlag : {true, false}) {
    SCOPED_TRACE(viaFlag ? "flag 104" : "outputsMethod slot");
    for (std::int32_t i = 0; i < 5; ++i) {
      in[i] = words[static_cast<std::size_t>(viaFlag ? i : 4 - i)];
      out[i] = 0x0BADF00D;
    }
    if (viaFlag) {
      ASSERT_TRUE(sim::methodCall(module_, block, 104.0).completed);
    } else {
      block->outputsMethod(block, 0);
    }
    EXPECT_EQ(std::vector<std::int32_t>(out, out + 5), std::vector<std::int32_t>(in, in + 5));
  }
  EXPECT_EQ(host.guardDamage(), "");
  EXPECT_EQ(block->errorStatus, nullptr);
}

// The name check and the stand-alone instance use the descriptor's name.
TEST_P(CopyModule, NameCheckAndStandAloneUseTheBlocksName) {
  sim::InstanceOptions options;
  options.moduleName = inverse_park_block::kBlockName;
  sim::HostInstance host(options);
  const sim::InitOutcome wrong = sim::initializeInstance(module_, host.block());
  ASSERT_FALSE(wrong.call.completed);
  EXPECT_NE(wrong.call.error.find("S_FUNCTION_NAME bqx_copy_block\""), std::string::npos)
      << wrong.call.error;
  EXPECT_EQ(host.block()->sizesMethod, nullptr);

  const sim::InitOutcome alone = sim::initializeStandAlone(module_);
  ASSERT_TRUE(alone.call.completed) << alone.call.error;
  const double* sizes = vyGetPr(alone.sizesVector);
  EXPECT_EQ(sizes[static_cast<int>(SizesWord::numInputPorts)], 1.0);
  EXPECT_EQ(sizes[static_cast<int>(SizesWord::numOutputPorts)], 1.0);
  EXPECT_EQ(sizes[static_cast<int>(SizesWord::flags)], static_cast<double>(kFlagPortCountsSet));
}

INSTANTIATE_TEST_SUITE_P(Entries, CopyModule, ::testing::Values(Entry::loaded, Entry::linked),
                         [](const auto& entry) {
                           return entry.param == Entry::loaded ? "Loaded" : "Linked";
                         });

// Two blocks, one gateway, one program: each instance gets its own block's ports and methods.
TEST(TwoBlocks, OneGatewayServesEachByItsDescriptor) {
  const sim::LoadedModule copy{nullptr, &linkedCopyBlock, "", copy_block::kBlockName};
  const sim::LoadedModule park{nullptr, &linkedInverseParkBlock, "",
                               inverse_park_block::kBlockName};
  sim::InstanceOptions copyOptions;
  copyOptions.moduleName = copy_block::kBlockName;
  sim::HostInstance copyHost(copyOptions);
  sim::HostInstance parkHost;  // named like the inverse Park block
  ASSERT_TRUE(sim::initializeInstance(copy, copyHost.block()).call.completed);
  ASSERT_TRUE(sim::initializeInstance(park, parkHost.block()).call.completed);
  for (const auto& [host, descriptor] : {std::pair{&copyHost, &copy_block::kDescriptor},
                                         std::pair{&parkHost, &inverse_park_block::kDescriptor}}) {
    SCOPED_TRACE(descriptor->name);
    BlockInstance* block = host->block();
    EXPECT_EQ(numInputPorts(block), descriptor->ports.numInputPorts);
    EXPECT_EQ(numOutputPorts(block), descriptor->ports.numOutputPorts);
    EXPECT_EQ(block->outputsMethod, descriptor->slots.outputs);
    EXPECT_EQ(block->inputPortDataTypeMethod, descriptor->slots.inputPortDataType);
  }
  EXPECT_NE(copyHost.block()->outputsMethod, parkHost.block()->outputsMethod);
  vyFreeAll();
}

}  // namespace
