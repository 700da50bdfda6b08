// The block's declaration on a strict host: what it writes, in which order it
// asks the host, where a refusal stops it and what that leaves, and which host
// bits it keeps.
#include "block/configuration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gateway/host_record_access.h"
#include "host/sim/instance_builder.h"

using namespace inverse_park_block;

namespace {

using sim::HostInstance;
using sim::InstanceOptions;

// Compares raw words and shows both in hex on failure.
testing::AssertionResult sameWord(std::uint32_t actual, std::uint32_t expected) {
  if (actual == expected) return testing::AssertionSuccess();
  // The longest possible text is 66 characters, with two ten-digit decimals, so 96 bytes hold it
  // and its terminator.
  char text[96];
  std::snprintf(text, sizeof text, "0x%08X (%u) where 0x%08X (%u) was expected",
                static_cast<unsigned>(actual), static_cast<unsigned>(actual),
                static_cast<unsigned>(expected), static_cast<unsigned>(expected));
  return testing::AssertionFailure() << text;
}

// attributes after the declaration, for a port whose attributes held `before`:
// input bit 0 clear, bits 1-2 = 1, bits 3-4 = 3, bit 5 set; output bits 0-1 = 1,
// bits 2-3 = 3; the host's bits unchanged.
constexpr std::uint32_t declaredInput(std::uint32_t before) {
  // The six low bits are cleared before they are set, so nothing the host had there leaks into the
  // result: 0xA5A5A5C5 becomes 0xA5A5A5C0 and then 0xA5A5A5FA.
  return (before & ~0x3Fu) | 0x3Au;
}
// An output gives up four bits where an input gives up six, so bits 4 and 5 still belong to the
// host here: 0x5A5A5A52 becomes 0x5A5A5A5D.
constexpr std::uint32_t declaredOutput(std::uint32_t before) {
  return (before & ~0xFu) | 0xDu;
}

// Host-set values, distinct from everything the block writes.
constexpr std::uint32_t kHostInputAttributes = 0xA5A5A5C5u;  // bits 0 and 2 set, frames 0
// The low four bits are 0010, so both output fields start from values (2 and 0) that differ from
// the declared 1 and 3.
constexpr std::uint32_t kHostOutputAttributes = 0x5A5A5A52u;
// Neither of these two bits is part of the declared 0x24200002, so a declaration that merged into
// the options word instead of replacing it would fail the comparison.
constexpr std::uint32_t kHostOptions = 0x00000101u;
constexpr std::uint32_t kHostFlags = 0x80000004u;
const char* const kEarlierError = "earlier error";

// Each template field that the tests read back differs from its declared value: width 7 against
// -1, feed-through 0 against 1, type id 5 against -1, complex 1 against 0, and 4 dimensions
// against -1. That is how a declared port is told from an untouched one.
InstanceOptions hostOptions() {
  InstanceOptions options;
  options.inputTemplate = {7, 0, 5, 1, nullptr, 1, kHostInputAttributes, nullptr, 4};
  options.outputTemplate = {7, 5, 1, nullptr, 1, kHostOutputAttributes};
  return options;
}

// Every sizes word holds its own marker before the call, so a stray write shows.
void markSizesWords(BlockInstance* b) {
  // The markers go in first because the lines below replace four of them; in the other order the
  // loop would wipe out the host's options and flags.
  for (int i = 0; i < kSizesWordCount; ++i) b->sizes[i] = 0xC0DE0000u + static_cast<unsigned>(i);
  setSizesWordRaw(b, SizesWord::options, kHostOptions);
  setSizesWordRaw(b, SizesWord::flags, kHostFlags);
  // The port counts start at 0 rather than at a marker, since a declaration that is refused a
  // count must leave 0 there.
  setSizesWord(b, SizesWord::numInputPorts, 0);
  setSizesWord(b, SizesWord::numOutputPorts, 0);
  // Any nonzero value would do: the full declaration must turn it into 0, and a stopped one must
  // leave 77.
  b->zeroedWord = 77;
  b->errorStatus = kEarlierError;
}

void expectInputDeclared(const InputPortRecord& port, int index) {
  SCOPED_TRACE(testing::Message() << "input " << index);
  EXPECT_TRUE(sameWord(port.attributes, declaredInput(kHostInputAttributes)));
  EXPECT_EQ(frameSetting(port), kFrameInherited);
  EXPECT_EQ(port.directFeedThrough, 1);
  EXPECT_EQ(port.complexSignal, 0);
  EXPECT_EQ(port.dataTypeId, -1);
}

void expectOutputDeclared(const OutputPortRecord& port, int index) {
  SCOPED_TRACE(testing::Message() << "output " << index);
  EXPECT_TRUE(sameWord(port.attributes, declaredOutput(kHostOutputAttributes)));
  EXPECT_EQ(frameSetting(port), kFrameInherited);
  EXPECT_EQ(port.complexSignal, 0);
  EXPECT_EQ(port.dataTypeId, -1);
}

// A port the block did not touch still holds the host's record.
void expectInputUntouched(const InputPortRecord& port, int index) {
  SCOPED_TRACE(testing::Message() << "input " << index);
  EXPECT_TRUE(sameWord(port.attributes, kHostInputAttributes));
  EXPECT_EQ(port.directFeedThrough, 0);
  EXPECT_EQ(port.complexSignal, 1);
  EXPECT_EQ(port.dataTypeId, 5);
}

void expectOutputUntouched(const OutputPortRecord& port, int index) {
  SCOPED_TRACE(testing::Message() << "output " << index);
  EXPECT_TRUE(sameWord(port.attributes, kHostOutputAttributes));
  EXPECT_EQ(port.complexSignal, 1);
  EXPECT_EQ(port.dataTypeId, 5);
}

// The count request comes before the dimension requests of its side because accepting it is what
// creates the port records. The inputs are finished before the output count is asked for, so a
// refused input leaves no output records.
const char* const kFullTrace =
    "setNumInputPorts(3) -> 1\n"
    "setInputPortDimsInfo(0, w-1 [dynamic]) -> 1\n"
    "setInputPortDimsInfo(1, w-1 [dynamic]) -> 1\n"
    "setInputPortDimsInfo(2, w-1 [dynamic]) -> 1\n"
    "setNumOutputPorts(2) -> 1\n"
    "setOutputPortDimsInfo(0, w-1 [dynamic]) -> 1\n"
    "setOutputPortDimsInfo(1, w-1 [dynamic]) -> 1\n";

TEST(DeclareSizes, FullDeclarationOnAnAcceptingHost) {
  HostInstance host(hostOptions());
  BlockInstance* b = host.block();
  markSizesWords(b);
  mdlDeclareSizes(b);

  EXPECT_EQ(host.traceText(), kFullTrace);
  // The trace text shows just the contents of the dimension record. This loop also checks its
  // identity: the block has to hand over the shared DynamicDimsInfo object itself, not a copy with
  // equal values.
  for (const sim::TraceEntry& entry : host.trace()) {
    if (entry.dimsInfo != nullptr) {
      EXPECT_EQ(entry.dimsInfo, &DynamicDimsInfo);
    }
  }
  for (int p = 0; p < 3; ++p) {
    expectInputDeclared(host.input(p), p);
    // Width, dimension count and dimension pointer come from the accepted dimension call, not from
    // a write by the block; without the service the width stays at the host's 7.
    EXPECT_EQ(host.input(p).width, -1);
    EXPECT_EQ(host.input(p).numDims, -1);
    EXPECT_EQ(host.input(p).dims, nullptr);
  }
  for (int p = 0; p < 2; ++p) {
    expectOutputDeclared(host.output(p), p);
    EXPECT_EQ(host.output(p).width, -1);
  }

  // Exactly the declared words changed; flags keeps the host's bits.
  for (int i = 0; i < kSizesWordCount; ++i) {
    std::uint32_t expected = 0xC0DE0000u + static_cast<unsigned>(i);
    // The words are addressed by plain index here, so the test also pins the layout behind the
    // SizesWord names. A word without a case must still hold its marker.
    switch (i) {
      // Words 2 and 3 are the output and input counts, 0 before the call and set through the two
      // count requests.
      case 2:
        expected = 2;
        break;
      case 3:
        expected = 3;
        break;
      case 6:
        expected = 1;
        break;
      // The expected parameter count: 0 has to be written explicitly, as the marker would
      // otherwise remain.
      case 7:
        expected = 0;
        break;
      // The whole word is replaced, so bits 0 and 8 of kHostOptions are gone. The literal also
      // fixes the value of kDeclaredOptions, which a later test compares by name.
      case 23:
        expected = 0x24200002u;
        break;
      case 31:
        expected = kHostFlags;
        break;
      default:
        break;
    }
    EXPECT_TRUE(sameWord(b->sizes[i], expected)) << "sizes word " << i;
  }
  EXPECT_EQ(b->zeroedWord, 0);
  EXPECT_EQ(b->errorStatus, kEarlierError);  // never written, never cleared
}

// Where the declaration stops, and what it leaves.
struct StopCase {
  const char* name;
  std::int32_t paramsPassed;
  // Arms one refusal on a host that is already built. The lambdas in the table capture nothing,
  // which is what lets them convert to a plain function pointer.
  void (*refuse)(sim::Refusals&);
  int inputsDeclared;  // inputs 0 .. n-1 fully declared, the others untouched
  bool outputsAllocated;
  int outputsDeclared;
  // Null skips the trace comparison; the port records and counts are still checked.
  const char* trace;
};

// The rows follow the declaration from its first step to its last. A passed parameter stops it
// before any host request, hence the empty trace. A port whose dimensions are refused counts as
// untouched, because the request comes before the block writes any field of that port: refusing
// input 1 leaves input 0 declared and inputs 1 and 2 as the host made them.
const StopCase kStops[] = {
    {"one parameter passed", 1, [](sim::Refusals&) {}, 0, false, 0, ""},
    {"input port count refused", 0, [](sim::Refusals& r) { r.setNumInputPorts = true; }, 0, false,
     0, "setNumInputPorts(3) -> 0\n"},
    {"input 0 dims refused", 0, [](sim::Refusals& r) { r.inputDims = {0}; }, 0, false, 0,
     "setNumInputPorts(3) -> 1\nsetInputPortDimsInfo(0, w-1 [dynamic]) -> 0\n"},
    {"input 1 dims refused", 0, [](sim::Refusals& r) { r.inputDims = {1}; }, 1, false, 0,
     "setNumInputPorts(3) -> 1\nsetInputPortDimsInfo(0, w-1 [dynamic]) -> 1\n"
     "setInputPortDimsInfo(1, w-1 [dynamic]) -> 0\n"},
    {"input 2 dims refused", 0, [](sim::Refusals& r) { r.inputDims = {2}; }, 2, false, 0,
     "setNumInputPorts(3) -> 1\nsetInputPortDimsInfo(0, w-1 [dynamic]) -> 1\n"
     "setInputPortDimsInfo(1, w-1 [dynamic]) -> 1\nsetInputPortDimsInfo(2, w-1 [dynamic]) -> 0\n"},
    {"output port count refused", 0, [](sim::Refusals& r) { r.setNumOutputPorts = true; }, 3, false,
     0,
     "setNumInputPorts(3) -> 1\nsetInputPortDimsInfo(0, w-1 [dynamic]) -> 1\n"
     "setInputPortDimsInfo(1, w-1 [dynamic]) -> 1\nsetInputPortDimsInfo(2, w-1 [dynamic]) -> 1\n"
     "setNumOutputPorts(2) -> 0\n"},
    {"output 0 dims refused", 0, [](sim::Refusals& r) { r.outputDims = {0}; }, 3, true, 0, nullptr},
    {"output 1 dims refused", 0, [](sim::Refusals& r) { r.outputDims = {1}; }, 3, true, 1, nullptr},
};

TEST(DeclareSizes, EachStopLeavesWhatWasDeclaredBeforeIt) {
  for (const StopCase& c : kStops) {
    SCOPED_TRACE(c.name);
    HostInstance host(hostOptions());
    BlockInstance* b = host.block();
    markSizesWords(b);
    // The entries are null because the number of parameters is what matters here, not their
    // contents.
    std::vector<const vyArray*> params(static_cast<std::size_t>(c.paramsPassed), nullptr);
    host.setParams(params);
    c.refuse(host.refuse);
    mdlDeclareSizes(b);

    if (c.trace != nullptr) {
      EXPECT_EQ(host.traceText(), c.trace);
    }
    // This holds for the parameter mismatch too: the expected count is stored before it is
    // compared with the passed one.
    EXPECT_EQ(sizesWord(b, SizesWord::numParamsExpected), 0);
    // Input records exist once the count request was both reached and accepted. A refused
    // dimension call comes later and does not take them away.
    const bool inputsAllocated = !host.refuse.setNumInputPorts && c.paramsPassed == 0;
    EXPECT_EQ(numInputPorts(b), inputsAllocated ? 3 : 0);
    EXPECT_EQ(b->inputPorts != nullptr, inputsAllocated);
    // The allocation flag is part of the loop condition so that host.input is not called when
    // there are no records to look at.
    for (int p = 0; inputsAllocated && p < 3; ++p) {
      if (p < c.inputsDeclared) {
        expectInputDeclared(host.input(p), p);
      } else {
        expectInputUntouched(host.input(p), p);
      }
    }
    EXPECT_EQ(numOutputPorts(b), c.outputsAllocated ? 2 : 0);
    EXPECT_EQ(b->outputPorts != nullptr, c.outputsAllocated);
    for (int p = 0; c.outputsAllocated && p < 2; ++p) {
      if (p < c.outputsDeclared) {
        expectOutputDeclared(host.output(p), p);
      } else {
        expectOutputUntouched(host.output(p), p);
      }
    }
    // The tail of the declaration is not reached.
    EXPECT_TRUE(sameWord(b->sizes[6], 0xC0DE0006u));
    // The word keeps its 77 and the options keep the host's bits, so a caller cannot take a
    // stopped declaration for a complete one.
    EXPECT_EQ(b->zeroedWord, 77);
    EXPECT_TRUE(sameWord(sizesWordRaw(b, SizesWord::options), kHostOptions));
    EXPECT_EQ(b->errorStatus, kEarlierError);
  }
}

TEST(DeclareSizes, NullDimensionServicesAreSkipped) {
  struct Case {
    bool inputService;
    bool outputService;
  };
  // The pair with both services present is left out, as the full declaration above covers it.
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(testing::Message()
                 << "input service " << c.inputService << ", output service " << c.outputService);
    InstanceOptions options = hostOptions();
    options.setInputPortDimsInfo = c.inputService;
    options.setOutputPortDimsInfo = c.outputService;
    HostInstance host(options);
    // An absent service is not a refusal: the block skips that request and still writes the port's
    // other fields, which is why the ports below are expected to be fully declared.
    mdlDeclareSizes(host.block());
    for (int p = 0; p < 3; ++p) {
      expectInputDeclared(host.input(p), p);
      EXPECT_EQ(host.input(p).width, c.inputService ? -1 : 7);  // as the host allocated it
      EXPECT_EQ(host.input(p).numDims, c.inputService ? -1 : 4);
    }
    for (int p = 0; p < 2; ++p) {
      expectOutputDeclared(host.output(p), p);
      EXPECT_EQ(host.output(p).width, c.outputService ? -1 : 7);
    }
    // The options word is written in the tail of the declaration, so this value shows that it ran
    // to the end.
    EXPECT_TRUE(sameWord(sizesWordRaw(host.block(), SizesWord::options), kDeclaredOptions));
  }
}

TEST(DeclareSizes, HostBitsSurviveAllOnesAndAllZeros) {
  for (std::uint32_t before : {0x00000000u, 0xFFFFFFFFu}) {
    InstanceOptions options;
    options.inputTemplate.attributes = before;
    options.outputTemplate.attributes = before;
    HostInstance host(options);
    mdlDeclareSizes(host.block());
    // With all ones the mask leaves 0xFFFFFFC0 and the result is 0xFFFFFFFA, so bits 0 and 2 are
    // really cleared; with zeros just the block's own bits appear. Port 2, like output 1 below, is
    // the last of its side.
    EXPECT_TRUE(sameWord(host.input(2).attributes, before ? 0xFFFFFFFAu : 0x0000003Au));
    EXPECT_TRUE(sameWord(host.output(1).attributes, before ? 0xFFFFFFFDu : 0x0000000Du));
  }
}

TEST(CheckParameterCount, StoresTheExpectedCountFirstAndComparesWithThePassedOne) {
  struct Case {
    std::int32_t passed;
    std::int32_t expected;
    bool result;
  };
  // Mismatches are tried in both directions, one too many and one too few, and a match with a
  // nonzero count shows that the comparison is not against 0.
  for (const Case c : {Case{0, 0, true}, Case{1, 0, false}, Case{2, 2, true}, Case{0, 1, false}}) {
    HostInstance host;
    host.setParams(std::vector<const vyArray*>(static_cast<std::size_t>(c.passed), nullptr));
    // Start from a count that none of the cases expects, so the store is visible even when the
    // function returns false.
    setSizesWord(host.block(), SizesWord::numParamsExpected, 99);
    EXPECT_EQ(checkParameterCount(host.block(), c.expected), c.result)
        << c.passed << " passed, " << c.expected << " expected";
    EXPECT_EQ(sizesWord(host.block(), SizesWord::numParamsExpected), c.expected);
    // A mismatch is reported through the return value alone; no message is stored.
    EXPECT_EQ(host.block()->errorStatus, nullptr);
  }
}

TEST(DeclareSampleTimes, WritesElementZeroOnlyAndIsRepeatable) {
  InstanceOptions options;
  // The second slot exists to catch a write beyond element 0; its values 5.0 and 6.0 must come
  // through both calls.
  options.sampleTimeSlots = 2;
  HostInstance host(options);
  BlockInstance* b = host.block();
  b->sampleTimes[1] = 5.0;
  b->offsetTimes[1] = 6.0;
  mdlDeclareSampleTimes(b);
  mdlDeclareSampleTimes(b);
  EXPECT_EQ(b->sampleTimes[0], -1.0);
  EXPECT_EQ(b->offsetTimes[0], 1.0);
  EXPECT_EQ(b->sampleTimes[1], 5.0);
  EXPECT_EQ(b->offsetTimes[1], 6.0);
  EXPECT_EQ(host.guardDamage(), "");
}

}  // namespace
