// The stand-in module library: guarded calls ended by kivErrMsgTxt, recorded
// errors and warnings, and loud failure on misuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "host/kiv/kiv_host.h"

namespace {

class KivTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kivClearMessages();
    kivSetWarningEcho(0);
  }
  void TearDown() override {
    kivClearMessages();
    kivSetWarningEcho(1);
  }
};

// Formats the error into its own stack buffer, as the initialization call does,
// so the recorded text must have been copied before the jump.
void failWithStackText(void* reached) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s must be called with %d", "block", 4);
  kivErrMsgTxt(buffer);
  *static_cast<bool*>(reached) = true;  // never runs
}

TEST_F(KivTest, NormalReturnAnswersOneAndRecordsNoError) {
  int calls = 0;
  EXPECT_EQ(kivGuarded([&] { ++calls; }), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(kivLastError(), nullptr);
  EXPECT_EQ(kivErrorCount(), 0);
  EXPECT_EQ(kivInGuardedCall(), 0);
}

TEST_F(KivTest, ErrorEndsTheCallAndKeepsACopyOfTheText) {
  bool reached = false;
  EXPECT_EQ(kivGuardedCall(failWithStackText, &reached), 0);
  EXPECT_FALSE(reached);
  ASSERT_NE(kivLastError(), nullptr);
  EXPECT_STREQ(kivLastError(), "block must be called with 4");
  EXPECT_EQ(kivErrorCount(), 1);
  EXPECT_EQ(kivInGuardedCall(), 0);
  kivClearMessages();
  EXPECT_EQ(kivLastError(), nullptr);
}

TEST_F(KivTest, ErrorEndsOnlyTheInnermostGuardedCall) {
  int innerResult = -1;
  bool outerGoesOn = false;
  int outer = kivGuarded([&] {
    EXPECT_EQ(kivInGuardedCall(), 1);
    innerResult = kivGuarded([] { kivErrMsgTxt("inner"); });
    outerGoesOn = true;
  });
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(innerResult, 0);
  EXPECT_TRUE(outerGoesOn);
  EXPECT_STREQ(kivLastError(), "inner");
  // The guard is usable again afterwards.
  EXPECT_EQ(kivGuarded([] { kivErrMsgTxt("second"); }), 0);
  EXPECT_STREQ(kivLastError(), "second");
  EXPECT_EQ(kivErrorCount(), 2);
}

TEST_F(KivTest, WarningsAreRecordedInOrderAndReturn) {
  char text[16];
  std::strcpy(text, "first");
  kivWarnMsgTxt(text);
  std::strcpy(text, "overwritten");  // recorded texts are copies
  kivWarnMsgTxt("second");
  ASSERT_EQ(kivWarningCount(), 2);
  EXPECT_STREQ(kivWarningText(0), "first");
  EXPECT_STREQ(kivWarningText(1), "second");
  EXPECT_EQ(kivWarningText(2), nullptr);
  EXPECT_EQ(kivWarningText(-1), nullptr);
  kivClearMessages();
  EXPECT_EQ(kivWarningCount(), 0);
}

TEST_F(KivTest, WarningEchoGoesToStderrUnlessSilenced) {
  testing::internal::CaptureStderr();
  kivWarnMsgTxt("quiet");
  kivSetWarningEcho(1);
  kivWarnMsgTxt("loud");
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "Warning: loud\n");
}

using KivDeathTest = KivTest;

TEST_F(KivDeathTest, MisuseAbortsLoudly) {
  EXPECT_DEATH(kivErrMsgTxt("stray"), "kivErrMsgTxt called outside a guarded call: stray");
  EXPECT_DEATH(kivGuardedCall(nullptr, nullptr), "null function");
  EXPECT_DEATH(kivWarnMsgTxt(nullptr), "null text");
}

}  // namespace
