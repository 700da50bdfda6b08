// Dimension and frame propagation against a small host: the port records and
// two dimension services that store what they are given, can refuse, can be
// absent, and trace every call.
#include "block/dims_frames.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Dims = std::vector<std::int32_t>;

std::string dimsText(const std::int32_t* dims, std::int32_t numDims) {
  if (numDims < 0) return "?";
  std::string text = "[";
  for (std::int32_t i = 0; i < numDims; ++i) text += (i ? "x" : "") + std::to_string(dims[i]);
  return text + "]";
}

struct Host {
  BlockInstance block{};
  HostContext context{};
  std::array<InputPortRecord, 3> inputs{};
  std::array<OutputPortRecord, 2> outputs{};
  std::array<Dims, 3> inputDims;
  std::array<Dims, 2> outputDims;
  std::string trace;                   // one entry per service call
  int refuseInput = -1;                // port whose input service call is refused
  int refuseOutput = -1;               // port whose output service call is refused
  const DimsInfo* proposed = nullptr;  // the DimsInfo of the method call running
  bool passedOnUnchanged = true;

  static Host* current;

  Host() {
    current = this;
    block.root = &block;
    block.hostContext = &context;
    block.inputPorts = inputs.data();
    block.outputPorts = outputs.data();
    setSizesWord(&block, SizesWord::numInputPorts, 3);
    setSizesWord(&block, SizesWord::numOutputPorts, 2);
    for (auto& p : inputs) p = {-1, 1, -1, 0, nullptr, 1, 0, nullptr, -1};
    for (auto& p : outputs) p = {-1, -1, 0, nullptr, 1, 0};
    context.setInputPortDimsInfo = &storeInput;
    context.setOutputPortDimsInfo = &storeOutput;
  }
  ~Host() { current = nullptr; }

  template <typename Port>
  static void store(Port& port, Dims& storage, const DimsInfo* info) {
    storage.assign(info->dims, info->dims + (info->numDims > 0 ? info->numDims : 0));
    port.width = info->width;
    if constexpr (requires { port.numDims; }) {
      port.numDims = info->numDims;
      port.dims = storage.data();
    }
  }
  void note(char side, std::int32_t port, const DimsInfo* info, bool refused) {
    if (!trace.empty()) trace += ' ';
    trace += side + std::to_string(port) + dimsText(info->dims, info->numDims);
    if (refused) trace += '!';
    if (info != proposed) passedOnUnchanged = false;
  }
  static std::int32_t storeInput(BlockInstance*, std::int32_t port, const DimsInfo* info) {
    const bool refused = port == current->refuseInput;
    current->note('i', port, info, refused);
    if (refused) return 0;
    store(current->inputs[port], current->inputDims[port], info);
    return 1;
  }
  static std::int32_t storeOutput(BlockInstance*, std::int32_t port, const DimsInfo* info) {
    const bool refused = port == current->refuseOutput;
    current->note('o', port, info, refused);
    if (refused) return 0;
    store(current->outputs[port], current->outputDims[port], info);
    return 1;
  }

  // Presets an input record as if the host had stored the dimensions itself.
  void presetInput(int port, const Dims& dims) {
    inputDims[port] = dims;
    inputs[port].numDims = static_cast<std::int32_t>(dims.size());
    inputs[port].dims = inputDims[port].data();
    std::int32_t width = 1;
    for (auto d : dims) width *= d;
    inputs[port].width = width;
  }

  std::string outputsText() const {
    return "o0 w" + std::to_string(outputs[0].width) + " o1 w" + std::to_string(outputs[1].width);
  }
};
Host* Host::current = nullptr;

std::string errorText(const BlockInstance& block) {
  return block.errorStatus ? block.errorStatus : "(none)";
}

// ---------------------------------------------------------------------------
// Dimensions

enum class Side { input, output };
struct DimsStep {
  Side side;
  int port;
  Dims dims;
};

struct DimsCase {
  const char* name;
  std::vector<DimsStep> steps;
  const char* trace;            // the service calls the host saw, in order
  const char* error;            // errorStatus afterwards, null for none
  const char* outputs;          // output widths afterwards
  std::int32_t out0Width = -1;  // output 0's width before the first step
  int refuseInput = -1;
  int refuseOutput = -1;
};

void PrintTo(const DimsCase& c, std::ostream* os) {
  *os << c.name;
}

void runSteps(Host& host, const std::vector<DimsStep>& steps) {
  for (const auto& step : steps) {
    std::int32_t width = 1;
    for (auto d : step.dims) width *= d;
    Dims dims = step.dims;
    const DimsInfo info{width, static_cast<std::int32_t>(dims.size()), dims.data()};
    host.proposed = &info;
    if (step.side == Side::input) {
      mdlSetInputPortDimensionInfo(&host.block, step.port, &info);
    } else {
      mdlSetOutputPortDimensionInfo(&host.block, step.port, &info);
    }
    host.proposed = nullptr;
  }
}

constexpr Side I = Side::input;
constexpr Side O = Side::output;
const char* const kNot12 = kInputNot1DOr2DMessage;
const char* const kDiffer = kInputsDifferInDimsMessage;

class DimensionPropagation : public testing::TestWithParam<DimsCase> {};

TEST_P(DimensionPropagation, StoresChecksAndHandsOn) {
  const DimsCase& c = GetParam();
  Host host;
  host.outputs[0].width = c.out0Width;
  host.refuseInput = c.refuseInput;
  host.refuseOutput = c.refuseOutput;
  runSteps(host, c.steps);
  EXPECT_EQ(host.trace, c.trace);
  EXPECT_EQ(errorText(host.block), c.error ? c.error : "(none)");
  EXPECT_EQ(host.outputsText(), c.outputs);
  EXPECT_TRUE(host.passedOnUnchanged) << "the outputs must get the host's own DimsInfo";
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, DimensionPropagation,
    testing::Values(
        DimsCase{"OneDimensionalOneAfterAnother",
                 {{I, 0, {4}}, {I, 1, {4}}, {I, 2, {4}}},
                 "i0[4] i1[4] i2[4] o0[4] o1[4]",
                 nullptr,
                 "o0 w4 o1 w4"},
        DimsCase{"TwoDimensionalInAnyOrder",
                 {{I, 2, {2, 3}}, {I, 0, {2, 3}}, {I, 1, {2, 3}}},
                 "i2[2x3] i0[2x3] i1[2x3] o0[2x3] o1[2x3]",
                 nullptr,
                 "o0 w6 o1 w6"},
        DimsCase{"UnequalDims",
                 {{I, 0, {2, 3}}, {I, 1, {2, 3}}, {I, 2, {3, 2}}},
                 "i0[2x3] i1[2x3] i2[3x2]",
                 kDiffer,
                 "o0 w-1 o1 w-1"},
        DimsCase{"FirstAndSecondDiffer",
                 {{I, 0, {5}}, {I, 1, {4}}, {I, 2, {4}}},
                 "i0[5] i1[4] i2[4]",
                 kDiffer,
                 "o0 w-1 o1 w-1"},
        DimsCase{"OneDAgainstTwoDOfTheSameWidth",
                 {{I, 0, {6}}, {I, 1, {6, 1}}, {I, 2, {6, 1}}},
                 "i0[6] i1[6x1] i2[6x1]",
                 kDiffer,
                 "o0 w-1 o1 w-1"},
        DimsCase{
            "ThreeDimensionalAtOnce", {{I, 1, {2, 2, 2}}}, "i1[2x2x2]", kNot12, "o0 w-1 o1 w-1"},
        DimsCase{"ZeroDimensionalAfterTheOthers",
                 {{I, 0, {1}}, {I, 1, {1}}, {I, 2, {}}},
                 "i0[1] i1[1] i2[]",
                 kNot12,
                 "o0 w-1 o1 w-1"},
        DimsCase{"OutputAlreadyKnownIsLeftAlone",
                 {{I, 0, {4}}, {I, 1, {4}}, {I, 2, {4}}},
                 "i0[4] i1[4] i2[4] o1[4]",
                 nullptr,
                 "o0 w7 o1 w4",
                 7},
        DimsCase{"RefusedOutputZeroEndsTheCall",
                 {{I, 0, {4}}, {I, 1, {4}}, {I, 2, {4}}},
                 "i0[4] i1[4] i2[4] o0[4]!",
                 nullptr,
                 "o0 w-1 o1 w-1",
                 -1,
                 -1,
                 0},
        DimsCase{"RefusedOutputOneIsNotExamined",
                 {{I, 0, {4}}, {I, 1, {4}}, {I, 2, {4}}},
                 "i0[4] i1[4] i2[4] o0[4] o1[4]!",
                 nullptr,
                 "o0 w4 o1 w-1",
                 -1,
                 -1,
                 1},
        DimsCase{"RefusedInputEndsBeforeAnyTest",
                 {{I, 0, {4}}, {I, 1, {4}}, {I, 2, {2, 2, 2}}},
                 "i0[4] i1[4] i2[2x2x2]!",
                 nullptr,
                 "o0 w-1 o1 w-1",
                 -1,
                 2},
        DimsCase{"LaterInputCallsCompareAgain",
                 {{I, 0, {4}}, {I, 1, {4}}, {I, 2, {3}}, {I, 2, {4}}},
                 "i0[4] i1[4] i2[3] i2[4] o0[4] o1[4]",
                 kDiffer,
                 "o0 w4 o1 w4"},
        DimsCase{"OutputMethodStoresWithoutChecks",
                 {{I, 0, {4}}, {I, 1, {4}}, {I, 2, {4}}, {O, 1, {2, 2, 2}}},
                 "i0[4] i1[4] i2[4] o0[4] o1[4] o1[2x2x2]",
                 nullptr,
                 "o0 w4 o1 w8"},
        DimsCase{"OutputsSetFirstStayAsSet",
                 {{O, 0, {9}}, {O, 1, {9}}, {I, 0, {4}}, {I, 1, {4}}, {I, 2, {4}}},
                 "o0[9] o1[9] i0[4] i1[4] i2[4]",
                 nullptr,
                 "o0 w9 o1 w9"}),
    [](const testing::TestParamInfo<DimsCase>& row) { return std::string(row.param.name); });

TEST(DimensionPropagationServices, NullInputServiceTestsTheRecordAsTheHostLeftIt) {
  Host host;
  host.context.setInputPortDimsInfo = nullptr;
  for (int p = 0; p < 3; ++p) host.presetInput(p, {4});
  runSteps(host, {{I, 1, {5}}});
  EXPECT_EQ(host.trace, "o0[5] o1[5]") << "the host's DimsInfo goes on, the record is compared";
  EXPECT_EQ(errorText(host.block), "(none)");
  EXPECT_EQ(host.inputs[1].width, 4) << "nothing stored on the input";

  Host other;
  other.context.setInputPortDimsInfo = nullptr;
  other.presetInput(0, {2, 2, 2});
  runSteps(other, {{I, 0, {8}}});
  EXPECT_EQ(errorText(other.block), kInputNot1DOr2DMessage);
}

TEST(DimensionPropagationServices, NullOutputServiceLeavesOutputsOpen) {
  Host host;
  host.context.setOutputPortDimsInfo = nullptr;
  runSteps(host, {{I, 0, {4}}, {I, 1, {4}}, {I, 2, {4}}, {O, 0, {4}}});
  EXPECT_EQ(host.trace, "i0[4] i1[4] i2[4]");
  EXPECT_EQ(errorText(host.block), "(none)");
  EXPECT_EQ(host.outputsText(), "o0 w-1 o1 w-1");
}

TEST(DimensionPropagationServices, ErrorGoesToTheRootAndIsNeverCleared) {
  Host host;
  BlockInstance root{};
  host.block.root = &root;
  runSteps(host, {{I, 0, {2, 2, 2}}});
  EXPECT_EQ(errorText(root), kInputNot1DOr2DMessage);
  EXPECT_EQ(host.block.errorStatus, nullptr);
  runSteps(host, {{I, 0, {4}}, {I, 1, {4}}, {I, 2, {4}}});
  EXPECT_EQ(errorText(root), kInputNot1DOr2DMessage) << "a later success leaves it";
}

TEST(DimensionTests, AllInputWidthsKnownWalksTheDeclaredInputs) {
  Host host;
  for (int p = 0; p < 3; ++p) host.presetInput(p, {4});
  EXPECT_TRUE(allInputWidthsKnown(&host.block));
  host.inputs[2].width = -1;
  EXPECT_FALSE(allInputWidthsKnown(&host.block));
  setSizesWord(&host.block, SizesWord::numInputPorts, 2);
  EXPECT_TRUE(allInputWidthsKnown(&host.block)) << "port 2 lies past numInputPorts";
  setSizesWord(&host.block, SizesWord::numInputPorts, 0);
  EXPECT_TRUE(allInputWidthsKnown(&host.block));
}

TEST(DimensionTests, SameDimsComparesNoEntriesBelowOneDimension) {
  Host host;
  for (int p = 0; p < 3; ++p) {
    host.inputs[p].numDims = 0;
    host.inputs[p].dims = nullptr;  // must not be read
  }
  EXPECT_TRUE(inputsHaveSameDims(&host.block, 0, 1, 2));
  host.presetInput(0, {2, 3});
  host.presetInput(1, {2, 3});
  host.presetInput(2, {2, 4});
  EXPECT_FALSE(inputsHaveSameDims(&host.block, 0, 1, 2));
  EXPECT_TRUE(inputsHaveSameDims(&host.block, 0, 1, 0));
  for (std::int32_t n : {-1, 0, 1, 2, 3}) {
    host.inputs[0].numDims = n;
    EXPECT_EQ(inputPortIs1DOr2D(&host.block, 0), n == 1 || n == 2) << "numDims " << n;
  }
}

// ---------------------------------------------------------------------------
// Frame settings

// The five stored settings: inputs 0-2, outputs 0-1.
using Settings = std::array<std::uint32_t, 5>;

struct FrameStep {
  int port;
  std::int32_t value;
  Settings after;
};

struct FrameCase {
  const char* name;
  Settings before;
  std::vector<FrameStep> steps;
};

// Every attribute bit other than the frame setting is set, so that a write
// that strays shows up.
constexpr std::uint32_t kInputOtherBits = ~kInputFrameSetting.mask();
constexpr std::uint32_t kOutputOtherBits = ~kOutputFrameSetting.mask();

std::string attributesText(const Host& host) {
  char text[160];
  std::snprintf(text, sizeof text, "in %08X %08X %08X out %08X %08X",
                static_cast<unsigned>(host.inputs[0].attributes),
                static_cast<unsigned>(host.inputs[1].attributes),
                static_cast<unsigned>(host.inputs[2].attributes),
                static_cast<unsigned>(host.outputs[0].attributes),
                static_cast<unsigned>(host.outputs[1].attributes));
  return text;
}

Settings settings(const Host& host) {
  return {frameSetting(host.inputs[0]), frameSetting(host.inputs[1]), frameSetting(host.inputs[2]),
          frameSetting(host.outputs[0]), frameSetting(host.outputs[1])};
}

void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.name;
}

class FramePropagation : public testing::TestWithParam<FrameCase> {};

TEST_P(FramePropagation, StoresAndSpreadsToInheritedPorts) {
  const FrameCase& c = GetParam();
  Host host;
  for (int i = 0; i < 3; ++i) host.inputs[i].attributes = kInputOtherBits;
  for (int i = 0; i < 2; ++i) host.outputs[i].attributes = kOutputOtherBits;
  for (int i = 0; i < 3; ++i) setFrameSetting(host.inputs[i], c.before[i]);
  for (int i = 0; i < 2; ++i) setFrameSetting(host.outputs[i], c.before[3 + i]);
  for (const auto& step : c.steps) {
    mdlSetInputPortFrameData(&host.block, step.port, step.value);
    EXPECT_EQ(settings(host), step.after)
        << "after input " << step.port << " value " << step.value << ": " << attributesText(host);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(host.inputs[i].attributes & kInputOtherBits, kInputOtherBits)
          << attributesText(host);
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(host.outputs[i].attributes & kOutputOtherBits, kOutputOtherBits)
          << attributesText(host);
  }
  EXPECT_EQ(host.block.errorStatus, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, FramePropagation,
    testing::Values(
        FrameCase{"FirstSettingSpreadsLaterOnesStayPut",
                  {3, 3, 3, 3, 3},
                  {{1, 1, {1, 1, 1, 1, 1}}, {2, 0, {1, 1, 0, 1, 1}}, {0, -1, {3, 1, 0, 1, 1}}}},
        FrameCase{
            "InheritedFirstSettingChangesNothing", {3, 3, 3, 3, 3}, {{2, -1, {3, 3, 3, 3, 3}}}},
        FrameCase{"TwoIsStoredAsNoFrames", {3, 3, 3, 3, 3}, {{0, 2, {0, 0, 0, 0, 0}}}},
        FrameCase{"ThreeIsStoredAsFrames", {3, 3, 3, 3, 3}, {{0, 3, {1, 1, 1, 1, 1}}}},
        FrameCase{"MinusTwoIsStoredAsNoFrames", {1, 1, 1, 1, 1}, {{1, -2, {1, 0, 1, 1, 1}}}},
        FrameCase{"StoredTwoReadsAsInherited",
                  {0, 2, 0, 0, 2},
                  {{0, 1, {1, 1, 0, 0, 1}}, {2, -1, {1, 1, 3, 0, 1}}}},
        FrameCase{"InheritedSettingSpreadsToInheritedPortsOnly",
                  {0, 3, 1, 3, 0},
                  {{0, -1, {3, 3, 1, 3, 0}}, {1, 0, {0, 0, 1, 0, 0}}}}),
    [](const testing::TestParamInfo<FrameCase>& row) { return std::string(row.param.name); });

TEST(FrameSettingForm, MapsValuesAndReadsInheritance) {
  struct Row {
    std::int32_t value;
    std::uint32_t stored;
  };
  for (const Row& r : {Row{-1, 3}, Row{0, 0}, Row{1, 1}, Row{2, 0}, Row{3, 1}, Row{-2, 0},
                       Row{INT32_MIN, 0}, Row{INT32_MAX, 1}}) {
    EXPECT_EQ(storedFrameSetting(r.value), r.stored)
        << "value " << r.value << " (0x" << std::hex << static_cast<std::uint32_t>(r.value) << ")";
  }
  EXPECT_FALSE(frameSettingReadsInherited(0));
  EXPECT_FALSE(frameSettingReadsInherited(1));
  EXPECT_TRUE(frameSettingReadsInherited(2));
  EXPECT_TRUE(frameSettingReadsInherited(3));
}

}  // namespace
