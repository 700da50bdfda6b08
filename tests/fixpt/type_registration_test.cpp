// Registration of a port's fixed-point type through the stand-in fixed-point
// library: the shortcut, the range test, both registrations and their
// failures, and the Data Type Override warning.
#include "fixpt/type_registration.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "gateway/host_api.h"
#include "host/fixedpoint/fixedpoint_host.h"
#include "host/kiv/kiv_host.h"
#include "tests/fixpt/fixture_block.h"

namespace {

enum class Direction { input, output };

const char* name(Direction d) {
  return d == Direction::input ? "input" : "output";
}

class RegistrationTest : public ::testing::Test, protected FixtureBlock {
 protected:
  // Lets one table of cases run against both entry points. The port index and the arguments go
  // through unchanged, so a difference between the directions shows up as a failure in one of them
  // only.
  void registerOn(Direction d, std::int32_t port, std::int32_t wordLength,
                  std::int32_t fractionLength, std::int32_t signedFlag) {
    if (d == Direction::input) {
      dspRegisterInputPortFixedPointType(&block, port, wordLength, fractionLength, signedFlag);
    } else {
      dspRegisterOutputPortFixedPointType(&block, port, wordLength, fractionLength, signedFlag);
    }
  }
  // Returns a reference, so a test can preset the id before the call and read it back afterwards
  // through the same expression.
  std::int32_t& portId(Direction d, std::int32_t port) {
    return d == Direction::input ? inputs[port].dataTypeId : outputs[port].dataTypeId;
  }
  // Builds the expected warning without the code under test: the two characters of "%s" give way
  // to the path and the advice is appended. The format must contain "%s", because replace throws
  // when find returns npos. The path goes in as it is, so a caller whose path holds newlines
  // passes the text with the spaces already in place.
  static std::string composed(const std::string& quotedPath) {
    std::string format = kOverrideWarningFormat;
    return format.replace(format.find("%s"), 2, quotedPath) + kOverrideWarningAdvice;
  }
  // Counts the characters that do not depend on the path; the 2 taken off is the "%s" that the
  // path replaces.
  static std::size_t fixedWarningLength() {
    return std::strlen(kOverrideWarningFormat) - 2 + std::strlen(kOverrideWarningAdvice);
  }
};

// ---------------------------------------------------------------------------
// Outcomes

enum class Fault { none, firstText, firstId, secondText, secondId };

// One row is one call on port 1. The first six fields set the scene and the rest say what the call
// must leave behind.
struct OutcomeCase {
  const char* name;
  // Goes to context.mode. With 1 the call registers nothing and sets the port's id to -1, whatever
  // the word length; with 0 the range test and the registrations run.
  std::int32_t mode;
  std::int32_t wordLength;
  Fault fault;
  bool overrideDouble;
  const char* path;
  // expected
  std::int32_t registrations;
  bool portGetsFirstId;  // else: unchanged, or -1 with mode 1
  const char* message;   // null: the injected text (with a text fault) or none
  const char* warning;   // null: none; "composed": the composed text
};

// At 2000 characters the path alone exceeds the 1023 that a composed warning may have. It has
// static storage, so the c_str() pointer in the table stays valid throughout the test.
const std::string kLongPath(2000, 'x');

// The rows follow the order of the decisions: mode 1 ends the call first, then a word length
// outside 2 to 128, then a failure of the first registration, then one of the second. Only a call
// that passes them all compares the two ids. That is why the fault rows have the override on and
// still expect no warning.
TEST_F(RegistrationTest, EveryOutcomeForBothDirections) {
  const OutcomeCase cases[] = {
      {"stand-alone, word length 32", 1, 32, Fault::none, true, "m/b", 0, false, nullptr, nullptr},
      {"stand-alone, word length 0", 1, 0, Fault::none, false, "m/b", 0, false, nullptr, nullptr},
      {"stand-alone, word length 200", 1, 200, Fault::none, false, "m/b", 0, false, nullptr,
       nullptr},
      {"word length 1", 0, 1, Fault::none, false, "m/b", 0, false, kWordLengthRangeMessage,
       nullptr},
      {"word length 129", 0, 129, Fault::none, false, "m/b", 0, false, kWordLengthRangeMessage,
       nullptr},
      {"word length -1", 0, -1, Fault::none, false, "m/b", 0, false, kWordLengthRangeMessage,
       nullptr},
      {"word length 0", 0, 0, Fault::none, false, "m/b", 0, false, kWordLengthRangeMessage,
       nullptr},
      {"word length 2", 0, 2, Fault::none, false, "m/b", 2, true, nullptr, nullptr},
      {"word length 128", 0, 128, Fault::none, false, "m/b", 2, true, nullptr, nullptr},
      {"first registration, text", 0, 32, Fault::firstText, true, "m/b", 1, false, nullptr,
       nullptr},
      {"first registration, -10", 0, 32, Fault::firstId, true, "m/b", 1, false,
       kRegistrationFailedMessage, nullptr},
      {"second registration, text", 0, 32, Fault::secondText, true, "m/b", 2, true, nullptr,
       nullptr},
      {"second registration, -10", 0, 32, Fault::secondId, true, "m/b", 2, true,
       kRegistrationFailedMessage, nullptr},
      {"ids differ", 0, 32, Fault::none, true, "m/b", 2, true, nullptr, "composed"},
      {"ids differ, path too long", 0, 32, Fault::none, true, kLongPath.c_str(), 2, true, nullptr,
       kOverrideWarningGeneric},
  };
  for (Direction d : {Direction::input, Direction::output}) {
    for (const OutcomeCase& c : cases) {
      SCOPED_TRACE(std::string(name(d)) + ": " + c.name);
      // Resetting restarts both the call count and the ids, which is why each row can expect 9 for
      // its first type. It comes before the override and the faults are set, so that those
      // settings belong to this row alone.
      fxpHostReset();
      kivClearMessages();
      block.errorStatus = nullptr;
      context.mode = c.mode;
      block.path = c.path;
      fxpHostSetDataTypeOverride(c.overrideDouble ? kFxpOverrideDouble : kFxpOverrideOff);
      const char* injected = nullptr;
      // Stays null unless a text fault is armed. The pointer is kept because the check below
      // compares addresses, not characters. The number given is the registration that fails,
      // counted from 1.
      if (c.fault == Fault::firstText) injected = fxpHostFailRegistrationWithText(1, "no licence");
      if (c.fault == Fault::secondText) injected = fxpHostFailRegistrationWithText(2, "gone");
      if (c.fault == Fault::firstId) fxpHostFailRegistrationWithId(1);
      if (c.fault == Fault::secondId) fxpHostFailRegistrationWithId(2);
      for (auto& port : inputs) port.dataTypeId = -1;
      for (auto& port : outputs) port.dataTypeId = -1;
      // The value 42 differs from both other outcomes, so the id tells three cases apart: 9 means
      // the first registration's id was stored, -1 that mode 1 wrote it, and 42 that the port was
      // left alone.
      portId(d, 1) = 42;

      registerOn(d, 1, c.wordLength, 15, 1);

      EXPECT_EQ(fxpHostRegistrationCallCount(), c.registrations);
      // Expected once per call that gets as far as registering, not once per registration: a
      // successful call makes two registrations but still counts 1 here.
      EXPECT_EQ(fxpHostSetSFunCount(), c.registrations > 0 ? 1 : 0);
      // For example, a failing second registration still expects 9, since the port has its id by
      // then, while a failing first one expects 42.
      const std::int32_t expectedId = c.portGetsFirstId ? 9 : (c.mode == 1 ? -1 : 42);
      EXPECT_EQ(portId(d, 1), expectedId);
      // Every other port stays as it was.
      EXPECT_EQ(inputs[0].dataTypeId, -1);
      // Picks an input port that is not under test: port 1 is taken when the direction is input,
      // so port 2 is looked at instead.
      EXPECT_EQ(inputs[d == Direction::input ? 2 : 1].dataTypeId, -1);
      EXPECT_EQ(outputs[0].dataTypeId, -1);
      if (injected != nullptr) {
        EXPECT_EQ(block.errorStatus, injected);  // the library's very pointer
      } else {
        // With a null message this passes only if errorStatus is null too, so the rows without a
        // message also prove that none was stored.
        EXPECT_STREQ(block.errorStatus, c.message);
      }
      if (c.warning == nullptr) {
        EXPECT_EQ(kivWarningCount(), 0);
      } else {
        // Has to stop the test when it fails, because the next check reads warning 0.
        ASSERT_EQ(kivWarningCount(), 1);
        const std::string expected =
            std::strcmp(c.warning, "composed") == 0 ? composed(c.path) : c.warning;
        EXPECT_EQ(kivWarningText(0), expected);
      }
    }
  }
}

TEST_F(RegistrationTest, PassesTheTypeToBothRegistrations) {
  struct ArgumentCase {
    std::int32_t wordLength;
    std::int32_t fractionLength;
    std::int32_t signedFlag;
    std::int32_t isSigned;
    std::int32_t fixedExponent;
  };
  // Only a flag of exactly 1 means signed: 2 and -1 both give 0. The exponent is the negated
  // fraction length, so 15 gives -15 and -3 gives 3. The smallest 32-bit integer has no positive
  // counterpart and must come out as itself. A fraction length of 40 with a word length of 2 shows
  // that the two are not checked against each other.
  const ArgumentCase cases[] = {
      {32, 15, 1, 1, -15},
      {16, 0, 0, 0, 0},
      {24, -3, 2, 0, 3},
      {2, 40, -1, 0, -40},
      {128, std::numeric_limits<std::int32_t>::min(), 1, 1,
       std::numeric_limits<std::int32_t>::min()},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE("word length " + std::to_string(c.wordLength) + ", fraction length " +
                 std::to_string(c.fractionLength) + ", flag " + std::to_string(c.signedFlag));
    fxpHostReset();
    dspRegisterInputPortFixedPointType(&block, 0, c.wordLength, c.fractionLength, c.signedFlag);
    // Both records are read by index below, so exactly two calls must exist before that.
    ASSERT_EQ(fxpHostRegistrationCallCount(), 2);
    FxpRegistrationCall calls[2]{};
    fxpHostRegistrationCallAt(0, &calls[0]);
    fxpHostRegistrationCallAt(1, &calls[1]);
    for (const FxpRegistrationCall& call : calls) {
      EXPECT_EQ(call.block, &block);
      EXPECT_EQ(call.record, calls[0].record);  // one record for both
      EXPECT_EQ(call.reserved, 0);
      EXPECT_EQ(call.wordLength, c.wordLength);
      EXPECT_EQ(call.isSigned, c.isSigned);
      EXPECT_EQ(call.fixedExponent, c.fixedExponent);
      // Comparing bits is stricter than comparing values: a bias of -0.0 equals 0.0 as a double
      // but would fail here. The slope pattern is that of 1.0.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(call.slopeAdjustment), 0x3FF0000000000000u);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(call.bias), 0u);
    }
    // The two registrations describe the same type and differ in this argument and in where their
    // id is delivered. An active override can therefore make the ids differ, which is what
    // triggers the warning.
    EXPECT_EQ(calls[0].overrideHandling, 5);
    EXPECT_EQ(calls[1].overrideHandling, 0);
    EXPECT_NE(calls[0].registeredIdAddress, calls[1].registeredIdAddress)
        << "both registrations deliver their id into one variable";
    EXPECT_EQ(inputs[0].dataTypeId, 9);
  }
  EXPECT_EQ(block.errorStatus, nullptr);
}

// Ids belong to types, not to ports: word length 32 with fraction length 15 gets 9 on an output
// and again on an input, while fraction length 20 gets 10. A successful registration must not
// clear a message that was already stored.
TEST_F(RegistrationTest, EqualIdsLeaveNoWarningAndNoMessage) {
  block.errorStatus = kRegistrationFailedMessage;  // from earlier in the same method
  dspRegisterOutputPortFixedPointType(&block, 0, 32, 15, 1);
  dspRegisterOutputPortFixedPointType(&block, 1, 32, 20, 1);
  dspRegisterInputPortFixedPointType(&block, 2, 32, 15, 1);
  EXPECT_EQ(outputs[0].dataTypeId, 9);
  EXPECT_EQ(outputs[1].dataTypeId, 10);
  EXPECT_EQ(inputs[2].dataTypeId, 9);
  EXPECT_EQ(kivWarningCount(), 0);
  EXPECT_STREQ(block.errorStatus, kRegistrationFailedMessage);
}

// The port keeps the id of the first registration, 9, even when the override is active; the
// override shows only in the warning.
TEST_F(RegistrationTest, SingleOverrideWarnsToo) {
  fxpHostSetDataTypeOverride(kFxpOverrideSingle);
  dspRegisterInputPortFixedPointType(&block, 0, 32, 15, 1);
  EXPECT_EQ(inputs[0].dataTypeId, 9);
  ASSERT_EQ(kivWarningCount(), 1);
  EXPECT_EQ(kivWarningText(0), composed("model/inverse park"));
}

// ---------------------------------------------------------------------------
// The composed warning

TEST_F(RegistrationTest, WarningFitsUpTo1023CharactersThenTurnsGeneric) {
  fxpHostSetDataTypeOverride(kFxpOverrideDouble);
  // The longest path that still fits: with this length the whole text has exactly 1023 characters,
  // not counting the terminator. The fixed texts must leave room for at least one character, or
  // the unsigned subtractions here and in the table would wrap around.
  const std::size_t room = 1023 - fixedWarningLength();
  struct LengthCase {
    std::size_t pathLength;
    bool composedShown;
  };
  const LengthCase cases[] = {
      {0, true}, {room - 1, true}, {room, true}, {room + 1, false}, {1u << 20, false}};
  for (const LengthCase& c : cases) {
    SCOPED_TRACE("path length " + std::to_string(c.pathLength));
    kivClearMessages();
    // The block only holds a pointer into this string, so both registrations have to happen within
    // the same round of the loop.
    const std::string path(c.pathLength, 'p');
    block.path = path.c_str();
    for (Direction d : {Direction::input, Direction::output}) {
      registerOn(d, 0, 32, 15, 1);
    }
    // Warning 0 comes from the input call and warning 1 from the output call, so the limit is
    // checked for each direction.
    ASSERT_EQ(kivWarningCount(), 2);
    for (int i = 0; i < 2; ++i) {
      if (c.composedShown) {
        EXPECT_EQ(kivWarningText(i), composed(path));
        EXPECT_LE(std::strlen(kivWarningText(i)), 1023u);
        if (c.pathLength == room) {
          EXPECT_EQ(std::strlen(kivWarningText(i)), 1023u);
        }
      } else {
        // Compares addresses: the generic text is handed over as the constant itself, not as a
        // copy in a buffer.
        EXPECT_EQ(kivWarningAddress(i), kOverrideWarningGeneric);
      }
    }
    inputs[0].dataTypeId = outputs[0].dataTypeId = -1;
  }
}

TEST_F(RegistrationTest, NewlinesOfThePathBecomeSpacesCarriageReturnsStay) {
  fxpHostSetDataTypeOverride(kFxpOverrideDouble);
  // Each newline turns into one space, with no merging or trimming, so the length stays the same:
  // "\r\n" becomes "\r " and the two newlines at the end become two spaces.
  block.path = "\nmodel/sub\nsystem\r\nblock\n\n";
  dspRegisterInputPortFixedPointType(&block, 0, 32, 15, 1);
  ASSERT_EQ(kivWarningCount(), 1);
  const std::string warning = kivWarningText(0);
  EXPECT_EQ(warning, composed(" model/sub system\r block  "));
  EXPECT_EQ(warning.find('\n'), std::string::npos);
}

// The buffer belongs to the direction, not to the port or the block: the input call on port 1
// writes where the one on port 0 did. A kept pointer therefore holds its text only until the next
// composed warning of the same direction.
TEST_F(RegistrationTest, InputAndOutputWarningsKeepTheirOwnBuffers) {
  fxpHostSetDataTypeOverride(kFxpOverrideDouble);
  block.path = "model/first";
  dspRegisterInputPortFixedPointType(&block, 0, 32, 15, 1);
  block.path = "model/second";
  dspRegisterOutputPortFixedPointType(&block, 0, 32, 15, 1);
  ASSERT_EQ(kivWarningCount(), 2);
  const char* inputBuffer = kivWarningAddress(0);
  const char* outputBuffer = kivWarningAddress(1);
  EXPECT_NE(inputBuffer, outputBuffer);
  // A host that kept the pointers still shows both texts.
  EXPECT_EQ(std::string(inputBuffer), composed("model/first"));
  EXPECT_EQ(std::string(outputBuffer), composed("model/second"));

  // The next input warning is written over the input buffer, from its start.
  block.path = "m/3";
  dspRegisterInputPortFixedPointType(&block, 1, 32, 15, 1);
  ASSERT_EQ(kivWarningCount(), 3);
  EXPECT_EQ(kivWarningAddress(2), inputBuffer);
  // The new text is shorter than the one it replaces, so equality also proves that it was
  // terminated at its own end.
  EXPECT_EQ(std::string(inputBuffer), composed("m/3"));
  EXPECT_EQ(std::string(outputBuffer), composed("model/second"));

  // A generic warning leaves the buffer alone.
  const std::string longPath(1500, 'q');
  block.path = longPath.c_str();
  dspRegisterInputPortFixedPointType(&block, 2, 32, 15, 1);
  EXPECT_EQ(kivWarningAddress(3), kOverrideWarningGeneric);
  EXPECT_EQ(std::string(inputBuffer), composed("m/3"));
  EXPECT_EQ(block.errorStatus, nullptr);
}

TEST(OverrideWarningTexts, HaveTheirShape) {
  const std::string format = kOverrideWarningFormat;
  // Together with the next check this makes "%s" the only percent sign in the format, which
  // composed() and fixedWarningLength() rely on. If neither were found, both searches would return
  // npos and be equal, but the next check rules that out.
  EXPECT_EQ(format.find("%s"), format.rfind("%"));
  EXPECT_NE(format.find("'%s'. "), std::string::npos);
  // The advice is appended directly, so the format itself has to supply the space between the
  // sentences.
  EXPECT_EQ(format.substr(format.size() - 2), ". ");
  for (const char* text :
       {kOverrideWarningFormat, kOverrideWarningAdvice, kOverrideWarningGeneric}) {
    EXPECT_EQ(std::strchr(text, '\n'), nullptr);
  }
}

}  // namespace
