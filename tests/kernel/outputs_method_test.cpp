// The output method on a prepared instance: the fraction length of output
// 0's type, the element count, the ports it must not read or write past, and
// the calls in which it writes nothing.
#include "kernel/outputs_method.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fixpt/type_queries.h"
#include "host/fixedpoint/fixedpoint_host.h"

namespace {

constexpr std::int32_t kGuard = static_cast<std::int32_t>(0xDEADBEEFu);
constexpr std::int32_t kUnwritten = static_cast<std::int32_t>(0xA5A5A5A5u);
constexpr int kGuardWords = 4;

std::string word(std::int32_t v) {
  char text[40];
  std::snprintf(text, sizeof text, "%d (0x%08X)", v, static_cast<unsigned>(v));
  return text;
}

// A signed 32-bit type with the given fraction length, described to the
// fixed-point library the way a host registers it.
std::int32_t describeQType(std::int32_t id, std::int32_t fl) {
  FixedPointProperties p{};
  p.packedWord = kPropClassCode.set(0, kFxpRegisteredClassCode);
  p.packedWord = kPropIsSigned.set(p.packedWord, 1);
  p.packedWord = kPropWordLength.set(p.packedWord, 32);
  p.fixedExponent = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(fl));
  p.slopeAdjustment = 1.0;
  p.bias = 0.0;
  fxpHostDescribeType(id, &p);
  return id;
}

constexpr std::int32_t kOutputTypeId = kFxpFirstRegisteredId;
constexpr std::int32_t kInputTypeId = kFxpFirstRegisteredId + 1;

// An instance with three inputs and two outputs, each signal array exactly its
// port's width long; the output arrays are followed by guard words.
struct Block {
  BlockInstance block{};
  HostContext context{};
  std::array<InputPortRecord, 3> inputs{};
  std::array<OutputPortRecord, 2> outputs{};
  std::array<std::vector<std::int32_t>, 3> in;
  std::array<std::vector<std::int32_t>, 2> out;

  // widths: outputs 0 and 1, then inputs 0 to 2.
  Block(std::int32_t outputFl, std::array<std::int32_t, 5> widths) {
    fxpHostReset();
    block.path = "model/inverse park";
    block.root = &block;
    block.hostContext = &context;
    context.dataTypeAccess = fxpHostDataTypeAccess();
    block.inputPorts = inputs.data();
    block.outputPorts = outputs.data();
    setSizesWord(&block, SizesWord::numInputPorts, 3);
    setSizesWord(&block, SizesWord::numOutputPorts, 2);
    describeQType(kOutputTypeId, outputFl);
    // The inputs carry another fraction length: only output 0's counts.
    describeQType(kInputTypeId, outputFl == 20 ? 21 : 20);
    for (int p = 0; p < 2; ++p) {
      const std::int32_t w = widths[p];
      out[p].assign(static_cast<size_t>(w > 0 ? w : 0), kUnwritten);
      out[p].insert(out[p].end(), kGuardWords, kGuard);
      outputs[p] = {w, kOutputTypeId, 0, out[p].data(), 1, 0};
    }
    for (int p = 0; p < 3; ++p) {
      const std::int32_t w = widths[2 + p];
      in[p].assign(static_cast<size_t>(w > 0 ? w : 0), 0);
      inputs[p] = {w, 1, kInputTypeId, 0, in[p].data(), 1, 0, nullptr, 1};
    }
  }

  void run(std::int32_t task = 0) { mdlComputeOutputs(&block, task); }

  // Output element i of port p, or the guard words past the end.
  std::int32_t alpha(size_t i) const { return out[0][i]; }
  std::int32_t beta(size_t i) const { return out[1][i]; }

  // Elements from `written` on, and every guard word, still hold what the
  // host put there.
  void expectUntouchedFrom(size_t written) const {
    for (int p = 0; p < 2; ++p) {
      const size_t width = out[p].size() - kGuardWords;
      for (size_t i = written; i < out[p].size(); ++i) {
        const std::int32_t want = i < width ? kUnwritten : kGuard;
        EXPECT_EQ(out[p][i], want) << "output " << p << (i < width ? " element " : " guard ") << i
                                   << ": " << word(out[p][i]);
      }
    }
  }
};

TEST(OutputsMethod, FrameInOutputZerosFormat) {
  Block b(24, {4, 4, 4, 4, 4});
  b.in[0] = {1 << 23, -5, 13, -17};
  b.in[1] = {-(1 << 22), 3, 23, INT32_MIN};
  b.in[2] = {1398101, 1398101, 1 << 22, 0};
  const std::int32_t alpha[] = {9361900, -6, -23, -17};
  const std::int32_t beta[] = {561929, -1, 13, INT32_MIN};
  b.run();
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(b.alpha(i), alpha[i]) << "element " << i << " alpha " << word(b.alpha(i));
    EXPECT_EQ(b.beta(i), beta[i]) << "element " << i << " beta " << word(b.beta(i));
  }
  b.expectUntouchedFrom(4);
  EXPECT_EQ(b.block.errorStatus, nullptr);
}

TEST(OutputsMethod, WrapsInQ29AndIgnoresTheTaskArgument) {
  for (std::int32_t task : {0, -2}) {
    Block b(29, {1, 1, 1, 1, 1});
    b.in[0] = {INT32_MAX};
    b.in[1] = {INT32_MAX};
    b.in[2] = {1 << 26};
    b.run(task);
    EXPECT_EQ(b.alpha(0), 0) << "task " << task << " alpha " << word(b.alpha(0));
    EXPECT_EQ(b.beta(0), -1257966802) << "task " << task << " beta " << word(b.beta(0));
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
  b.in[0] = {1, 2, 3};
  b.run();
  b.expectUntouchedFrom(0);
  EXPECT_EQ(b.block.errorStatus, nullptr) << "the method reports nothing itself";
}

INSTANTIATE_TEST_SUITE_P(Range, OutputsMethodUnusableFractionLength,
                         testing::Values(UnusableFl{"Minus1", -1}, UnusableFl{"Q31", 31},
                                         UnusableFl{"Q32", 32}, UnusableFl{"Minus40", -40}),
                         [](const testing::TestParamInfo<UnusableFl>& row) {
                           return std::string(row.param.name);
                         });

TEST(OutputsMethod, FailedFractionLengthQueryWritesNothing) {
  Block b(24, {3, 3, 3, 3, 3});
  ASSERT_EQ(dspOutputPortFractionLength(&b.block, 0), 24);
  // Fail the request that fetches output 0's fraction length.
  b.block.errorStatus = nullptr;
  fxpHostFailPropertiesRequest(2);
  b.run();
  b.expectUntouchedFrom(0);
  EXPECT_EQ(b.block.errorStatus, kFractionLengthQueryFailedMessage)
      << "the query's own message stays";
}

TEST(OutputsMethod, EdgeFractionLengthsCompute) {
  for (std::int32_t fl : {0, 30}) {
    Block b(fl, {2, 2, 2, 2, 2});
    b.in[0] = {-7, 1};
    b.in[1] = {9, INT32_MAX};
    b.in[2] = {0, 0};
    b.run();
    EXPECT_EQ(b.alpha(0), -7) << "fl " << fl << " " << word(b.alpha(0));
    EXPECT_EQ(b.beta(0), 9) << "fl " << fl << " " << word(b.beta(0));
    EXPECT_EQ(b.alpha(1), 1) << "fl " << fl << " " << word(b.alpha(1));
    EXPECT_EQ(b.beta(1), INT32_MAX) << "fl " << fl << " " << word(b.beta(1));
    b.expectUntouchedFrom(2);
  }
}

struct WidthCase {
  const char* name;
  std::array<std::int32_t, 5> widths;  // outputs 0, 1, inputs 0, 1, 2
  size_t written;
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
    for (size_t i = 0; i < b.in[p].size(); ++i) b.in[p][i] = static_cast<std::int32_t>(100 * p + i);
  b.run();
  for (size_t i = 0; i < c.written; ++i) {
    EXPECT_EQ(b.alpha(i), static_cast<std::int32_t>(i)) << "element " << i << word(b.alpha(i));
    EXPECT_EQ(b.beta(i), static_cast<std::int32_t>(100 + i)) << "element " << i << word(b.beta(i));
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
