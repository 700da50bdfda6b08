// Method calls through kivFunction: every flag value and the method or text
// it leads to, in width and dims mode, with the slots filled and empty.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "gateway/corvane/dispatch.h"
#include "gateway/corvane/generic_methods.h"
#include "gateway/host_api.h"
#include "gateway/method_flags.h"
#include "host/vy/vy_host.h"
#include "tests/gateway/module_under_test.h"

namespace {

// ---- recording methods --------------------------------------------------------

enum class Slot {
  // Default for rows of the flag table that lead to no method.
  none,
  workWidths,
  checkParameters,
  inputDataType,
  outputDataType,
  inputDims,
  outputDims,
  inputComplex,
  outputComplex,
  inputSampleTime,
  outputSampleTime,
  frameData,
  defaultDims,
  defaultDataTypes,
  defaultComplex,
  // slots that no flag reaches
  sizes,
  // These slots are filled too, so a flag that led to one of them by mistake would appear in
  // gCalls under the wrong name.
  sampleTimes,
  nextVarHit,
  outputs,
  zeroCrossings,
  afterZeroCrossings,
};

// Holds the arguments of any recorder in one shape. What a signature does not carry is stored as 0
// or null, and the checks expect exactly that.
struct Recorded {
  Slot slot;
  BlockInstance* block;
  std::int32_t port;
  std::int32_t value;
  const DimsInfo* dims;
  double period;
  double offset;
};
// Has to be global because the slots take plain function pointers, which cannot carry a reference
// to the test. It must be emptied before each checked call.
std::vector<Recorded> gCalls;

// The slot is a template argument, so each slot gets its own function although the signatures
// repeat. The recorder that ran thus identifies the slot it was stored in.
template <Slot S>
void recordBlock(BlockInstance* block) {
  gCalls.push_back({S, block, 0, 0, nullptr, 0.0, 0.0});
}
template <Slot S>
void recordPortInt(BlockInstance* block, std::int32_t port, std::int32_t value) {
  gCalls.push_back({S, block, port, value, nullptr, 0.0, 0.0});
}
template <Slot S>
void recordPortDims(BlockInstance* block, std::int32_t port, const DimsInfo* dims) {
  gCalls.push_back({S, block, port, 0, dims, 0.0, 0.0});
}
template <Slot S>
void recordSampleTime(BlockInstance* block, std::int32_t port, double period, double offset) {
  gCalls.push_back({S, block, port, 0, nullptr, period, offset});
}
// The task number goes into the value field, as there is no port in this signature.
void recordOutputs(BlockInstance* block, std::int32_t task) {
  gCalls.push_back({Slot::outputs, block, 0, task, nullptr, 0.0, 0.0});
}

// ---- what each flag does ----------------------------------------------------------

enum class Serves { text, nothing, sampleTimes, slot };
enum class Args { none, portInt, portDims, portSampleTime };
// Says in which mode a filled slot may be called; in the other mode the flag is answered with its
// text.
enum class Mode { any, widthOnly, dimsOnly };

struct FlagRow {
  std::int32_t flag;
  Serves serves;
  const char* text;  // stored when the flag is not served
  Slot slot = Slot::none;
  Args args = Args::none;
  Mode mode = Mode::any;
};

// The row for every flag that kRows does not list. Its own flag value of 0 takes no part in the
// search.
const FlagRow kInvalid{0, Serves::text, kInvalidFlagMessage};

// Flags 115 and 126 lead to the same slot, as do 116 and 127, but in opposite modes. In dims mode
// 126 calls the method and 115 stores its text even though the slot is filled; in width mode it is
// the other way round.
const FlagRow kRows[] = {
    {101, Serves::sampleTimes, nullptr},
    {103, Serves::text, kNoVariableSampleTimeMessage},
    {107, Serves::nothing, nullptr},
    {108, Serves::text, kNoZeroCrossingsMessage},
    {111, Serves::slot, kUnexpectedCallMessage<method_flag::kSetWorkWidths>, Slot::workWidths},
    {112, Serves::slot, kUnexpectedCallMessage<method_flag::kCheckParameters>,
     Slot::checkParameters},
    {113, Serves::slot, kUnexpectedCallMessage<method_flag::kSetInputPortDataType>,
     Slot::inputDataType, Args::portInt},
    {114, Serves::slot, kUnexpectedCallMessage<method_flag::kSetOutputPortDataType>,
     Slot::outputDataType, Args::portInt},
    {115, Serves::slot, kUnexpectedCallMessage<method_flag::kSetInputPortWidth>, Slot::inputDims,
     Args::portInt, Mode::widthOnly},
    {116, Serves::slot, kUnexpectedCallMessage<method_flag::kSetOutputPortWidth>, Slot::outputDims,
     Args::portInt, Mode::widthOnly},
    {120, Serves::slot, kUnexpectedCallMessage<method_flag::kSetInputPortComplexSignal>,
     Slot::inputComplex, Args::portInt},
    {121, Serves::slot, kUnexpectedCallMessage<method_flag::kSetOutputPortComplexSignal>,
     Slot::outputComplex, Args::portInt},
    {122, Serves::slot, kUnexpectedCallMessage<method_flag::kSetInputPortSampleTime>,
     Slot::inputSampleTime, Args::portSampleTime},
    {123, Serves::slot, kUnexpectedCallMessage<method_flag::kSetOutputPortSampleTime>,
     Slot::outputSampleTime, Args::portSampleTime},
    {126, Serves::slot, kUnexpectedCallMessage<method_flag::kSetInputPortDimensionInfo>,
     Slot::inputDims, Args::portDims, Mode::dimsOnly},
    {127, Serves::slot, kUnexpectedCallMessage<method_flag::kSetOutputPortDimensionInfo>,
     Slot::outputDims, Args::portDims, Mode::dimsOnly},
    {128, Serves::slot, kUnexpectedCallMessage<method_flag::kSetInputPortFrameData>,
     Slot::frameData, Args::portInt},
    {131, Serves::slot, kUnexpectedCallMessage<method_flag::kSetDefaultPortDimensionInfo>,
     Slot::defaultDims},
    {132, Serves::slot, kUnexpectedCallMessage<method_flag::kSetDefaultPortDataTypes>,
     Slot::defaultDataTypes},
    {133, Serves::slot, kUnexpectedCallMessage<method_flag::kSetDefaultPortComplexSignals>,
     Slot::defaultComplex},
};

// Flag 104 runs the real output computation; the host session covers it.
constexpr std::int32_t kOutputsFlag = method_flag::kComputeOutputs;

// A flag in a gap, such as 102, runs through the whole table without a match and gets the invalid
// row.
const FlagRow& rowFor(std::int32_t flag) {
  for (const FlagRow& row : kRows) {
    if (row.flag == flag) return row;
  }
  return kInvalid;
}

// ---- the instance -------------------------------------------------------------------

constexpr std::int32_t kPort = 7;
// This value, the port, the period and the offset are all different and none is zero, so a swapped
// or dropped argument cannot pass unnoticed. The two fractions are exact in binary, which allows
// comparison with ==.
constexpr std::int32_t kIntArg = -13;
constexpr double kPeriod = 0.25;
constexpr double kOffset = 0.125;
// A named array, so a test can check by address that the very same message is still in place.
const char kEarlierMessage[] = "an earlier message";

struct Config {
  bool dimsMode;
  bool slotsFilled;
};

// A host instance whose root is a second instance, with every slot holding a
// recorder (or null) and the per-call arguments set.
struct Instance {
  BlockInstance root{};
  BlockInstance block{};
  HostContext context{};
  ExtMethodTable ext{};
  DimsInfo dims{4, 1, nullptr};
  // The value 7.0 marks entries that have not been written; the sample times method is expected to
  // store -1.0 and 1.0 in the first entries only.
  double sampleTimes[2] = {7.0, 7.0};
  double offsetTimes[2] = {7.0, 7.0};

  // The block stores addresses of other members of this object, so an Instance must be built where
  // it is used and not copied or moved: a copy would still point into the original.
  explicit Instance(Config config) {
    // The root is its own root. Reports are expected here rather than in the block, so the two
    // error fields have to be separate.
    root.root = &root;
    root.errorStatus = kEarlierMessage;
    block.root = &root;
    block.moduleName = "brennoquax";
    block.hostContext = &context;
    block.extMethods = &ext;
    block.sampleTimes = sampleTimes;
    block.offsetTimes = offsetTimes;
    // The port and the arguments have the same values as those passed to sim::methodCall in
    // expectOutcome. Storing them again during the call would therefore not show up as a change in
    // the snapshot.
    block.sizes[static_cast<int>(SizesWord::callArg)] = static_cast<std::uint32_t>(kPort);
    context.intArg = kIntArg;
    context.dimsArg = &dims;
    context.sampleTimeArg = kPeriod;
    context.offsetTimeArg = kOffset;
    // The extra bits make the flags word nonzero in both modes, so a test of the whole word
    // instead of the one flag would give wrong results. The dims flag must lie outside these bits,
    // or width mode could not be set up.
    block.sizes[static_cast<int>(SizesWord::flags)] =
        0xF0F0F0F0u | (config.dimsMode ? kFlagUsesPortDimsInfo : 0u);
    // Otherwise the slots keep the null pointers from their initialization, which stands for a
    // module that registered no methods.
    if (config.slotsFilled) fillSlots(config.dimsMode);
  }

  void fillSlots(bool dimsMode) {
    block.sizesMethod = recordBlock<Slot::sizes>;
    // Only the member that matches the mode is set, since the two have different signatures: a
    // width method takes an integer where a dims method takes a pointer.
    if (dimsMode) {
      block.inputPortDimsMethod.dims = recordPortDims<Slot::inputDims>;
      block.outputPortDimsMethod.dims = recordPortDims<Slot::outputDims>;
    } else {
      block.inputPortDimsMethod.width = recordPortInt<Slot::inputDims>;
      block.outputPortDimsMethod.width = recordPortInt<Slot::outputDims>;
    }
    block.inputPortDataTypeMethod = recordPortInt<Slot::inputDataType>;
    block.outputPortDataTypeMethod = recordPortInt<Slot::outputDataType>;
    block.sampleTimesMethod = recordBlock<Slot::sampleTimes>;
    block.inputPortSampleTimeMethod = recordSampleTime<Slot::inputSampleTime>;
    block.outputPortSampleTimeMethod = recordSampleTime<Slot::outputSampleTime>;
    block.workWidthsMethod = recordBlock<Slot::workWidths>;
    block.checkParametersMethod = recordBlock<Slot::checkParameters>;
    block.nextVarHitMethod = recordBlock<Slot::nextVarHit>;
    block.outputsMethod = recordOutputs;
    block.zeroCrossingsMethod = recordBlock<Slot::zeroCrossings>;
    block.methodAfterZeroCrossings = recordBlock<Slot::afterZeroCrossings>;
    block.inputPortComplexMethod = recordPortInt<Slot::inputComplex>;
    block.outputPortComplexMethod = recordPortInt<Slot::outputComplex>;
    ext.inputPortFrameDataMethod = recordPortInt<Slot::frameData>;
    ext.defaultPortDimsMethod = recordBlock<Slot::defaultDims>;
    ext.defaultPortDataTypesMethod = recordBlock<Slot::defaultDataTypes>;
    ext.defaultPortComplexMethod = recordBlock<Slot::defaultComplex>;
  }
};

// Byte images of the records the dispatcher must leave alone.
struct Snapshot {
  unsigned char block[sizeof(BlockInstance)];
  unsigned char context[sizeof(HostContext)];
  unsigned char ext[sizeof(ExtMethodTable)];
  // Copies raw bytes, padding included, so a snapshot is only good for comparing the same object
  // before and after a call. The root and the time arrays are left out because a call may write to
  // them: a report goes to the root and flag 101 fills the arrays.
  explicit Snapshot(const Instance& i) {
    std::memcpy(block, &i.block, sizeof block);
    std::memcpy(context, &i.context, sizeof context);
    std::memcpy(ext, &i.ext, sizeof ext);
  }
  bool operator==(const Snapshot& other) const {
    return std::memcmp(block, other.block, sizeof block) == 0 &&
           std::memcmp(context, other.context, sizeof context) == 0 &&
           std::memcmp(ext, other.ext, sizeof ext) == 0;
  }
};

// Decides whether the call does its work or stores the row's text. Flags without a slot behave the
// same in every configuration; the others need filled slots and, where the row names one, the
// right mode. Flag 115 with filled slots gives true in width mode and false in dims mode.
bool servedUnder(const FlagRow& row, Config config) {
  if (row.serves != Serves::slot) return row.serves != Serves::text;
  if (!config.slotsFilled) return false;
  if (row.mode == Mode::widthOnly) return !config.dimsMode;
  if (row.mode == Mode::dimsOnly) return config.dimsMode;
  return true;
}

class DispatchTest : public ::testing::TestWithParam<EntryKind> {
 protected:
  void SetUp() override { gCalls.clear(); }
  void TearDown() override { vyFreeAll(); }

  // Calls the module with flagValue and checks the outcome that the table
  // gives for `flag`, the integer that flagValue converts to.
  void expectOutcome(double flagValue, std::int32_t flag, Config config) {
    char trace[128];
    std::snprintf(trace, sizeof trace, "FLAG %.17g (flag %d), %s mode, slots %s", flagValue, flag,
                  config.dimsMode ? "dims" : "width", config.slotsFilled ? "filled" : "empty");
    SCOPED_TRACE(trace);
    // One test makes many calls, so clearing in SetUp is not enough: the count check below needs
    // the records of this call alone.
    gCalls.clear();
    Instance instance(config);
    const Snapshot before(instance);

    const sim::CallOutcome outcome =
        sim::methodCall(moduleUnderTest(GetParam()), &instance.block, flagValue,
                        {kPort, kIntArg, &instance.dims, kPeriod, kOffset});
    // A failure leaves only this function, so the loop in the test goes on with the next flag.
    ASSERT_TRUE(outcome.completed) << outcome.error;

    const FlagRow& row = rowFor(flag);
    EXPECT_TRUE(Snapshot(instance) == before) << "the call changed the instance";
    // The report must stop at the root; the block through which the call was made keeps a null
    // error.
    EXPECT_EQ(instance.block.errorStatus, nullptr) << "an error went past the root";
    if (!servedUnder(row, config)) {
      EXPECT_STREQ(instance.root.errorStatus, row.text);
      EXPECT_TRUE(gCalls.empty());
      return;
    }
    // Compares addresses, so even an equal text stored anew would count as a replacement.
    EXPECT_EQ(instance.root.errorStatus, kEarlierMessage) << "a served call replaced the message";
    const bool wroteSampleTimes = instance.sampleTimes[0] == -1.0;
    // Checked in both directions: flag 101 must write the time, and a served flag of another kind
    // must leave it alone.
    EXPECT_EQ(wroteSampleTimes, row.serves == Serves::sampleTimes);
    if (row.serves != Serves::slot) {
      EXPECT_TRUE(gCalls.empty());
      if (row.serves == Serves::sampleTimes) {
        EXPECT_EQ(instance.offsetTimes[0], 1.0);
        // Only the first entry is written; the second still holds its mark.
        EXPECT_EQ(instance.sampleTimes[1], 7.0);
      }
      return;
    }
    ASSERT_EQ(gCalls.size(), 1u);
    const Recorded& call = gCalls[0];
    EXPECT_EQ(call.slot, row.slot);
    EXPECT_EQ(call.block, &instance.block);
    const bool withPort = row.args != Args::none;
    // Expects 0 for methods without a port argument, as their recorders store 0. The value, dims,
    // period and offset checks work in the same way.
    EXPECT_EQ(call.port, withPort ? kPort : 0);
    EXPECT_EQ(call.value, row.args == Args::portInt ? kIntArg : 0);
    EXPECT_EQ(call.dims, row.args == Args::portDims ? &instance.dims : nullptr);
    EXPECT_EQ(call.period, row.args == Args::portSampleTime ? kPeriod : 0.0);
    EXPECT_EQ(call.offset, row.args == Args::portSampleTime ? kOffset : 0.0);
  }
};

// The order matters: the conversion test picks entries 0 and 3 by index, dims mode with filled
// slots and width mode with empty ones.
constexpr Config kConfigs[] = {{true, true}, {false, true}, {true, false}, {false, false}};

TEST_P(DispatchTest, EveryFlagServesItsMethodOrStoresItsText) {
  for (Config config : kConfigs) {
    // The range starts and ends one beyond the listed flags and includes the gaps, such as 105 or
    // 117 to 119, which must all store the invalid flag text.
    for (std::int32_t flag = 100; flag <= 134; ++flag) {
      if (flag != kOutputsFlag) expectOutcome(flag, flag, config);
    }
    for (std::int32_t flag : {0, -1, -101, INT32_MIN, INT32_MAX, 1000}) {
      expectOutcome(flag, flag, config);
    }
  }
}

// The fraction is dropped towards zero, so 113.9 gives 113 and -0.5 gives 0. Of a larger number
// only the low 32 bits count: 4294967296 is 2 to the power of 32, so adding 113 to it gives 113
// again. NaN, the infinities and 1e300 end up as 0, which is an invalid flag and not a served one.
TEST_P(DispatchTest, FlagValuesConvertByTruncationToTheLowWord) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    std::int32_t flag;
  } cases[] = {
      {113.9, 113},
      {100.999, 100},
      {-0.5, 0},
      {-0.0, 0},
      {4294967296.0 + 113.0, 113},
      {4294967296.0 + 101.0, 101},
      {std::nan(""), 0},
      {kInf, 0},
      {-kInf, 0},
      {1e300, 0},
  };
  for (Config config : {kConfigs[0], kConfigs[3]}) {
    for (const auto& c : cases) expectOutcome(c.value, c.flag, config);
  }
}

// A reported call after a served one overwrites; a served call after a
// reported one leaves the report in place.
TEST_P(DispatchTest, ServedCallsLeaveAnEarlierReport) {
  Instance instance({true, true});
  const sim::LoadedModule& module = moduleUnderTest(GetParam());
  // The instance is in dims mode, so the width flag is reported although every slot is filled.
  // That puts the first message in place.
  ASSERT_TRUE(sim::methodCall(module, &instance.block, 115.0).completed);
  EXPECT_STREQ(instance.root.errorStatus, kUnexpectedCallMessage<method_flag::kSetInputPortWidth>);
  // The three calls that follow cover the three kinds of served flag: a method in a slot, one that
  // does nothing and the sample times. None of them may clear the message.
  ASSERT_TRUE(sim::methodCall(module, &instance.block, 113.0, {1, 9}).completed);
  ASSERT_TRUE(sim::methodCall(module, &instance.block, 107.0).completed);
  ASSERT_TRUE(sim::methodCall(module, &instance.block, 101.0).completed);
  EXPECT_STREQ(instance.root.errorStatus, kUnexpectedCallMessage<method_flag::kSetInputPortWidth>);
  ASSERT_TRUE(sim::methodCall(module, &instance.block, 0.0).completed);
  EXPECT_STREQ(instance.root.errorStatus, kInvalidFlagMessage);
  // Only flag 113 reached a recorder; the reported calls and the two served without a slot add
  // nothing.
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].slot, Slot::inputDataType);
}

// The texts of empty slots are composed from the method-name table: each is
// the whole text, terminated where the text ends.
TEST(UnexpectedCallMessage, ComposesPrefixAndMethodName) {
  EXPECT_STREQ(kUnexpectedCallMessage<method_flag::kSetWorkWidths>,
               "Unexpected call to mdlSetWorkWidths");
  EXPECT_STREQ(kUnexpectedCallMessage<method_flag::kSetDefaultPortComplexSignals>,
               "Unexpected call to mdlSetDefaultPortComplexSignals");
  // The size of the array includes the terminator. Equality with the literal shows that each text
  // has an array of its own length, which a string comparison alone would not reveal.
  EXPECT_EQ(sizeof kUnexpectedCallMessage<method_flag::kSetInputPortFrameData>,
            sizeof "Unexpected call to mdlSetInputPortFrameData");
  EXPECT_STREQ(method_flag::methodName(method_flag::kComputeOutputs), "mdlComputeOutputs");
  // Flags without a method name give null, so a caller must test the result before using it as
  // text.
  EXPECT_EQ(method_flag::methodName(method_flag::kNoOp), nullptr);
  EXPECT_EQ(method_flag::methodName(102), nullptr);
}

// Runs each parameterized test once per entry kind, and both must give the same outcomes.
INSTANTIATE_TEST_SUITE_P(Entry, DispatchTest,
                         ::testing::Values(EntryKind::linked, EntryKind::loaded), entryTestName);

}  // namespace
