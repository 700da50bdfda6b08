// Dimension and frame propagation through the stand-in host: its dimension
// services store what they are given, can refuse or be absent, and trace
// every call.
#include "block/dims_frames.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gateway/host_record_access.h"
#include "host/sim/instance_builder.h"

using namespace inverse_park_block;

namespace {

using Dims = std::vector<std::int32_t>;
using sim::HostService;

// A negative count gives "?" because there is then no meaningful list to print. Otherwise the
// entries are joined with "x", so {2, 3} gives "[2x3]", and an empty list with a count of 0 gives
// "[]".
std::string dimsText(const Dims& dims, std::int32_t numDims) {
  if (numDims < 0) return "?";
  std::string text = "[";
  for (std::size_t i = 0; i < dims.size(); ++i) text += (i ? "x" : "") + std::to_string(dims[i]);
  return text + "]";
}

// A false flag leaves that dimension service out of the host, which is how the tests reach the
// null-service paths. The attribute words go into the port templates, so they must be chosen
// before the host is built.
sim::InstanceOptions hostOptions(bool inputService, bool outputService,
                                 std::uint32_t inputAttributes = 0,
                                 std::uint32_t outputAttributes = 0) {
  sim::InstanceOptions options;
  options.setInputPortDimsInfo = inputService;
  options.setOutputPortDimsInfo = outputService;
  options.inputTemplate.attributes = inputAttributes;
  options.outputTemplate.attributes = outputAttributes;
  return options;
}

// A built instance with three inputs and two outputs, all of unknown
// dimensions, as the host has it before propagation.
struct Host {
  // The ports are declared here because every test addresses inputs 0 to 2 and outputs 0 and 1.
  // Clearing the trace afterwards drops the calls made while setting up, so a test sees only what
  // its own steps cause.
  explicit Host(sim::InstanceOptions options = hostOptions(true, true)) : host(options) {
    BlockInstance* b = host.block();
    b->setNumInputPorts(b->setNumInputPortsContext, 3);
    b->setNumOutputPorts(b->setNumOutputPortsContext, 2);
    host.clearTrace();
  }

  BlockInstance* block() { return host.block(); }

  // Presets an input record as if the host had stored the dimensions itself.
  void presetInput(int port, const Dims& dims) {
    // The record keeps only a pointer to the dimensions, so the values are copied into a member
    // that lives as long as the host. Pointing at the caller's temporary list would leave the
    // record dangling after this call.
    preset[port] = dims;
    InputPortRecord& record = host.input(port);
    record.numDims = static_cast<std::int32_t>(dims.size());
    record.dims = preset[port].data();
    // The width is the product of the dimensions: {2, 3} gives 6. An empty list leaves the
    // starting value 1, so a port with no dimensions still counts as having a known width.
    std::int32_t width = 1;
    for (auto d : dims) width *= d;
    record.width = width;
  }

  // The dimension service calls, e.g. "i0[4] o1[2x3]!" (! = refused).
  std::string trace() const {
    std::string text;
    for (const auto& e : host.trace()) {
      // Calls to other services are skipped, so the expected strings need to name only the
      // dimension calls. The order among those is kept, which lets a test check that the inputs
      // come before the outputs.
      if (e.service != HostService::setInputPortDimsInfo &&
          e.service != HostService::setOutputPortDimsInfo)
        continue;
      if (!text.empty()) text += ' ';
      text += e.service == HostService::setInputPortDimsInfo ? 'i' : 'o';
      text += std::to_string(e.argument) + dimsText(e.dims, e.numDims);
      // A result of 0 is how a service reports refusal, so a refused output 0 reads "o0[4]!".
      if (e.result == 0) text += '!';
    }
    return text;
  }

  // Widths are printed as stored, so an output that was never set shows as w-1.
  std::string outputsText() {
    return "o0 w" + std::to_string(host.output(0).width) + " o1 w" +
           std::to_string(host.output(1).width);
  }

  sim::HostInstance host;
  // Owns the dimension lists that preset input records point into, one per input port.
  std::array<Dims, 3> preset;
};

// The null check matters: building a std::string from a null pointer is undefined. The placeholder
// also lets a test compare "no error" as ordinary text.
std::string errorText(const BlockInstance& block) {
  return block.errorStatus ? block.errorStatus : "(none)";
}

// ---------------------------------------------------------------------------
// Dimensions

enum class Side { input, output };
// One call by the host. The side selects the input or the output method, and the dimensions are
// turned into a DimsInfo when the step runs.
struct DimsStep {
  Side side;
  int port;
  Dims dims;
};

// The last three fields have defaults, so most rows omit them. The rows are filled by position, so
// one that refuses output 0 must first spell out -1, -1 for the two fields before it.
struct DimsCase {
  const char* name;
  std::vector<DimsStep> steps;
  const char* trace;            // the service calls the host saw, in order
  const char* error;            // errorStatus afterwards, null for none
  const char* outputs;          // output widths afterwards
  std::int32_t out0Width = -1;  // output 0's width before the first step
  // A port number whose service call the host refuses. A negative value, here and in the next
  // field, means that no port is refused.
  int refuseInput = -1;
  int refuseOutput = -1;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the case type. Failures then show the row's name instead of its raw bytes.
void PrintTo(const DimsCase& c, std::ostream* os) {
  *os << c.name;
}

// Runs the steps; answers false when a service was handed another DimsInfo
// than the one the host proposed for the call.
bool runSteps(Host& host, const std::vector<DimsStep>& steps) {
  // Stays true until one traced call breaks the rule. The remaining steps still run, so the trace
  // and the widths can be compared in full afterwards.
  bool passedOnUnchanged = true;
  for (const auto& step : steps) {
    std::int32_t width = 1;
    for (auto d : step.dims) width *= d;
    // The step belongs to a const table, so the DimsInfo points at a local copy. That copy and the
    // DimsInfo last only for this iteration.
    Dims dims = step.dims;
    const DimsInfo info{width, static_cast<std::int32_t>(dims.size()), dims.data()};
    // Remembers where this step's calls begin. Entries before the mark carry addresses from
    // earlier iterations, whose DimsInfo no longer exists, and must not be compared with the
    // current one.
    const std::size_t mark = host.host.trace().size();
    if (step.side == Side::input) {
      mdlSetInputPortDimensionInfo(host.block(), step.port, &info);
    } else {
      mdlSetOutputPortDimensionInfo(host.block(), step.port, &info);
    }
    // Compares addresses, not contents, so an equal copy of the DimsInfo would fail too. Every
    // call traced during the step is checked, whichever service it went to.
    for (std::size_t i = mark; i < host.host.trace().size(); ++i)
      if (host.host.trace()[i].dimsInfo != &info) passedOnUnchanged = false;
  }
  return passedOnUnchanged;
}

// Short names that keep the rows of the scenario table readable.
constexpr Side I = Side::input;
constexpr Side O = Side::output;
const char* const kNot12 = kInputNot1DOr2DMessage;
const char* const kDiffer = kInputsDifferInDimsMessage;

class DimensionPropagation : public testing::TestWithParam<DimsCase> {};

// Output 0's width and the refusals have to be in place before the steps run, since propagation
// reads them during the last input call. The error is checked apart from the trace because a
// refused call leaves no message.
TEST_P(DimensionPropagation, StoresChecksAndHandsOn) {
  const DimsCase& c = GetParam();
  Host host;
  host.host.output(0).width = c.out0Width;
  if (c.refuseInput >= 0) host.host.refuse.inputDims.insert(c.refuseInput);
  if (c.refuseOutput >= 0) host.host.refuse.outputDims.insert(c.refuseOutput);
  EXPECT_TRUE(runSteps(host, c.steps)) << "the outputs must get the host's own DimsInfo";
  EXPECT_EQ(host.trace(), c.trace);
  EXPECT_EQ(errorText(*host.block()), c.error ? c.error : "(none)");
  EXPECT_EQ(host.outputsText(), c.outputs);
}

// Outputs are set only in the call that makes the last input width known. {2, 3} against {3, 2}
// shows that equal widths of 6 are not enough, as does {6} against {6, 1}. A refused output 0
// keeps output 1 from being tried. In "LaterInputCallsCompareAgain" input 2 first gets 3, which
// records the error; the later 4 matches and fills both outputs, yet the message remains.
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

// The proposed {5} differs from the preset {4} on purpose, so the two sources can be told apart.
// The comparison passes on the three records of 4, while the outputs receive 5.
TEST(DimensionPropagationServices, NullInputServiceTestsTheRecordAsTheHostLeftIt) {
  Host host(hostOptions(false, true));
  for (int p = 0; p < 3; ++p) host.presetInput(p, {4});
  runSteps(host, {{I, 1, {5}}});
  EXPECT_EQ(host.trace(), "o0[5] o1[5]") << "the host's DimsInfo goes on, the record is compared";
  EXPECT_EQ(errorText(*host.block()), "(none)");
  EXPECT_EQ(host.host.input(1).width, 4) << "nothing stored on the input";

  Host other(hostOptions(false, true));
  // The proposal {8} is one-dimensional, so only the record's three dimensions can cause the
  // message. It appears although inputs 1 and 2 are still unknown, so this test does not wait for
  // all widths.
  other.presetInput(0, {2, 2, 2});
  runSteps(other, {{I, 0, {8}}});
  EXPECT_EQ(errorText(*other.block()), kInputNot1DOr2DMessage);
}

// The inputs are stored and agree, but neither the automatic hand-on nor the direct call for
// output 0 has a service to use. Both pass quietly, without an error.
TEST(DimensionPropagationServices, NullOutputServiceLeavesOutputsOpen) {
  Host host(hostOptions(true, false));
  runSteps(host, {{I, 0, {4}}, {I, 1, {4}}, {I, 2, {4}}, {O, 0, {4}}});
  EXPECT_EQ(host.trace(), "i0[4] i1[4] i2[4]");
  EXPECT_EQ(errorText(*host.block()), "(none)");
  EXPECT_EQ(host.outputsText(), "o0 w-1 o1 w-1");
}

// With a separate root set, the message lands there and the block's own status stays null. The
// second run replaces input 0's 2x2x2 with 4 and succeeds, which shows that success does not reset
// the status.
TEST(DimensionPropagationServices, ErrorGoesToTheRootAndIsNeverCleared) {
  Host host;
  BlockInstance root{};
  host.host.setRoot(&root);
  runSteps(host, {{I, 0, {2, 2, 2}}});
  EXPECT_EQ(errorText(root), kInputNot1DOr2DMessage);
  EXPECT_EQ(host.block()->errorStatus, nullptr);
  runSteps(host, {{I, 0, {4}}, {I, 1, {4}}, {I, 2, {4}}});
  EXPECT_EQ(errorText(root), kInputNot1DOr2DMessage) << "a later success leaves it";
}

TEST(DimensionTests, AllInputWidthsKnownWalksTheDeclaredInputs) {
  Host host;
  for (int p = 0; p < 3; ++p) host.presetInput(p, {4});
  EXPECT_TRUE(allInputWidthsKnown(host.block()));
  host.host.input(2).width = -1;
  EXPECT_FALSE(allInputWidthsKnown(host.block()));
  // Input 2 still has width -1, so the answer can only turn true if the walk stops at the declared
  // count. With a count of 0 there is nothing to find unknown, and the answer is true as well.
  setSizesWord(host.block(), SizesWord::numInputPorts, 2);
  EXPECT_TRUE(allInputWidthsKnown(host.block())) << "port 2 lies past numInputPorts";
  setSizesWord(host.block(), SizesWord::numInputPorts, 0);
  EXPECT_TRUE(allInputWidthsKnown(host.block()));
}

TEST(DimensionTests, SameDimsComparesNoEntriesBelowOneDimension) {
  Host host;
  for (int p = 0; p < 3; ++p) {
    // With a count of 0 on all three ports the counts alone settle equality, so the null pointers
    // are harmless as long as no entry is read.
    host.host.input(p).numDims = 0;
    host.host.input(p).dims = nullptr;  // must not be read
  }
  EXPECT_TRUE(inputsHaveSameDims(host.block(), 0, 1, 2));
  host.presetInput(0, {2, 3});
  host.presetInput(1, {2, 3});
  // Agrees with the others in count and first entry and differs only in the second, 4 against 3,
  // so a comparison that stopped early would be caught.
  host.presetInput(2, {2, 4});
  EXPECT_FALSE(inputsHaveSameDims(host.block(), 0, 1, 2));
  EXPECT_TRUE(inputsHaveSameDims(host.block(), 0, 1, 0));
  // Only the count changes here while the dimension pointer stays as preset, which shows that the
  // check depends on numDims alone.
  for (std::int32_t n : {-1, 0, 1, 2, 3}) {
    host.host.input(0).numDims = n;
    EXPECT_EQ(inputPortIs1DOr2D(host.block(), 0), n == 1 || n == 2) << "numDims " << n;
  }
}

// ---------------------------------------------------------------------------
// Frame settings

// The five stored settings: inputs 0-2, outputs 0-1.
using Settings = std::array<std::uint32_t, 5>;

// The value is what the host passes in; the settings are the stored form expected on all five
// ports once the call returns.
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
constexpr std::uint32_t kInputOtherBits = ~fieldMask(kInputFrameSetting);
constexpr std::uint32_t kOutputOtherBits = ~fieldMask(kOutputFrameSetting);

// Used in failure messages, where whole attribute words show a stray write that the frame settings
// alone would hide. The text takes 51 characters plus the terminator, well within the buffer.
std::string attributesText(Host& host) {
  char text[160];
  std::snprintf(text, sizeof text, "in %08X %08X %08X out %08X %08X",
                static_cast<unsigned>(host.host.input(0).attributes),
                static_cast<unsigned>(host.host.input(1).attributes),
                static_cast<unsigned>(host.host.input(2).attributes),
                static_cast<unsigned>(host.host.output(0).attributes),
                static_cast<unsigned>(host.host.output(1).attributes));
  return text;
}

// The order must match the Settings layout, inputs first, because the result is compared with the
// table rows as a whole.
Settings settings(Host& host) {
  return {frameSetting(host.host.input(0)), frameSetting(host.host.input(1)),
          frameSetting(host.host.input(2)), frameSetting(host.host.output(0)),
          frameSetting(host.host.output(1))};
}

void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.name;
}

class FramePropagation : public testing::TestWithParam<FrameCase> {};

// The templates start every port with all other attribute bits set, and only then are the row's
// settings written. After each step those bits are checked again, so clearing any of them by
// mistake fails at the step that did it.
TEST_P(FramePropagation, StoresAndSpreadsToInheritedPorts) {
  const FrameCase& c = GetParam();
  Host host(hostOptions(true, true, kInputOtherBits, kOutputOtherBits));
  for (int i = 0; i < 3; ++i) setFrameSetting(host.host.input(i), c.before[i]);
  for (int i = 0; i < 2; ++i) setFrameSetting(host.host.output(i), c.before[3 + i]);
  for (const auto& step : c.steps) {
    mdlSetInputPortFrameData(host.block(), step.port, step.value);
    EXPECT_EQ(settings(host), step.after)
        << "after input " << step.port << " value " << step.value << ": " << attributesText(host);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(host.host.input(i).attributes & kInputOtherBits, kInputOtherBits)
          << attributesText(host);
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(host.host.output(i).attributes & kOutputOtherBits, kOutputOtherBits)
          << attributesText(host);
  }
  EXPECT_EQ(host.block()->errorStatus, nullptr);
  EXPECT_EQ(host.trace(), "") << "frame settings need no service";
}

// A setting spreads only to ports that still read as inherited. From {3, 3, 3, 3, 3}, value 1 on
// input 1 makes all five 1; value 0 on input 2 then changes that port alone. From {0, 2, 0, 0, 2},
// value 1 on input 0 also reaches input 1 and output 1, because a stored 2 counts as inherited,
// while the zeros stay.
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
  // Only -1 is stored as 3. The other rows keep just the lowest bit: 2 and -2 give 0, 3 gives 1,
  // and the two extremes give 0 and 1.
  for (const Row& r : {Row{-1, 3}, Row{0, 0}, Row{1, 1}, Row{2, 0}, Row{3, 1}, Row{-2, 0},
                       Row{INT32_MIN, 0}, Row{INT32_MAX, 1}}) {
    EXPECT_EQ(storedFrameSetting(r.value), r.stored)
        << "value " << r.value << " (0x" << std::hex << static_cast<std::uint32_t>(r.value) << ")";
  }
  // The bit worth 2 decides: 0 and 1 lack it, 2 and 3 have it. So 2 reads as inherited even though
  // no value in the rows above is stored that way.
  EXPECT_FALSE(frameSettingReadsInherited(0));
  EXPECT_FALSE(frameSettingReadsInherited(1));
  EXPECT_TRUE(frameSettingReadsInherited(2));
  EXPECT_TRUE(frameSettingReadsInherited(3));
}

}  // namespace
