// The output method on a prepared instance: the fraction length of output
// 0's type, the element count, the ports it must not read or write past, and
// the calls in which it writes nothing.
#include "block/outputs_method.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fixpt/type_queries.h"
#include "gateway/host_api.h"
#include "host/fixedpoint/fixedpoint_host.h"
#include "host/sim/instance_builder.h"
#include "tests/support/word_format.h"

using namespace inverse_park_block;

namespace {

constexpr std::int32_t kUnwritten = static_cast<std::int32_t>(0xA5A5A5A5u);

sim::InstanceOptions freshHost() {
  fxpHostReset();
  sim::InstanceOptions options;
  options.dataTypeAccess = fxpHostDataTypeAccess();
  return options;
}

// A built instance with three inputs and two outputs whose widths the host
// has stored, each signal buffer exactly its port's width long between the
// host's guard words, and output 0 of a signed 32-bit type with the given
// fraction length. The inputs carry another fraction length: only output 0's
// counts.
struct Block {
  // widths: outputs 0 and 1, then inputs 0 to 2.
  Block(std::int32_t outputFl, std::array<std::int32_t, 5> widths) : host(freshHost()) {
    BlockInstance* b = host.block();
    b->setNumInputPorts(b->setNumInputPortsContext, 3);
    b->setNumOutputPorts(b->setNumOutputPortsContext, 2);
    const std::int32_t outputType = registerQ32(outputFl);
    const std::int32_t inputType = registerQ32(outputFl == 20 ? 21 : 20);
    for (int p = 0; p < 2; ++p) {
      storeWidth(host.context()->setOutputPortDimsInfo, p, widths[p]);
      host.output(p).dataTypeId = outputType;
      out[p] = host.giveOutputSignal(p, std::max(widths[p], 0));
      outWidth[p] = std::max(widths[p], 0);
      std::fill(out[p], out[p] + outWidth[p], kUnwritten);
    }
    for (int p = 0; p < 3; ++p) {
      storeWidth(host.context()->setInputPortDimsInfo, p, widths[2 + p]);
      host.input(p).dataTypeId = inputType;
      in[p] = host.giveInputSignal(p, std::max(widths[2 + p], 0));
    }
    host.clearTrace();
  }

  // The id the fixed-point library gives the type, registered as a host would.
  std::int32_t registerQ32(std::int32_t fl) {
    const FxpHostRegistration type = fxpHostRegisterSignalType(host.block(), fl);
    EXPECT_EQ(type.error, nullptr);
    return type.id;
  }

  void storeWidth(SetPortDimsInfoFn service, std::int32_t port, std::int32_t width) {
    std::int32_t dims[1] = {width};
    const DimsInfo info = width < 0 ? DynamicDimsInfo : DimsInfo{width, 1, dims};
    ASSERT_NE(service(host.block(), port, &info), 0);
  }

  void set(int port, std::initializer_list<std::int32_t> values) {
    std::copy(values.begin(), values.end(), in[port]);
  }
  void run(std::int32_t task = 0) { mdlComputeOutputs(host.block(), task); }
  std::int32_t alpha(std::int32_t i) const { return out[0][i]; }
  std::int32_t beta(std::int32_t i) const { return out[1][i]; }

  // Elements from `written` on still hold what the host put there, and every
  // guard word is intact.
  void expectUntouchedFrom(std::int32_t written) const {
    for (int p = 0; p < 2; ++p) {
      for (std::int32_t i = written; i < outWidth[p]; ++i) {
        EXPECT_EQ(out[p][i], kUnwritten)
            << "output " << p << " element " << i << ": " << hexWord(out[p][i]);
      }
    }
    EXPECT_EQ(host.guardDamage(), "");
  }

  sim::HostInstance host;
  std::array<std::int32_t*, 3> in{};
  std::array<std::int32_t*, 2> out{};
  std::array<std::int32_t, 2> outWidth{};
};

TEST(OutputsMethod, FrameInOutputZerosFormat) {
  Block b(24, {4, 4, 4, 4, 4});
  b.set(0, {1 << 23, -5, 13, -17});
  b.set(1, {-(1 << 22), 3, 23, INT32_MIN});
  b.set(2, {1398101, 1398101, 1 << 22, 0});
  const std::int32_t alpha[] = {9361900, -6, -23, -17};
  const std::int32_t beta[] = {561929, -1, 13, INT32_MIN};
  b.run();
  for (std::int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(b.alpha(i), alpha[i]) << "element " << i << " alpha " << hexWord(b.alpha(i));
    EXPECT_EQ(b.beta(i), beta[i]) << "element " << i << " beta " << hexWord(b.beta(i));
  }
  b.expectUntouchedFrom(4);
  EXPECT_EQ(b.host.block()->errorStatus, nullptr);
}

TEST(OutputsMethod, WrapsInQ29AndIgnoresTheTaskArgument) {
  for (std::int32_t task : {0, -2}) {
    Block b(29, {1, 1, 1, 1, 1});
    b.set(0, {INT32_MAX});
    b.set(1, {INT32_MAX});
    b.set(2, {1 << 26});
    b.run(task);
    EXPECT_EQ(b.alpha(0), 0) << "task " << task << " alpha " << hexWord(b.alpha(0));
    EXPECT_EQ(b.beta(0), -1257966802) << "task " << task << " beta " << hexWord(b.beta(0));
    b.expectUntouchedFrom(1);
  }
}

TEST(OutputsMethod, AsksForTheFractionLengthOncePerCall) {
  Block one(24, {1, 1, 1, 1, 1});
  std::int32_t before = fxpHostPropertiesRequestCount();
  one.run();
  const std::int32_t perCall = fxpHostPropertiesRequestCount() - before;
  EXPECT_GT(perCall, 0);

  Block many(24, {16, 16, 16, 16, 16});
  before = fxpHostPropertiesRequestCount();
  many.run();
  EXPECT_EQ(fxpHostPropertiesRequestCount() - before, perCall) << "independent of the width";
}

// The fraction length is the first thing asked, whatever the width.
TEST(OutputsMethod, NoElementsWritesNothing) {
  for (std::int32_t width : {0, -1}) {
    Block b(24, {width, width, width, width, width});
    const std::int32_t before = fxpHostPropertiesRequestCount();
    b.run();
    b.expectUntouchedFrom(0);
    EXPECT_GT(fxpHostPropertiesRequestCount(), before) << "width " << width;
  }
}

struct UnusableFl {
  const char* name;
  std::int32_t fl;
};

void PrintTo(const UnusableFl& c, std::ostream* os) {
  *os << c.name;
}

class OutputsMethodUnusableFractionLength : public testing::TestWithParam<UnusableFl> {};

// Shifts outside their domain would give meaningless words; the outputs keep
// what they held.
TEST_P(OutputsMethodUnusableFractionLength, WritesNothing) {
  Block b(GetParam().fl, {3, 3, 3, 3, 3});
  b.set(0, {1, 2, 3});
  b.run();
  b.expectUntouchedFrom(0);
  EXPECT_EQ(b.host.block()->errorStatus, nullptr) << "the method reports nothing itself";
}

INSTANTIATE_TEST_SUITE_P(Range, OutputsMethodUnusableFractionLength,
                         testing::Values(UnusableFl{"Minus1", -1}, UnusableFl{"Q31", 31},
                                         UnusableFl{"Q32", 32}, UnusableFl{"Minus40", -40}),
                         [](const testing::TestParamInfo<UnusableFl>& row) {
                           return std::string(row.param.name);
                         });

TEST(OutputsMethod, FailedFractionLengthQueryWritesNothing) {
  Block b(24, {3, 3, 3, 3, 3});
  ASSERT_EQ(dspOutputPortFractionLength(b.host.block(), 0), 24);
  // Fail the request that fetches output 0's fraction length.
  b.host.block()->errorStatus = nullptr;
  fxpHostFailPropertiesRequest(2);
  b.run();
  b.expectUntouchedFrom(0);
  EXPECT_EQ(b.host.block()->errorStatus, kFractionLengthQueryFailedMessage)
      << "the query's own message stays";
}

TEST(OutputsMethod, EdgeFractionLengthsCompute) {
  for (std::int32_t fl : {0, 30}) {
    Block b(fl, {2, 2, 2, 2, 2});
    b.set(0, {-7, 1});
    b.set(1, {9, INT32_MAX});
    b.set(2, {0, 0});
    b.run();
    EXPECT_EQ(b.alpha(0), -7) << "fl " << fl << " " << hexWord(b.alpha(0));
    EXPECT_EQ(b.beta(0), 9) << "fl " << fl << " " << hexWord(b.beta(0));
    EXPECT_EQ(b.alpha(1), 1) << "fl " << fl << " " << hexWord(b.alpha(1));
    EXPECT_EQ(b.beta(1), INT32_MAX) << "fl " << fl << " " << hexWord(b.beta(1));
    b.expectUntouchedFrom(2);
  }
}

struct WidthCase {
  const char* name;
  std::array<std::int32_t, 5> widths;  // outputs 0, 1, inputs 0, 1, 2
  std::int32_t written;
};

void PrintTo(const WidthCase& c, std::ostream* os) {
  *os << c.name;
}

class OutputsMethodWidths : public testing::TestWithParam<WidthCase> {};

// θ = 0 makes alpha = d and beta = q, so every written element shows its index.
TEST_P(OutputsMethodWidths, NeverRunsPastAnyPort) {
  const WidthCase& c = GetParam();
  Block b(16, c.widths);
  for (int p = 0; p < 2; ++p)
    for (std::int32_t i = 0; i < c.widths[2 + p]; ++i) b.in[p][i] = 100 * p + i;
  b.run();
  for (std::int32_t i = 0; i < c.written; ++i) {
    EXPECT_EQ(b.alpha(i), static_cast<std::int32_t>(i)) << "element " << i << hexWord(b.alpha(i));
    EXPECT_EQ(b.beta(i), static_cast<std::int32_t>(100 + i))
        << "element " << i << hexWord(b.beta(i));
  }
  b.expectUntouchedFrom(c.written);
}

INSTANTIATE_TEST_SUITE_P(Ports, OutputsMethodWidths,
                         testing::Values(WidthCase{"Consistent", {5, 5, 5, 5, 5}, 5},
                                         WidthCase{"OutputZeroNarrower", {2, 5, 5, 5, 5}, 2},
                                         WidthCase{"OutputOneNarrower", {5, 3, 5, 5, 5}, 3},
                                         WidthCase{"InputZeroNarrower", {5, 5, 1, 5, 5}, 1},
                                         WidthCase{"InputOneNarrower", {5, 5, 5, 4, 5}, 4},
                                         WidthCase{"AngleNarrower", {5, 5, 5, 5, 2}, 2},
                                         WidthCase{"InputUnknown", {5, 5, 5, -1, 5}, 0},
                                         WidthCase{"OutputOneEmpty", {5, 0, 5, 5, 5}, 0}),
                         [](const testing::TestParamInfo<WidthCase>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
