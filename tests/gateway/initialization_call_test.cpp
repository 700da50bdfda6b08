// Initialization calls through kivFunction: the argument checks and their
// order, the handshake, the name check, registration and the SizesVector.
#include <gtest/gtest.h>

#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include "block/descriptor.h"
#include "gateway/corvane/initialization_call.h"
#include "gateway/host_api.h"
#include "gateway/host_record_access.h"
#include "host/kiv/kiv_host.h"
#include "host/sim/instance_builder.h"
#include "host/vy/vy_host.h"
#include "tests/gateway/module_under_test.h"

namespace {

// Drives initialization calls through the gateway entry, both linked in and loaded as a module,
// and compares the error text or the SizesVector with expected values. A call passes the argument
// checks first. Then an exact handshake leads to the host's own instance, whose module name must
// match before methods are registered and the ports declared; without one, a stand-alone instance
// is built and declared instead. The fixture supplies arguments and a sentinel result, so a test
// can tell a delivered vector from an untouched slot. Failed calls must leave the result slot, and
// in the name check the host's instance, as they were.
const std::string kTooFew =
    "KIV level2 S-function \"brennoquax\" must be called with at least 4 right hand arguments";
const std::string kTooManyLeft =
    "KIV level2 S-function \"brennoquax\" called with too many left hand arguments";
const std::string kNotInteger =
    "The 4th right hand argument, FLAG, passed to KIV level2 S-function \"brennoquax\" must be an "
    "integer";
const std::string kInvalidFlag = "Invalid flag passed to KIV level2 S-function \"brennoquax\"";

std::string nameMismatch(const std::string& moduleName) {
  std::string text =
      "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME brennoquax\", whereas "
      "name of the S-function KIV file is \"" +
      moduleName + "\". The source needs to be updated";
  // The text is formatted into a fixed buffer, so one character goes to the terminator. A shorter
  // message comes through substr whole, and the 5000-character module name is cut.
  return text.substr(0, kMessageBufferSize - 1);
}

using Sizes = std::array<double, kSizesWordCount>;

// Prints the words that differ, with their raw bits.
void expectSizes(const vyArray* sizesVector, const Sizes& expected) {
  // A failed ASSERT leaves only this helper, not the calling test, which goes on with its next
  // statement.
  ASSERT_NE(sizesVector, nullptr);
  ASSERT_EQ(vyGetDimensions(sizesVector)[0], static_cast<std::size_t>(kSizesWordCount));
  ASSERT_EQ(vyGetN(sizesVector), 1u);
  ASSERT_TRUE(vyIsDouble(sizesVector) && !vyIsComplex(sizesVector));
  const double* got = vyGetPr(sizesVector);
  for (int i = 0; i < kSizesWordCount; ++i) {
    // Comparison is by value, so -0.0 passes for 0. The bits tell apart values that print alike.
    std::uint64_t bits;
    std::memcpy(&bits, &got[i], sizeof bits);
    EXPECT_EQ(got[i], expected[static_cast<std::size_t>(i)])
        << "element " << i << " bits 0x" << std::hex << bits;
  }
}

// Serves as a recognizable address: a test compares slots with it to see whether registration left
// them alone.
void hostMethod(BlockInstance*) {}

// A host instance from the stand-in host, with the module name in a buffer of
// exactly its length (so that a read past the terminator is caught), and two
// slots the block does not use set by the host.
struct HostInstance {
  sim::HostInstance host;
  // The block keeps a raw pointer into this vector, so it must outlive each call and must not grow
  // after the constructor.
  std::vector<char> moduleName;

  explicit HostInstance(const std::string& name = "brennoquax")
      : moduleName(name.begin(), name.end()) {
    // The terminator goes in before data() is taken, because push_back may move the buffer.
    moduleName.push_back('\0');
    block()->moduleName = moduleName.data();
    block()->workWidthsMethod = hostMethod;
    host.extMethods()->defaultPortDimsMethod = hostMethod;
  }
  BlockInstance* block() { return host.block(); }
};

class InitializationCallTest : public ::testing::TestWithParam<EntryKind> {
 protected:
  // Tests create arrays without freeing them one by one, and the sentinel made with the fixture is
  // released here too.
  void TearDown() override { vyFreeAll(); }
  const sim::LoadedModule& module() const { return moduleUnderTest(GetParam()); }

  // A raw initialization call; the SizesVector (or the sentinel) in *result.
  sim::CallOutcome call(std::int32_t nlhs, std::vector<const vyArray*> prhs,
                        const vyArray** result = nullptr) {
    // Both slots start with the sentinel. If slot 0 still holds it after the call, nothing was
    // delivered; slot 1 must keep it whatever nlhs says, since an initialization call has one
    // result.
    vyArray* plhs[2] = {sentinel_, sentinel_};
    const sim::CallOutcome outcome =
        sim::callModule(module(), nlhs, plhs, static_cast<std::int32_t>(prhs.size()), prhs.data());
    EXPECT_EQ(plhs[1], sentinel_);
    if (result != nullptr) *result = plhs[0];
    return outcome;
  }
  // prhs [empty, handshake, empty, flag, params...]
  static std::vector<const vyArray*> arguments(const vyArray* handshake, const vyArray* flag,
                                               int params = 0) {
    // FLAG has index 3, which the messages call the 4th argument. Dialog parameters follow from
    // index 4 with the values 0, 1, 2 and so on, so params = 2 makes six arguments.
    const vyArray* empty = vyCreateDoubleMatrix(0, 0, vyREAL);
    std::vector<const vyArray*> prhs{empty, handshake, empty, flag};
    for (int i = 0; i < params; ++i) prhs.push_back(vyCreateDoubleScalar(i));
    return prhs;
  }
  static const vyArray* scalar(double value) { return vyCreateDoubleScalar(value); }
  static const vyArray* handshake(double address, double marker) {
    const double values[2] = {address, marker};
    return vyCreateDoubleFromValues(2, 1, values);
  }
  // A double holds integers exactly up to 2^53, so a user-space address of 47 bits survives the
  // trip through the handshake.
  static double addressOf(HostInstance& host) {
    return static_cast<double>(reinterpret_cast<std::uintptr_t>(host.block()));
  }

  // Recognized by its pointer, not by its value of -1.0.
  vyArray* sentinel_ = vyCreateDoubleScalar(-1.0);
};

// Each malformed call fails with its message before anything is built; when
// several checks would fail, only the first reports.
TEST_P(InitializationCallTest, ArgumentChecksFailInOrder) {
  const std::size_t dims2[2] = {1, 2};
  const std::size_t dims11[2] = {1, 1};
  const vyArray* none = vyCreateDoubleMatrix(0, 0, vyREAL);
  const vyArray* oneByTwo = vyCreateDoubleMatrix(1, 2, vyREAL);
  const vyArray* twoByOne = vyCreateDoubleMatrix(2, 1, vyREAL);
  const vyArray* complexZero = vyCreateArray(2, dims11, vyDOUBLE_CLASS, vyCOMPLEX, 1);
  const vyArray* int32Zero = vyCreateArray(2, dims11, vyINT32_CLASS, vyREAL, 1);
  const vyArray* int32Pair = vyCreateArray(2, dims2, vyINT32_CLASS, vyREAL, 1);
  // Has the class and dimensions of a valid FLAG but no data, so a check of those alone would let
  // it through.
  const vyArray* noData = vyCreateArray(2, dims11, vyDOUBLE_CLASS, vyREAL, 0);
  // The order is argument count, result count, form of FLAG, value of FLAG: two results with a 1x2
  // FLAG report only the results. A FLAG has to fit in int32, so 2^31 is "not an integer", while
  // -2^31 fits and gets as far as the invalid flag message. So does 104, which is refused with
  // these four arguments.
  const struct {
    const char* what;
    std::int32_t nlhs;
    std::vector<const vyArray*> prhs;
    const std::string& message;
  } cases[] = {
      {"3 arguments, 2 results", 2, {none, none, scalar(0)}, kTooFew},
      {"no arguments, 5 results", 5, {}, kTooFew},
      {"2 results", 2, arguments(none, scalar(0)), kTooManyLeft},
      {"2 results and a 1x2 FLAG", 2, arguments(none, oneByTwo), kTooManyLeft},
      {"FLAG 1x2", 1, arguments(none, oneByTwo), kNotInteger},
      {"FLAG 2x1", 1, arguments(none, twoByOne), kNotInteger},
      {"FLAG empty", 1, arguments(none, none), kNotInteger},
      {"FLAG 1x1 without data", 1, arguments(none, noData), kNotInteger},
      {"FLAG 0.5", 1, arguments(none, scalar(0.5)), kNotInteger},
      {"FLAG complex 0", 1, arguments(none, complexZero), kNotInteger},
      {"FLAG int32 0", 1, arguments(none, int32Zero), kNotInteger},
      {"FLAG int32 1x2", 0, arguments(none, int32Pair), kNotInteger},
      {"FLAG NaN", 1, arguments(none, scalar(std::nan(""))), kNotInteger},
      {"FLAG inf", 1, arguments(none, scalar(INFINITY)), kNotInteger},
      {"FLAG 2^32", 1, arguments(none, scalar(4294967296.0)), kNotInteger},
      {"FLAG 2^31", 1, arguments(none, scalar(2147483648.0)), kNotInteger},
      {"FLAG 1", 1, arguments(none, scalar(1.0)), kInvalidFlag},
      {"FLAG -1", 0, arguments(none, scalar(-1.0)), kInvalidFlag},
      {"FLAG -2^31", 1, arguments(none, scalar(-2147483648.0)), kInvalidFlag},
      {"FLAG 104", 1, arguments(none, scalar(104.0)), kInvalidFlag},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Counted after the table has built its arguments, so any difference comes from the call
    // itself.
    const std::size_t blocksBefore = vyLiveBlockCount();
    const std::size_t arraysBefore = vyLiveArrayCount();
    const vyArray* result = nullptr;
    const sim::CallOutcome outcome = call(c.nlhs, c.prhs, &result);
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(outcome.error, c.message);
    EXPECT_EQ(result, sentinel_) << "a failed call delivered a result";
    EXPECT_EQ(vyLiveBlockCount(), blocksBefore) << "a failed call allocated";
    EXPECT_EQ(vyLiveArrayCount(), arraysBefore) << "a failed call created an array";
  }
}

// Second element of the handshake. The same number is expected back in element 19 of every
// SizesVector, on both the adopted and the stand-alone path.
constexpr double kMarker = 5200229.0;

// The stand-alone declaration: three inputs, two outputs, one sample time,
// the options with bit 13, portCountsSet.
Sizes standAloneSizes() {
  Sizes s{};
  s[2] = 2;
  s[3] = 3;
  s[6] = 1;
  s[19] = 5200229;
  // Bits 29, 26, 21, 13 and 1. Bit 13 alone is 8192, the value that remains when the declaration
  // stops early.
  s[23] = 606085122;  // 0x24202002
  s[31] = 2;
  return s;
}

TEST_P(InitializationCallTest, StandAloneCallsReturnTheDeclaredSizes) {
  const vyArray* result = nullptr;
  // FLAG -0.0 is 0; no result requested still delivers the SizesVector.
  ASSERT_TRUE(
      call(0, arguments(vyCreateDoubleMatrix(0, 0, vyREAL), scalar(-0.0)), &result).completed);
  expectSizes(result, standAloneSizes());

  // Two dialog parameters: the parameter check stops the declaration, and no
  // error is reported.
  Sizes withParams{};
  // Elements 2, 3 and 6 stay 0 because the port and sample time counts are declared only after the
  // parameter check. The options word already has bit 13 by then, hence 8192.
  withParams[19] = 5200229;
  withParams[23] = 8192;
  ASSERT_TRUE(
      call(1, arguments(vyCreateDoubleMatrix(0, 0, vyREAL), scalar(0), 2), &result).completed);
  expectSizes(result, withParams);
}

TEST_P(InitializationCallTest, StandAloneInstanceHoldsTheCallsParameters) {
  const vyArray* empty = vyCreateDoubleMatrix(0, 0, vyREAL);
  // Seven arguments: the four fixed ones and three parameters.
  std::vector<const vyArray*> prhs = arguments(empty, scalar(0), 3);
  BlockInstance* block = createStandAloneInstance(
      inverse_park_block::kDescriptor, static_cast<std::int32_t>(prhs.size()), prhs.data());
  ASSERT_NE(block, nullptr);
  // With no host model around it, the instance is its own root, so code that reports errors
  // through the root still finds a place for them.
  EXPECT_EQ(block->root, block);
  EXPECT_EQ(block->hostContext->mode, 1);
  EXPECT_STREQ(block->moduleName, "brennoquax");
  EXPECT_STREQ(block->path, "brennoquax");
  ASSERT_EQ(block->numParamsPassed, 3);
  // Compares pointers: the instance refers to the caller's arrays, starting at prhs[4], and makes
  // no copies. The arrays must therefore outlive it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(block->params[i], prhs[4 + static_cast<std::size_t>(i)]);
  EXPECT_EQ(block->setNumInputPortsContext, block);
  EXPECT_EQ(block->setNumOutputPortsContext, block);
  EXPECT_EQ(block->extMethods, nullptr);
  EXPECT_EQ(block->sizesMethod, nullptr);

  // The same array with a count of 4 leaves 4 - 4 = 0 parameters, so the extra entries must be
  // ignored and params stays null.
  BlockInstance* bare = createStandAloneInstance(inverse_park_block::kDescriptor, 4, prhs.data());
  EXPECT_EQ(bare->numParamsPassed, 0);
  EXPECT_EQ(bare->params, nullptr);
}

TEST(StandAlonePortCounts, RefuseNegativeCountsAndAllocateOnlyForPositiveOnes) {
  // A count of 4 means no parameters, so the null argument list has nothing to contribute.
  BlockInstance* block = createStandAloneInstance(inverse_park_block::kDescriptor, 4, nullptr);
  EXPECT_EQ(standAloneSetNumInputPorts(block, -1), 0);
  EXPECT_EQ(standAloneSetNumOutputPorts(block, -1), 0);
  // A refused count must not mark the port counts as set, or a later reader would take them for
  // declared.
  EXPECT_EQ(block->sizes[static_cast<int>(SizesWord::flags)], 0u);
  EXPECT_EQ(block->inputPorts, nullptr);

  // Zero is a valid count: it succeeds and sets the flag, but there are no records to allocate.
  EXPECT_EQ(standAloneSetNumInputPorts(block, 0), 1);
  EXPECT_EQ(numInputPorts(block), 0);
  EXPECT_EQ(block->inputPorts, nullptr);
  EXPECT_EQ(block->sizes[static_cast<int>(SizesWord::flags)], kFlagPortCountsSet);

  // Taken after the input ports are done, so the one new block below is the array holding both
  // output records.
  const std::size_t blocks = vyLiveBlockCount();
  EXPECT_EQ(standAloneSetNumOutputPorts(block, 2), 1);
  EXPECT_EQ(numOutputPorts(block), 2);
  ASSERT_NE(block->outputPorts, nullptr);
  EXPECT_EQ(vyLiveBlockCount(), blocks + 1);
  EXPECT_EQ(block->outputPorts[1].width, 0);
  // This is a plain TEST without the fixture, so nothing else releases the instance and its ports.
  vyFreeAll();
}

// A handshake that is not exactly [address, 5200229.0] in a double array with
// first dimension 2 leads to the stand-alone path: no name check, and the
// host's instance stays as it was.
TEST_P(InitializationCallTest, OnlyAnExactHandshakeAdoptsTheHostInstance) {
  // The wrong module name is deliberate. If a handshake were accepted by mistake, the name check
  // would fail the call, so a completed call shows that the stand-alone path was taken.
  HostInstance host("not the block name");
  const double address = addressOf(host);
  const std::size_t dims31[2] = {3, 1};
  const std::size_t dims20[2] = {2, 0};
  const std::size_t dims21[2] = {2, 1};
  vyArray* threeRows = vyCreateArray(2, dims31, vyDOUBLE_CLASS, vyREAL, 1);
  // The address and marker are both right here, so only the first dimension can turn this
  // handshake down.
  vyGetPr(threeRows)[0] = address;
  vyGetPr(threeRows)[1] = kMarker;
  const double row[2] = {address, kMarker};
  const struct {
    const char* what;
    const vyArray* handshake;
  } cases[] = {
      {"marker off by 0.5", handshake(address, 5200229.5)},
      {"marker -5200229", handshake(address, -kMarker)},
      {"first dimension 3", threeRows},
      {"first dimension 2, no elements", vyCreateArray(2, dims20, vyDOUBLE_CLASS, vyREAL, 1)},
      {"2x1 without data", vyCreateArray(2, dims21, vyDOUBLE_CLASS, vyREAL, 0)},
      {"2x1 int32", vyCreateArray(2, dims21, vyINT32_CLASS, vyREAL, 1)},
      {"1x2 row", vyCreateDoubleFromValues(1, 2, row)},
      {"empty", vyCreateDoubleMatrix(0, 0, vyREAL)},
  };
  // A byte copy covers every field of the instance itself, though not the records it points to.
  unsigned char before[sizeof(BlockInstance)];
  std::memcpy(before, host.block(), sizeof before);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const vyArray* result = nullptr;
    const sim::CallOutcome outcome = call(1, arguments(c.handshake, scalar(0)), &result);
    ASSERT_TRUE(outcome.completed) << outcome.error;
    expectSizes(result, standAloneSizes());
    EXPECT_EQ(std::memcmp(before, host.block(), sizeof before), 0) << "the host instance changed";
  }
}

// Pages from the top of the address space, where a 64-bit host's records can
// live: far above 4 GiB on a 64-bit system.
class HighPages {
 public:
  explicit HighPages(std::size_t size) : size_(size) {
#if defined(_WIN32)
    memory_ = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE);
#else
    memory_ = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED, which is not null. Turning it into null gives the test
    // and the destructor one value to check on both platforms.
    if (memory_ == MAP_FAILED) memory_ = nullptr;
#endif
  }
  ~HighPages() {
    if (memory_ == nullptr) return;
#if defined(_WIN32)
    // MEM_RELEASE requires a size of 0 and frees the whole reservation; munmap needs the length,
    // which is why size_ is kept.
    VirtualFree(memory_, 0, MEM_RELEASE);
#else
    munmap(memory_, size_);
#endif
  }
  // A copy would release the same pages a second time.
  HighPages(const HighPages&) = delete;
  HighPages& operator=(const HighPages&) = delete;
  void* get() const {
    return memory_;
  }

 private:
  std::size_t size_;
  void* memory_ = nullptr;
};

// The handshake carries the instance's whole address: an instance above 4 GiB
// is adopted at that very address, not at its low 32 bits.
TEST_P(InitializationCallTest, AnInstanceAbove4GiBIsAdoptedWhole) {
  if constexpr (sizeof(void*) < 8) {
    GTEST_SKIP() << "a 32-bit build has no address above 4 GiB";
  } else {
    HighPages pages(sizeof(HostInstance));
    ASSERT_NE(pages.get(), nullptr);
    const auto address = reinterpret_cast<std::uintptr_t>(pages.get());
    // Below 4 GiB an address cut to 32 bits would still be right, and the test would prove
    // nothing.
    ASSERT_GT(static_cast<std::uint64_t>(address), 0xFFFFFFFFu) << std::hex << "0x" << address;
    // Built in place inside the mapped pages, which do not run its destructor. That is called by
    // hand at the end, before pages goes out of scope and unmaps the memory.
    HostInstance* host = new (pages.get()) HostInstance;
    const sim::CallOutcome outcome =
        call(1, arguments(handshake(addressOf(*host), kMarker), scalar(0)));
    ASSERT_TRUE(outcome.completed) << outcome.error;
    // A filled slot in this very instance shows that registration reached the full address.
    EXPECT_NE(host->block()->sizesMethod, nullptr) << std::hex << "instance at 0x" << address;
    host->~HostInstance();
  }
}

TEST_P(InitializationCallTest, AdoptedInstanceGetsTheBlocksMethodsAndDeclaration) {
  HostInstance host;
  // Host bits of flags survive; options is replaced by the declaration.
  host.block()->sizes[static_cast<int>(SizesWord::flags)] = 0x80000100u;
  // Bit 0 is not among the declared options, so it would show up in the final 0x24202002 if the
  // declaration merged its bits instead of replacing the word.
  host.block()->sizes[static_cast<int>(SizesWord::options)] = 0x00000001u;
  // Words 15 and 0 both have the top bit set and pass through untouched. Word 15 must come back
  // unsigned as 4294967295, word 0 signed as -2147483648.
  host.block()->sizes[15] = 0xFFFFFFFFu;
  host.block()->sizes[0] = 0x80000000u;
  const vyArray* result = nullptr;
  const sim::CallOutcome outcome =
      call(1, arguments(handshake(addressOf(host), kMarker), scalar(0)), &result);
  ASSERT_TRUE(outcome.completed) << outcome.error;

  const BlockInstance& b = *host.block();
  // The slots have different function types, so they are cast to plain pointers for a single null
  // check.
  for (const auto* slot :
       {reinterpret_cast<const void*>(b.sizesMethod),
        reinterpret_cast<const void*>(b.inputPortDimsMethod.dims),
        reinterpret_cast<const void*>(b.outputPortDimsMethod.dims),
        reinterpret_cast<const void*>(b.inputPortDataTypeMethod),
        reinterpret_cast<const void*>(b.outputPortDataTypeMethod),
        reinterpret_cast<const void*>(b.sampleTimesMethod),
        reinterpret_cast<const void*>(b.checkParametersMethod),
        reinterpret_cast<const void*>(b.nextVarHitMethod),
        reinterpret_cast<const void*>(b.outputsMethod),
        reinterpret_cast<const void*>(b.zeroCrossingsMethod),
        reinterpret_cast<const void*>(b.methodAfterZeroCrossings),
        reinterpret_cast<const void*>(host.host.extMethods()->inputPortFrameDataMethod)}) {
    EXPECT_NE(slot, nullptr);
  }
  EXPECT_EQ(b.checkParametersMethod, b.methodAfterZeroCrossings);
  // Slots the block does not use keep what the host put there.
  EXPECT_EQ(b.workWidthsMethod, &hostMethod);
  EXPECT_EQ(host.host.extMethods()->defaultPortDimsMethod, &hostMethod);
  EXPECT_EQ(b.inputPortSampleTimeMethod, nullptr);
  EXPECT_EQ(b.inputPortComplexMethod, nullptr);
  EXPECT_EQ(host.host.extMethods()->defaultPortDataTypesMethod, nullptr);
  EXPECT_EQ(b.errorStatus, nullptr);

  // The registered stubs are the error stubs.
  host.block()->nextVarHitMethod(host.block());
  // errorStatus was null just above, so this text comes from the stub called here. The SizesVector
  // was already built and is not affected.
  EXPECT_STREQ(b.errorStatus,
               "To have a variable sample time, you must define "
               "MDL_GET_TIME_OF_NEXT_VAR_HIT and add a mdlGetTimeOfNextVarHit routine");

  Sizes expected{};
  expected[0] = -2147483648.0;
  expected[2] = 2;
  expected[3] = 3;
  expected[6] = 1;
  expected[15] = 4294967295.0;
  expected[19] = 5200229;
  expected[23] = 606085122;
  // Host bits 31 and 8 are kept and bit 0 is added, giving 0x80000101. This element is signed, so
  // it comes back as 2147483905 - 4294967296 = -2147483391.
  expected[31] = static_cast<double>(static_cast<std::int32_t>(0x80000101u));
  expectSizes(result, expected);
  EXPECT_EQ(b.sizes[static_cast<int>(SizesWord::options)], 0x24202002u);
  // The declaration ran on the host's ports.
  EXPECT_EQ(host.host.input(2).directFeedThrough, 1);
  EXPECT_EQ(host.host.output(1).dataTypeId, -1);
}

// Words the declaration does not reach come back as the host left them,
// unsigned in elements 15 to 18 and 23 and signed everywhere else.
TEST_P(InitializationCallTest, SizesWordsConvertSignedOrUnsigned) {
  HostInstance host;
  // All ones is the pattern that separates the two conversions: 4294967295 when read as unsigned,
  // -1 when read as signed.
  for (std::uint32_t& word : host.block()->sizes) word = 0xFFFFFFFFu;
  host.block()->numParamsPassed = 1;  // the declaration stops after the parameter check
  const vyArray* result = nullptr;
  ASSERT_TRUE(
      call(1, arguments(handshake(addressOf(host), kMarker), scalar(0)), &result).completed);
  Sizes expected;
  for (int i = 0; i < kSizesWordCount; ++i) {
    // Element 23 fits this rule although bit 13 of the options is set before the parameter check:
    // setting a bit in a word of all ones changes nothing.
    expected[static_cast<std::size_t>(i)] = isUnsignedSizesWord(i) ? 4294967295.0 : -1.0;
  }
  expected[7] = 0;  // numParamsExpected
  expected[19] = 5200229;
  expectSizes(result, expected);
  EXPECT_EQ(host.block()->errorStatus, nullptr);
}

// The name check compares the whole name, exactly; the mismatch message quotes
// both names and is cut to the buffer when the module name is long.
TEST_P(InitializationCallTest, NameMismatchFailsBeforeRegistration) {
  // Covers a different case at either end, one character too many or too few, a mere prefix, an
  // empty name and a file suffix. The last name begins with the whole block name, so a comparison
  // limited to that length would accept it.
  const std::string names[] = {
      "Brennoquax",
      "brennoquaX",
      "brennoquaxx",
      "brennoqua",
      "b",
      "",
      "brennoquax.so",
      std::string(5000, 'n'),
      "brennoquax" + std::string(4000, 'x'),
  };
  for (const std::string& name : names) {
    SCOPED_TRACE("module name of " + std::to_string(name.size()) +
                 " characters: " + name.substr(0, 20));
    HostInstance host(name);
    // Taken after the host has filled its slots, so any method registered before the name check
    // would change these bytes.
    unsigned char before[sizeof(BlockInstance)];
    std::memcpy(before, host.block(), sizeof before);
    const vyArray* result = nullptr;
    const sim::CallOutcome outcome =
        call(1, arguments(handshake(addressOf(host), kMarker), scalar(0)), &result);
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(outcome.error, nameMismatch(name));
    EXPECT_LE(outcome.error.size(), static_cast<std::size_t>(kMessageBufferSize - 1));
    EXPECT_EQ(std::memcmp(before, host.block(), sizeof before), 0) << "the instance changed";
    EXPECT_EQ(result, sentinel_);
  }
}

// Runs each TEST_P twice, against the entry linked into the test program and against the loaded
// module, so both must behave alike.
INSTANTIATE_TEST_SUITE_P(Entry, InitializationCallTest,
                         ::testing::Values(EntryKind::linked, EntryKind::loaded), entryTestName);

}  // namespace
