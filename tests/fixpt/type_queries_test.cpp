// Data type queries against built-in ids and against descriptions delivered by
// the stand-in fixed-point library, including failing fetches.
#include "fixpt/type_queries.h"

#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "host/fixedpoint/fixedpoint_host.h"
#include "tests/fixpt/fixture_block.h"

namespace {

// The fixture block, with the stand-in library's property service.
class QueryTest : public ::testing::Test, protected FixtureBlock {
 protected:
  // Packs the word by hand: class code in the low 15 bits, the sign flag in bit 15, the word
  // length from bit 16 up. Class 0, signed, 32 bits gives 0x00208000.
  static FixedPointProperties description(std::uint32_t classCode, bool isSigned,
                                          std::uint32_t wordLength, std::int32_t fixedExponent,
                                          double slope = 1.0, double bias = 0.0) {
    FixedPointProperties p{};
    p.packedWord = classCode | (isSigned ? 0x8000u : 0u) | (wordLength << 16);
    p.fixedExponent = fixedExponent;
    p.slopeAdjustment = slope;
    p.bias = bias;
    return p;
  }

  // Describes id 9 and answers it.
  static std::int32_t describe(const FixedPointProperties& p) {
    // A second call replaces the description of id 9, so every port that holds this id changes its
    // meaning with it.
    fxpHostDescribeType(9, &p);
    return 9;
  }

  // Takes the difference of the library's running count, so fetches made earlier in the test don't
  // matter.
  std::int32_t fetchesDuring(auto&& query) {
    const std::int32_t before = fxpHostPropertiesRequestCount();
    query();
    return fxpHostPropertiesRequestCount() - before;
  }
};

// Shows the doubles as bits as well as decimals, which tells apart NaN payloads and neighbours of
// 1.0 in a failure message.
std::string hexDescription(const FixedPointProperties& p) {
  char text[160];
  std::snprintf(text, sizeof text,
                "packed 0x%08" PRIX32 " exponent 0x%08" PRIX32 " slope 0x%016" PRIX64
                " (%.17g) bias 0x%016" PRIX64 " (%.17g)",
                p.packedWord, static_cast<std::uint32_t>(p.fixedExponent),
                std::bit_cast<std::uint64_t>(p.slopeAdjustment), p.slopeAdjustment,
                std::bit_cast<std::uint64_t>(p.bias), p.bias);
  return text;
}

// ---------------------------------------------------------------------------
// Built-in ids

struct BuiltInCase {
  // One row of expected answers. signedPow2 holds just for 2, 4 and 6, the signed integers among
  // the built-in ids.
  std::int32_t id;
  bool fixedPoint;
  bool isSigned;
  std::int32_t wordLength;  // with the size service above
  bool signedPow2;
};

// Negative ids answer like a type that is not fixed-point, with the word length from the size
// service: 4 bytes give 32 bits. Double and single count as signed but not as fixed-point, while
// unit slope, zero bias and fraction length 0 hold for every row.
TEST_F(QueryTest, BuiltInIdsAnswerFromFixedRulesWithoutFetching) {
  const BuiltInCase cases[] = {
      {-1, false, false, 32, false}, {-7, false, false, 32, false}, {0, false, true, 64, false},
      {1, false, true, 32, false},   {2, true, true, 8, true},      {3, true, false, 8, false},
      {4, true, true, 16, true},     {5, true, false, 16, false},   {6, true, true, 32, true},
      {7, true, false, 32, false},   {8, false, false, 8, false},
  };
  for (const BuiltInCase& c : cases) {
    SCOPED_TRACE("id " + std::to_string(c.id));
    EXPECT_EQ(dspIsFixedPointType(&block, c.id), c.fixedPoint);
    EXPECT_EQ(dspIsSignedType(&block, c.id), c.isSigned);
    EXPECT_TRUE(dspHasUnitSlope(&block, c.id));
    EXPECT_TRUE(dspHasZeroBias(&block, c.id));
    EXPECT_EQ(dspGetFractionLength(&block, c.id), 0);
    EXPECT_EQ(dspIsSignedPow2FixedPoint(&block, c.id), c.signedPow2);
    // Set to zero here so that the one call expected below belongs to the word length query alone.
    sizeCalls = 0;
    EXPECT_EQ(dspGetWordLength(&block, c.id), c.wordLength);
    EXPECT_EQ(sizeCalls, 1);
    block.dataTypeSizeService = nullptr;
    // Without a size service the answer is -8, eight times a size of -1.
    EXPECT_EQ(dspGetWordLength(&block, c.id), -8);
    // Put back for the next row, whose word length depends on it.
    block.dataTypeSizeService = &FixtureBlock::elementSize;
  }
  EXPECT_EQ(fxpHostPropertiesRequestCount(), 0);
  EXPECT_STREQ(block.errorStatus, nullptr);
}

TEST_F(QueryTest, WordLengthWrapsInThirtyTwoBits) {
  // Eight times 0x20000001 is 0x100000008; the low 32 bits leave 8.
  block.dataTypeSizeService = [](void*, std::int32_t) -> std::int32_t { return 0x20000001; };
  EXPECT_EQ(dspGetWordLength(&block, 6), 8);
}

// ---------------------------------------------------------------------------
// Registered ids

struct DescribedCase {
  // One description with the answer expected from each query.
  const char* name;
  FixedPointProperties properties;
  bool fixedPoint;
  bool isSigned;
  bool unitSlope;
  bool zeroBias;
  std::int32_t wordLength;
  std::int32_t fractionLength;
  bool signedPow2;
  // The steps run in the order fixed-point (1 fetch), zero bias (2), unit slope (2), signed (2). A
  // wrong class stops after 1, a bias after 3, a slope after 5; an unsigned type fails only in the
  // last step and so costs all 7.
  std::int32_t signedPow2Fetches;  // the conjunction stops at its first false
};

// Only classes 0 and 4 make a type fixed-point, compared over all 15 bits, so 0x4004 is not taken
// for 4. Other classes ignore the rest of the description: unsigned, unit slope, zero bias,
// fraction length 0. The fraction length is the negated exponent: -15 gives 15 and 3 gives -3,
// while -2^31 has no positive counterpart in 32 bits and stays itself.
TEST_F(QueryTest, RegisteredIdsAnswerFromTheirDescription) {
  // The smallest double above 1.0: the slope test is exact, without a tolerance. The bias test
  // likewise turns down the smallest denormal but accepts -0.0.
  const double aboveOne = std::nextafter(1.0, 2.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const DescribedCase cases[] = {
      {"class 0", description(0, true, 32, -15), true, true, true, true, 32, 15, true, 7},
      {"class 4", description(4, false, 16, 3), true, false, true, true, 16, -3, false, 7},
      // Not fixed-point: the word length comes from the size service (4 bytes).
      {"class 1", description(1, true, 16, -15), false, false, true, true, 32, 0, false, 1},
      {"class 0x4004", description(0x4004, true, 16, -15), false, false, true, true, 32, 0, false,
       1},
      {"class 0x7FFF", description(0x7FFF, true, 16, -15), false, false, true, true, 32, 0, false,
       1},
      {"bit 15 alone", description(0, true, 32, -31), true, true, true, true, 32, 31, true, 7},
      {"class 4 with bit 15", description(4, true, 8, 0), true, true, true, true, 8, 0, true, 7},
      {"slope above 1.0", description(0, true, 32, -15, aboveOne), true, true, false, true, 32, 15,
       false, 5},
      {"slope 2.0", description(0, true, 32, -15, 2.0), true, true, false, true, 32, 15, false, 5},
      {"bias -0.0", description(0, true, 32, -15, 1.0, -0.0), true, true, true, true, 32, 15, true,
       7},
      {"bias NaN", description(0, true, 32, -15, 1.0, nan), true, true, true, false, 32, 15, false,
       3},
      {"bias 2^-1074",
       description(0, true, 32, -15, 1.0, std::numeric_limits<double>::denorm_min()), true, true,
       true, false, 32, 15, false, 3},
      {"word length 40000", description(0, true, 40000, -15), true, true, true, true, 40000, 15,
       true, 7},
      {"word length 65535", description(0, false, 65535, 0), true, false, true, true, 65535, 0,
       false, 7},
      {"exponent -2^31", description(0, true, 32, std::numeric_limits<std::int32_t>::min()), true,
       true, true, true, 32, std::numeric_limits<std::int32_t>::min(), true, 7},
  };
  for (const DescribedCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + hexDescription(c.properties));
    const std::int32_t id = describe(c.properties);
    // Every query but the first starts with the fixed-point test, one fetch, and reads the
    // description again for its own answer only if that test held.
    const std::int32_t ownFetch = c.fixedPoint ? 1 : 0;
    // The answers leave the lambdas through these variables, since fetchesDuring returns the
    // count.
    bool boolAnswer = false;
    std::int32_t intAnswer = 0;

    EXPECT_EQ(fetchesDuring([&] { boolAnswer = dspIsFixedPointType(&block, id); }), 1);
    EXPECT_EQ(boolAnswer, c.fixedPoint);
    EXPECT_EQ(fetchesDuring([&] { boolAnswer = dspIsSignedType(&block, id); }), 1 + ownFetch);
    EXPECT_EQ(boolAnswer, c.isSigned);
    EXPECT_EQ(fetchesDuring([&] { boolAnswer = dspHasUnitSlope(&block, id); }), 1 + ownFetch);
    EXPECT_EQ(boolAnswer, c.unitSlope);
    EXPECT_EQ(fetchesDuring([&] { boolAnswer = dspHasZeroBias(&block, id); }), 1 + ownFetch);
    EXPECT_EQ(boolAnswer, c.zeroBias);
    EXPECT_EQ(fetchesDuring([&] { intAnswer = dspGetWordLength(&block, id); }), 1 + ownFetch);
    EXPECT_EQ(intAnswer, c.wordLength);
    EXPECT_EQ(fetchesDuring([&] { intAnswer = dspGetFractionLength(&block, id); }), 1 + ownFetch);
    EXPECT_EQ(intAnswer, c.fractionLength);
    EXPECT_EQ(fetchesDuring([&] { boolAnswer = dspIsSignedPow2FixedPoint(&block, id); }),
              c.signedPow2Fetches);
    EXPECT_EQ(boolAnswer, c.signedPow2);
    EXPECT_STREQ(block.errorStatus, nullptr);
  }
}

TEST_F(QueryTest, FetchPassesContextPathIdAndSelectorTwo) {
  // Records the arguments of a call and holds the description to answer with; it reaches the
  // lambda as the service's context, since a function pointer can't carry captures.
  struct Seen {
    void* context = nullptr;
    const char* path = nullptr;
    std::int32_t id = 0;
    std::int32_t selector = 0;
    FixedPointProperties answer{};
  } seen;
  seen.answer = description(0, true, 32, -12);
  DataTypeAccess access{};
  access.context = &seen;
  access.getDataTypeProperties = [](void* c, const char* path, std::int32_t id,
                                    std::int32_t selector) -> const void* {
    // The assignment below overwrites the whole record, so it carries the answer along; the query
    // fetches more than once and needs it each time.
    auto* s = static_cast<Seen*>(c);
    *s = {c, path, id, selector, s->answer};
    return &s->answer;
  };
  context.dataTypeAccess = &access;
  // The library knows nothing of id 4711, so 12 can only come from the replaced service.
  EXPECT_EQ(dspGetFractionLength(&block, 4711), 12);
  EXPECT_EQ(seen.context, &seen);
  // Compares addresses: the block's own path pointer is passed on, not a copy of the text.
  EXPECT_EQ(seen.path, block.path);
  EXPECT_EQ(seen.id, 4711);
  EXPECT_EQ(seen.selector, 2);
}

// ---------------------------------------------------------------------------
// Failing fetches

using Query = std::int32_t (*)(BlockInstance*, std::int32_t);

// One query, the number of the fetch that fails in it, and the answer and message this must leave.
// Boolean answers are held as 0 and 1 so that all queries share one signature.
struct FailureCase {
  const char* name;
  Query query;
  std::int32_t failingRequest;  // 1 = the query's first fetch
  std::int32_t answer;
  const char* message;
};

// On a failed fetch of their own, fixed-point and signed answer false, unit slope and zero bias
// true, the word length 0, and the fraction length its own failure value. If the fixed-point test
// fails instead, the query goes on as for a type that is not fixed-point.
TEST_F(QueryTest, FailedFetchLeavesItsMessageAndTheDefaultAnswer) {
  // These wrappers widen bool to the int32 of Query. The word length and fraction length queries
  // already have that signature and are entered by address.
  const Query isFixed = [](BlockInstance* b, std::int32_t id) -> std::int32_t {
    return dspIsFixedPointType(b, id);
  };
  const Query isSigned = [](BlockInstance* b, std::int32_t id) -> std::int32_t {
    return dspIsSignedType(b, id);
  };
  const Query unitSlope = [](BlockInstance* b, std::int32_t id) -> std::int32_t {
    return dspHasUnitSlope(b, id);
  };
  const Query zeroBias = [](BlockInstance* b, std::int32_t id) -> std::int32_t {
    return dspHasZeroBias(b, id);
  };
  const Query pow2 = [](BlockInstance* b, std::int32_t id) -> std::int32_t {
    return dspIsSignedPow2FixedPoint(b, id);
  };
  // Goes through a port, so it first writes the id there. The conjunction takes fetches 1 to 7 and
  // the word length 8 and 9; a failure in 9 makes the length 0, which is not 32.
  const Query withWordLength = [](BlockInstance* b, std::int32_t id) -> std::int32_t {
    b->inputPorts[0].dataTypeId = id;
    return dspInputPortIsSignedPow2WithWordLength(b, 0, 32);
  };
  const FailureCase cases[] = {
      {"fixed-point", isFixed, 1, false, kFixedPointQueryFailedMessage},
      {"signed, fixed-point test", isSigned, 1, false, kFixedPointQueryFailedMessage},
      {"signed, own fetch", isSigned, 2, false, kSignedQueryFailedMessage},
      {"unit slope, fixed-point test", unitSlope, 1, true, kFixedPointQueryFailedMessage},
      {"unit slope, own fetch", unitSlope, 2, true, kUnitSlopeQueryFailedMessage},
      {"zero bias, fixed-point test", zeroBias, 1, true, kFixedPointQueryFailedMessage},
      {"zero bias, own fetch", zeroBias, 2, true, kZeroBiasQueryFailedMessage},
      // As for a type that is not fixed-point: the size service answers 4 bytes.
      {"word length, fixed-point test", &dspGetWordLength, 1, 32, kFixedPointQueryFailedMessage},
      {"word length, own fetch", &dspGetWordLength, 2, 0, kWordLengthQueryFailedMessage},
      {"fraction length, fixed-point test", &dspGetFractionLength, 1, 0,
       kFixedPointQueryFailedMessage},
      {"fraction length, own fetch", &dspGetFractionLength, 2, kFractionLengthQueryFailed,
       kFractionLengthQueryFailedMessage},
      {"conjunction, first step", pow2, 1, false, kFixedPointQueryFailedMessage},
      // Zero bias and unit slope answer true on failure: the conjunction goes on.
      {"conjunction, zero bias", pow2, 3, true, kZeroBiasQueryFailedMessage},
      {"conjunction, unit slope", pow2, 5, true, kUnitSlopeQueryFailedMessage},
      {"conjunction, signed test", pow2, 6, false, kFixedPointQueryFailedMessage},
      {"conjunction, signed", pow2, 7, false, kSignedQueryFailedMessage},
      {"with word length, word length", withWordLength, 9, false, kWordLengthQueryFailedMessage},
  };
  const std::int32_t id = describe(description(0, true, 32, -15));
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", failing request " + std::to_string(c.failingRequest));
    // Cleared for each case, because a message stays in place when later queries succeed.
    block.errorStatus = nullptr;
    // Counts from here. Each number lies within the fetches its query makes, so no fault is left
    // over for the next case.
    fxpHostFailPropertiesRequest(c.failingRequest);
    EXPECT_EQ(c.query(&block, id), c.answer);
    EXPECT_STREQ(block.errorStatus, c.message);
  }
}

// The block gets a root other than itself, which shows where messages go: to the root, with the
// block's own status left null. The successful queries afterwards don't clear the message.
TEST_F(QueryTest, ErrorGoesToTheRootAndSurvivesLaterSuccess) {
  BlockInstance root{};
  block.root = &root;
  const std::int32_t id = describe(description(0, true, 32, -15));
  fxpHostFailPropertiesRequest(2);
  EXPECT_EQ(dspGetFractionLength(&block, id), kFractionLengthQueryFailed);
  EXPECT_STREQ(root.errorStatus, kFractionLengthQueryFailedMessage);
  EXPECT_STREQ(block.errorStatus, nullptr);
  EXPECT_EQ(dspGetFractionLength(&block, id), 15);
  EXPECT_TRUE(dspIsSignedPow2FixedPoint(&block, id));
  EXPECT_STREQ(root.errorStatus, kFractionLengthQueryFailedMessage);
}

// Id 12 is neither built in nor described, so the library answers null, and that counts as a
// failed fetch.
TEST_F(QueryTest, UnknownIdFailsInTheFixedPointTest) {
  EXPECT_FALSE(dspIsSignedPow2FixedPoint(&block, 12));
  EXPECT_STREQ(block.errorStatus, kFixedPointQueryFailedMessage);
}

// A missing service acts like a failed fetch in the fixed-point test, so the answers are those of
// a type that is not fixed-point: fraction length 0, not the failure value, zero bias true, and 32
// bits from the size service.
TEST_F(QueryTest, WithoutPropertyServiceRegisteredIdsFailTheFixedPointTest) {
  context.dataTypeAccess = nullptr;
  EXPECT_EQ(dspGetFractionLength(&block, 9), 0);
  EXPECT_STREQ(block.errorStatus, kFixedPointQueryFailedMessage);
  block.errorStatus = nullptr;
  EXPECT_FALSE(dspIsSignedPow2FixedPoint(&block, 9));
  EXPECT_STREQ(block.errorStatus, kFixedPointQueryFailedMessage);
  block.errorStatus = nullptr;
  EXPECT_TRUE(dspHasZeroBias(&block, 9));
  EXPECT_EQ(dspGetWordLength(&block, 9), 32);
  EXPECT_STREQ(block.errorStatus, kFixedPointQueryFailedMessage);
}

// ---------------------------------------------------------------------------
// Port wrappers

TEST_F(QueryTest, PortWrappersAskAboutTheirOwnPortArray) {
  const std::int32_t fixed15 = describe(description(0, true, 32, -15));
  // Ports 0 and 1 and the two arrays hold different types, so a wrapper that read the wrong record
  // would give a wrong answer below.
  inputs[1].dataTypeId = fixed15;
  outputs[1].dataTypeId = 3;  // unsigned 8-bit built-in
  EXPECT_TRUE(dspInputPortIsFixedPoint(&block, 1));
  EXPECT_EQ(dspInputPortFractionLength(&block, 1), 15);
  EXPECT_TRUE(dspInputPortIsSignedPow2WithWordLength(&block, 1, 32));
  EXPECT_FALSE(dspInputPortIsSignedPow2WithWordLength(&block, 1, 16));
  EXPECT_FALSE(dspInputPortTypeIsDynamic(&block, 1));
  EXPECT_TRUE(dspInputPortTypeIsDynamic(&block, 0));

  EXPECT_TRUE(dspOutputPortIsFixedPoint(&block, 1));
  EXPECT_EQ(dspOutputPortFractionLength(&block, 1), 0);
  // The width matches here, 8 bits; the answer is false because id 3 is unsigned.
  EXPECT_FALSE(dspOutputPortIsSignedPow2WithWordLength(&block, 1, 8));
  EXPECT_FALSE(dspOutputPortTypeIsDynamic(&block, 1));
  EXPECT_TRUE(dspOutputPortTypeIsDynamic(&block, 0));
  EXPECT_FALSE(dspOutputPortIsFixedPoint(&block, 0));

  outputs[0].dataTypeId = 6;
  EXPECT_TRUE(dspOutputPortIsSignedPow2WithWordLength(&block, 0, 32));
  EXPECT_FALSE(dspOutputPortIsSignedPow2WithWordLength(&block, 0, 16));
  EXPECT_STREQ(block.errorStatus, nullptr);
}

// Counts calls of the size service and fetches to show that the word length comes last and is
// skipped once a step has failed.
TEST_F(QueryTest, WordLengthIsAskedOnlyWhenTheConjunctionHolds) {
  sizeCalls = 0;
  EXPECT_FALSE(dspInputPortIsSignedPow2WithWordLength(&block, 0, -8));  // id -1
  // Unsigned 32-bit: the width would match, but the signed step fails first, so the size service
  // isn't asked.
  inputs[0].dataTypeId = 7;
  EXPECT_FALSE(dspInputPortIsSignedPow2WithWordLength(&block, 0, 32));
  EXPECT_EQ(sizeCalls, 0);

  inputs[0].dataTypeId = describe(description(0, true, 32, -15));
  // Seven fetches for the conjunction and two for the word length.
  EXPECT_EQ(fetchesDuring([&] { dspInputPortIsSignedPow2WithWordLength(&block, 0, 32); }), 9);
  // Describes id 9 anew as unsigned. The conjunction now fails in its last step, after 7 fetches,
  // and the 2 for the word length don't happen.
  outputs[0].dataTypeId = describe(description(0, false, 32, -15));
  EXPECT_EQ(fetchesDuring([&] { dspOutputPortIsSignedPow2WithWordLength(&block, 0, 32); }), 7);
  // Still zero, because a registered fixed-point type takes its word length from the description.
  EXPECT_EQ(sizeCalls, 0);
}

}  // namespace
