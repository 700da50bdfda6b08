// The strict stand-in host: what it builds, what its services store and
// answer, what they refuse, what they trace, and that misuse is caught.
#include "host/sim/instance_builder.h"
#include "gateway/host_record_access.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using sim::HostInstance;
using sim::HostService;
using sim::InstanceOptions;

// Calls through the instance's own pointer and context, as a block would, and returns the
// service's answer: 1 accepted, 0 refused. The pointer must not be null, so a host built without
// this service cannot be used here.
std::int32_t declareInputs(HostInstance& host, std::int32_t count) {
  BlockInstance* b = host.block();
  return b->setNumInputPorts(b->setNumInputPortsContext, count);
}
std::int32_t declareOutputs(HostInstance& host, std::int32_t count) {
  BlockInstance* b = host.block();
  return b->setNumOutputPorts(b->setNumOutputPortsContext, count);
}
// Passes the address of the caller's own info, not of a copy; the refusal test relies on this when
// it compares the traced pointer with its local one.
std::int32_t storeInputDims(HostInstance& host, std::int32_t port, const DimsInfo& info) {
  return host.context()->setInputPortDimsInfo(host.block(), port, &info);
}

TEST(InstanceBuilder, BuildsTheInstanceAHostHandsOver) {
  DataTypeAccess access{};
  InstanceOptions options;
  options.dataTypeAccess = &access;
  options.mode = 3;
  HostInstance host(options);
  BlockInstance* b = host.block();
  EXPECT_EQ(b->root, b);
  EXPECT_EQ(b->errorStatus, nullptr);
  EXPECT_STREQ(b->moduleName, "brennoquax");
  EXPECT_STREQ(b->path, "model/brennoquax");
  EXPECT_EQ(b->hostContext, host.context());
  EXPECT_EQ(b->extMethods, host.extMethods());
  EXPECT_EQ(host.context()->mode, 3);
  EXPECT_EQ(host.context()->dataTypeAccess, &access);
  EXPECT_NE(b->setNumInputPorts, nullptr);
  EXPECT_NE(b->setNumOutputPorts, nullptr);
  EXPECT_NE(host.context()->setInputPortDimsInfo, nullptr);
  EXPECT_NE(host.context()->setOutputPortDimsInfo, nullptr);
  EXPECT_NE(b->dataTypeSizeService, nullptr);
  EXPECT_EQ(b->inputPorts, nullptr);
  ASSERT_NE(b->sampleTimes, nullptr);
  EXPECT_EQ(b->sampleTimes[0], 0.0);
  EXPECT_EQ(b->offsetTimes[0], 0.0);
  // Baseline: a freshly built instance already has its guards in place and undamaged, so later
  // damage comes from a write made after construction.
  EXPECT_EQ(host.guardDamage(), "");
  for (std::uint32_t word : b->sizes) EXPECT_EQ(word, 0u);

  // The setters change the instance already handed out: b was fetched before them and must show
  // the new root, name and argument.
  BlockInstance other{};
  host.setRoot(&other);
  host.setModuleName("renamed");
  host.setCallArg(-2);
  EXPECT_EQ(b->root, &other);
  EXPECT_STREQ(b->moduleName, "renamed");
  EXPECT_EQ(callArg(b), -2);
}

TEST(InstanceBuilder, LeavesServicesNullOnRequest) {
  InstanceOptions options;
  options.setNumInputPorts = options.setNumOutputPorts = false;
  options.setInputPortDimsInfo = options.setOutputPortDimsInfo = options.dataTypeSize = false;
  HostInstance host(options);
  EXPECT_EQ(host.block()->setNumInputPorts, nullptr);
  EXPECT_EQ(host.block()->setNumOutputPorts, nullptr);
  EXPECT_EQ(host.context()->setInputPortDimsInfo, nullptr);
  EXPECT_EQ(host.context()->setOutputPortDimsInfo, nullptr);
  EXPECT_EQ(host.block()->dataTypeSizeService, nullptr);
}

TEST(InstanceBuilder, PortCountServicesAllocateRecordsOrRefuse) {
  InstanceOptions options;
  // A recognisable bit pattern, so the check below shows that each new record is copied from the
  // template rather than merely zeroed.
  options.inputTemplate.attributes = 0xFFFFFFC0u;
  HostInstance host(options);
  // The refusal switches are read at call time; this one is turned off again further down and the
  // same host then accepts.
  host.refuse.setNumOutputPorts = true;
  ASSERT_EQ(declareInputs(host, 3), 1);
  EXPECT_EQ(numInputPorts(host.block()), 3);
  ASSERT_NE(host.block()->inputPorts, nullptr);
  for (int p = 0; p < 3; ++p) {
    const InputPortRecord& r = host.block()->inputPorts[p];
    // -1 marks width, type and dimension count as not set yet.
    EXPECT_EQ(r.width, -1);
    EXPECT_EQ(r.dataTypeId, -1);
    EXPECT_EQ(r.numDims, -1);
    EXPECT_EQ(r.attributes, 0xFFFFFFC0u);
  }
  // A refusal leaves nothing half done: the count stays 0 and no records appear.
  EXPECT_EQ(declareOutputs(host, 2), 0);
  EXPECT_EQ(numOutputPorts(host.block()), 0);
  EXPECT_EQ(host.block()->outputPorts, nullptr);
  host.refuse.setNumOutputPorts = false;
  // Zero ports is a valid request that allocates nothing. A null record array therefore does not
  // tell a refusal from an empty port list; only the return value does.
  EXPECT_EQ(declareOutputs(host, 0), 1);
  EXPECT_EQ(host.block()->outputPorts, nullptr);
  // Refused calls are traced as well, in call order and with their answer.
  EXPECT_EQ(host.traceText(),
            "setNumInputPorts(3) -> 1\nsetNumOutputPorts(2) -> 0\nsetNumOutputPorts(0) -> 1\n");
}

TEST(InstanceBuilder, DimsServicesStoreACopyAndDeriveTheWidth) {
  struct Case {
    std::int32_t width;
    std::int32_t numDims;
    std::vector<std::int32_t> dims;
  };
  // Each width fits its dims, since the host aborts on a mismatch. It is the product of the dims,
  // 2*3*4 = 24, and 0 for {0, 5}; one unknown dim (-1) makes the width -1. With no dims, numDims 0
  // goes with width 1 and numDims -1 with width -1.
  const Case cases[] = {
      {4, 1, {4}},      {6, 2, {2, 3}}, {24, 3, {2, 3, 4}}, {0, 2, {0, 5}},
      {-1, 2, {-1, 3}}, {-1, -1, {}},   {1, 0, {}},
  };
  HostInstance host;
  ASSERT_EQ(declareInputs(host, 1), 1);
  ASSERT_EQ(declareOutputs(host, 1), 1);
  // All cases reuse one port, so each must fully replace the one before: {-1, 3} is followed by a
  // case without dims, whose record must end with a null dims pointer.
  for (const Case& c : cases) {
    std::vector<std::int32_t> dims = c.dims;
    // An empty vector's data() may or may not be null, so null is passed explicitly.
    DimsInfo info{c.width, c.numDims, dims.empty() ? nullptr : dims.data()};
    SCOPED_TRACE(testing::Message() << "width " << c.width << " numDims " << c.numDims);
    ASSERT_EQ(storeInputDims(host, 0, info), 1);
    ASSERT_EQ(host.context()->setOutputPortDimsInfo(host.block(), 0, &info), 1);
    for (std::int32_t& d : dims) d = 99;  // the host keeps its own copy
    const InputPortRecord& in = host.input(0);
    EXPECT_EQ(in.width, c.width);
    EXPECT_EQ(in.numDims, c.numDims);
    EXPECT_EQ(host.storedInputDims(0), c.dims);
    EXPECT_EQ(host.storedOutputDims(0), c.dims);
    EXPECT_EQ(host.output(0).width, c.width);
    if (c.numDims > 0) {
      ASSERT_NE(in.dims, nullptr);
      EXPECT_EQ(std::vector<std::int32_t>(in.dims, in.dims + in.numDims), c.dims);
    } else {
      EXPECT_EQ(in.dims, nullptr);
    }
  }
}

TEST(InstanceBuilder, RefusedDimsLeaveThePortAsItWas) {
  HostInstance host;
  ASSERT_EQ(declareInputs(host, 2), 1);
  // Refusal is per port: port 0 still accepts the very same info.
  host.refuse.inputDims.insert(1);
  std::int32_t dims[2] = {2, 3};
  const DimsInfo info{6, 2, dims};
  EXPECT_EQ(storeInputDims(host, 0, info), 1);
  EXPECT_EQ(storeInputDims(host, 1, info), 0);
  EXPECT_EQ(host.input(1).width, -1);
  EXPECT_EQ(host.input(1).numDims, -1);
  EXPECT_TRUE(host.storedInputDims(1).empty());
  // One port-count call and two dims calls make three entries, so index 2 is the refused one.
  ASSERT_EQ(host.trace().size(), 3u);
  EXPECT_EQ(host.trace()[2].text(), "setInputPortDimsInfo(1, w6 [2x3]) -> 0");
  // The trace holds the caller's pointer, which may be followed only while that info is alive.
  EXPECT_EQ(host.trace()[2].dimsInfo, &info);
  EXPECT_EQ(host.callCount(HostService::setInputPortDimsInfo), 2);
}

TEST(InstanceBuilder, DataTypeSizeServiceKnowsTheBuiltInsAndRegisteredIds) {
  HostInstance host;
  host.setDataTypeSize(9, 4);
  BlockInstance* b = host.block();
  // Indexed by type id, giving bytes per element for ids 0 to 8. Id 9 is the first that has a size
  // only because it was registered above.
  const std::int32_t expected[] = {8, 4, 1, 1, 2, 2, 4, 4, 1};
  for (std::int32_t id = 0; id < 9; ++id) {
    EXPECT_EQ(b->dataTypeSizeService(b->dataTypeSizeContext, id), expected[id]) << "id " << id;
  }
  EXPECT_EQ(b->dataTypeSizeService(b->dataTypeSizeContext, 9), 4);
  EXPECT_EQ(b->dataTypeSizeService(b->dataTypeSizeContext, 10), 0);  // unknown: cannot size
  EXPECT_EQ(b->dataTypeSizeService(b->dataTypeSizeContext, -1), 0);
  // Nine built-in ids plus 9, 10 and -1 make twelve; queries answered with 0 count too.
  EXPECT_EQ(host.callCount(HostService::dataTypeSize), 12);
  EXPECT_EQ(host.trace().back().text(), "dataTypeSizeService(-1) -> 0");
}

TEST(InstanceBuilder, GuardWordsReportDamageInHex) {
  HostInstance host;
  ASSERT_EQ(declareOutputs(host, 1), 1);
  std::int32_t* signal = host.giveOutputSignal(0, 4);
  EXPECT_EQ(host.output(0).signal, signal);
  // Setting every bit in all four elements must not count as damage, because only words outside
  // the signal are guards.
  for (int i = 0; i < 4; ++i) signal[i] = -1;
  EXPECT_EQ(host.guardDamage(), "");
  signal[4] = 0x12345678;              // one past the end, still inside the host's guard zone
  signal[-1] = 0;                      // one before the start
  // The sample-time guard is reported as 64 bits: the double 2.0 has the bit pattern
  // 0x4000000000000000.
  host.block()->sampleTimes[1] = 2.0;  // past the one sample-time slot
  // Reports follow position, not the order of writing: element 4 was overwritten first, yet
  // element -1 is listed first.
  EXPECT_EQ(host.guardDamage(),
            "output 0: guard word at element -1 is 0x00000000\n"
            "output 0: guard word at element 4 is 0x12345678\n"
            "sampleTimes: guard at element 1 is 0x4000000000000000\n");
}

using InstanceBuilderDeathTest = testing::Test;

// Each death statement runs in a child process and builds its own host there, so an abort leaves
// nothing behind for the next one. The expected text is a regular expression matched against
// stderr, hence the escaped parentheses.
TEST(InstanceBuilderDeathTest, MisuseOfAServiceAborts) {
  std::int32_t dims[1] = {4};
  // A valid info, used where the call itself is the misuse, so that the dims checks cannot be what
  // aborts.
  const DimsInfo four{4, 1, dims};
  const DimsInfo wrongWidth{5, 1, dims};
  const DimsInfo missingDims{4, 1, nullptr};
  EXPECT_DEATH(
      {
        HostInstance host;
        storeInputDims(host, 0, four);
      },
      "setInputPortDimsInfo\\(0\\) before the port count was set");
  // Valid ports are 0 to 2, so 3 is the first one out of range.
  EXPECT_DEATH(
      {
        HostInstance host;
        declareInputs(host, 3);
        storeInputDims(host, 3, four);
      },
      "port 3 out of range \\(3 ports\\)");
  EXPECT_DEATH(
      {
        HostInstance host;
        declareInputs(host, -1);
      },
      "negative count -1");
  EXPECT_DEATH(
      {
        HostInstance host;
        declareInputs(host, 1);
        host.context()->setInputPortDimsInfo(host.block(), 0, nullptr);
      },
      "null DimsInfo");
  EXPECT_DEATH(
      {
        HostInstance host;
        declareInputs(host, 1);
        storeInputDims(host, 0, wrongWidth);
      },
      "width 5 does not match its dims");
  EXPECT_DEATH(
      {
        HostInstance host;
        declareInputs(host, 1);
        storeInputDims(host, 0, missingDims);
      },
      "null dims vector");
  // A live host exists, but the block passed is not the one it built; the dims services identify
  // their host by the block pointer.
  EXPECT_DEATH(
      {
        HostInstance host;
        BlockInstance stranger{};
        host.context()->setInputPortDimsInfo(&stranger, 0, &four);
      },
      "no live host built");
  // The port-count services identify their host by the context pointer instead, so a foreign
  // context must be caught separately.
  EXPECT_DEATH(
      {
        HostInstance host;
        int notAHost = 0;
        host.block()->setNumInputPorts(&notAHost, 1);
      },
      "no live host instance");
  // The test-side accessor is checked too: with no ports declared there is no record to refer to.
  EXPECT_DEATH(
      {
        HostInstance host;
        host.input(0);
      },
      "input port 0 does not exist");
}

}  // namespace
