// The stand-in fixed-point library: its registry, the Data Type Override
// setting, the property service and the injected faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "gateway/host_api.h"
#include "gateway/host_record_access.h"
#include "host/fixedpoint/fixedpoint_host.h"

namespace {

// Gives each test an empty library and a property record already tied to a block whose root is
// itself.
class FixedPointLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library's state is global, so it is cleared before each test; ids then start at 9 again
    // and the SetSFun call below counts as the first.
    fxpHostReset();
    block.path = "model/block";
    block.root = &block;
    fxpBlockProp_SetSFun(&record, &block);
  }

  // Registers and answers the id; fails the test on an error text.
  std::int32_t reg(std::int32_t wordLength, std::int32_t isSigned, std::int32_t exponent,
                   double slope = 1.0, double bias = 0.0, std::int32_t handling = 5) {
    // A value no registration hands out, so an id left unwritten shows up in the caller's
    // comparison.
    std::int32_t id = -12345;
    const char* error = fxpDataTypeRegisterFullWithCheck(&record, 0, wordLength, isSigned, exponent,
                                                         slope, bias, handling, &id);
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(error, nullptr);
    return id;
  }

  // Asks through the same service table the gateway uses, with selector 2. Answers null for an id
  // without a description, and each call counts as one request.
  const FixedPointProperties* describe(std::int32_t id) {
    const DataTypeAccess* access = fxpHostDataTypeAccess();
    return static_cast<const FixedPointProperties*>(
        access->getDataTypeProperties(access->context, block.path, id, 2));
  }

  BlockInstance block{};
  BlockPropertyRecord record{};
};

// Ids 0 to 8 are built in, so 9 is the first free one. -0.0 gets an id apart from 0.0 although the
// two compare equal, and NaN finds its earlier entry although it never equals itself, so == on the
// doubles would not give these answers.
TEST_F(FixedPointLibraryTest, HandsOutOneIdPerDistinctTypeFromNine) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(reg(32, 1, -15), 9);
  EXPECT_EQ(reg(32, 1, -14), 10);
  EXPECT_EQ(reg(32, 0, -15), 11);
  EXPECT_EQ(reg(16, 1, -15), 12);
  EXPECT_EQ(reg(32, 1, -15, 1.5), 13);
  EXPECT_EQ(reg(32, 1, -15, 1.0, -0.0), 14);
  EXPECT_EQ(reg(32, 1, -15, 1.0, nan), 15);
  EXPECT_EQ(reg(32, 1, -15), 9);
  EXPECT_EQ(reg(32, 1, -15, 1.0, nan), 15);
  EXPECT_EQ(reg(32, 1, -15, 1.0, 0.0, 0), 9);  // override off: handling 0 changes nothing
  // Ten calls, but only ids 9 to 15 are distinct.
  EXPECT_EQ(fxpHostRegisteredTypeCount(), 7);

  fxpHostReset();
  fxpBlockProp_SetSFun(&record, &block);
  EXPECT_EQ(reg(8, 0, 0), 9);
}

TEST_F(FixedPointLibraryTest, DescribesRegisteredIdsAndNothingElse) {
  const std::int32_t id = reg(40, 1, -15, 1.0, 0.0);
  const FixedPointProperties* p = describe(id);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(getField(kPropClassCode, p->packedWord), kFxpRegisteredClassCode);
  EXPECT_EQ(getField(kPropIsSigned, p->packedWord), 1u);
  EXPECT_EQ(getField(kPropWordLength, p->packedWord), 40u);
  EXPECT_EQ(p->fixedExponent, -15);
  EXPECT_EQ(p->slopeAdjustment, 1.0);
  EXPECT_EQ(p->bias, 0.0);
  EXPECT_EQ(getField(kPropIsSigned, describe(reg(40, 0, -15))->packedWord), 0u);
  // Ids 9 and 10 are registered by now, which makes 11 the first unknown one; 6 and 8 are built in
  // and have no description either.
  for (std::int32_t unknown : {-1, 0, 6, 8, 11, 1000}) EXPECT_EQ(describe(unknown), nullptr);
  // Two requests for registered ids and six for unknown ones: null answers count too.
  EXPECT_EQ(fxpHostPropertiesRequestCount(), 8);

  // An injected description replaces a registered one and also gives built-in id 3 one. The
  // comparison is by bytes because the NaN bias would fail ==.
  FixedPointProperties odd{};
  odd.packedWord = 0x8000u;
  odd.bias = std::numeric_limits<double>::quiet_NaN();
  fxpHostDescribeType(id, &odd);
  fxpHostDescribeType(3, &odd);
  EXPECT_EQ(std::memcmp(describe(id), &odd, sizeof odd), 0);
  EXPECT_EQ(std::memcmp(describe(3), &odd, sizeof odd), 0);
}

// With handling 0 the setting decides: double answers built-in id 0, single answers 1. Handling 5
// registers the type as given.
TEST_F(FixedPointLibraryTest, OverrideSettingChangesOnlyHandlingZero) {
  const std::int32_t id = reg(32, 1, -15);
  fxpHostSetDataTypeOverride(kFxpOverrideDouble);
  EXPECT_EQ(reg(32, 1, -15, 1.0, 0.0, 0), 0);
  EXPECT_EQ(reg(32, 1, -15, 1.0, 0.0, 5), id);
  fxpHostSetDataTypeOverride(kFxpOverrideSingle);
  EXPECT_EQ(reg(32, 1, -15, 1.0, 0.0, 0), 1);
  // The overridden calls used up no id, so the next new type follows directly on the first.
  EXPECT_EQ(reg(16, 1, -3, 1.0, 0.0, 5), id + 1);
  fxpHostSetDataTypeOverride(kFxpOverrideOff);
  EXPECT_EQ(reg(32, 1, -15, 1.0, 0.0, 0), id);
}

// The count starts at the next call: with 2, one call passes, the second fails, and the third
// passes again.
TEST_F(FixedPointLibraryTest, InjectedFaultsHitTheNthCallFromNow) {
  reg(32, 1, -15);
  const char* text = fxpHostFailRegistrationWithText(2, "licence checked out");
  EXPECT_STREQ(text, "licence checked out");
  EXPECT_EQ(reg(32, 1, -15), 9);
  std::int32_t id = 77;
  // EXPECT_EQ on char pointers compares addresses, so the very pointer handed out above must come
  // back.
  EXPECT_EQ(fxpDataTypeRegisterFullWithCheck(&record, 0, 32, 1, -15, 1.0, 0.0, 5, &id), text);
  EXPECT_EQ(id, 77);  // untouched
  EXPECT_EQ(reg(32, 1, -15), 9);

  fxpHostFailRegistrationWithId(1);
  // This fault reports no error text; only the id tells of the failure.
  EXPECT_EQ(reg(32, 1, -15), kRegistrationFailedId);
  EXPECT_EQ(reg(32, 1, -15), 9);

  const std::int32_t described = reg(32, 1, -20);
  fxpHostFailPropertiesRequest(2);
  EXPECT_NE(describe(described), nullptr);
  EXPECT_EQ(describe(described), nullptr);
  EXPECT_NE(describe(described), nullptr);
}

TEST_F(FixedPointLibraryTest, RecordsEveryRegistrationCall) {
  EXPECT_EQ(fxpHostSetSFunCount(), 1);
  reg(24, 1, -7, 1.0, 0.0, 5);
  reg(24, 1, -7, 1.0, 0.0, 0);
  ASSERT_EQ(fxpHostRegistrationCallCount(), 2);
  FxpRegistrationCall call{};
  // The index starts at 0, so 1 is the second call, the one with handling 0; index 2 lies past the
  // end and answers 0.
  ASSERT_EQ(fxpHostRegistrationCallAt(1, &call), 1);
  EXPECT_EQ(call.record, &record);
  EXPECT_EQ(call.block, &block);
  EXPECT_EQ(call.wordLength, 24);
  EXPECT_EQ(call.isSigned, 1);
  EXPECT_EQ(call.fixedExponent, -7);
  EXPECT_EQ(call.overrideHandling, 0);
  EXPECT_EQ(call.registeredId, 9);
  EXPECT_EQ(call.errorText, nullptr);
  EXPECT_EQ(fxpHostRegistrationCallAt(2, &call), 0);
}

// Id 9 is registered and id 10 is not, which yields one trace line of each outcome.
TEST_F(FixedPointLibraryTest, TracesEveryCallWhenAsked) {
  fxpHostSetTrace(1);
  ::testing::internal::CaptureStderr();
  reg(32, 1, -15);
  describe(9);
  describe(10);
  const std::string trace = ::testing::internal::GetCapturedStderr();
  fxpHostSetTrace(0);
  EXPECT_NE(trace.find("'model/block' wl 32 signed 1 exp -15 slope 1 bias 0 override 5 -> id 9"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("id 9 -> described"), std::string::npos) << trace;
  EXPECT_NE(trace.find("id 10 -> null"), std::string::npos) << trace;
}

using FixedPointLibraryDeathTest = FixedPointLibraryTest;

// EXPECT_DEATH runs its statement in a child process and matches the pattern against that child's
// stderr, so the aborts leave this process and its library state intact.
TEST_F(FixedPointLibraryDeathTest, MisuseAbortsLoudly) {
  std::int32_t id = 0;
  BlockPropertyRecord unfilled{};
  EXPECT_DEATH(fxpDataTypeRegisterFullWithCheck(&unfilled, 0, 32, 1, 0, 1.0, 0.0, 5, &id),
               "not filled");
  EXPECT_DEATH(fxpDataTypeRegisterFullWithCheck(&record, 0, 32, 1, 0, 1.0, 0.0, 3, &id),
               "override handling 3");
  EXPECT_DEATH(fxpDataTypeRegisterFullWithCheck(&record, 0, 1, 1, 0, 1.0, 0.0, 5, &id),
               "word length 1");
  EXPECT_DEATH(fxpDataTypeRegisterFullWithCheck(&record, 0, 32, 1, 0, 1.0, 0.0, 5, nullptr),
               "out-argument");
  const DataTypeAccess* access = fxpHostDataTypeAccess();
  EXPECT_DEATH(access->getDataTypeProperties(access->context, "p", 9, 1), "selector 1");
  EXPECT_DEATH(access->getDataTypeProperties(nullptr, "p", 9, 2), "context");
}

}  // namespace
