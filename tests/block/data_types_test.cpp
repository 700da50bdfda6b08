// Data type propagation through the stand-in host: a built instance with five
// dynamic ports, real registrations in the stand-in fixed-point library, and
// its fault injection.
#include "block/data_types.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "fixpt/type_queries.h"
#include "fixpt/type_registration.h"
#include "gateway/host_api.h"
#include "host/fixedpoint/fixedpoint_host.h"
#include "host/kiv/kiv_host.h"
#include "host/sim/instance_builder.h"

using namespace inverse_park_block;

namespace {

// Input 0, 1, 2, output 0, 1.
using PortIds = std::array<std::int32_t, 5>;

// The five ids appear in PortIds order, each followed by a space, so a failure shows the state of
// the whole block on one line.
std::string idsText(const PortIds& ids) {
  std::string text;
  for (std::int32_t id : ids) text += std::to_string(id) + " ";
  return text;
}

// The fixed-point library and the message log keep global state, so both are reset here. The
// fixture calls this while initialising its host member, which puts the reset ahead of the
// instance and of the data type access it receives.
sim::InstanceOptions optionsWithMode(std::int32_t mode) {
  fxpHostReset();
  kivClearMessages();
  kivSetWarningEcho(0);
  sim::InstanceOptions options;
  options.mode = mode;
  options.dataTypeAccess = fxpHostDataTypeAccess();
  return options;
}

class DataTypeTest : public ::testing::Test {
 protected:
  // The default argument keeps the fixture default-constructible, as the test framework requires,
  // while the stand-alone fixture below passes another mode.
  explicit DataTypeTest(std::int32_t mode = 0) : host(optionsWithMode(mode)) {
    BlockInstance* b = host.block();
    // The ports are created through the host's own services, without running the block's
    // declaration, so these tests do not depend on it. Fresh ports carry type id -1.
    b->setNumInputPorts(b->setNumInputPortsContext, 3);
    b->setNumOutputPorts(b->setNumOutputPortsContext, 2);
  }

  // The id the library gives a type, registered as the host would.
  std::int32_t typeId(std::int32_t wordLength, std::int32_t isSigned, std::int32_t fractionLength,
                      double slope = 1.0, double bias = 0.0) {
    // The library takes a fixed exponent, the negative of the fraction length: 15 becomes -15, a
    // weight of 2^-15 for the lowest bit. The registration made here is counted like the block's
    // own, so tests create their ids before they take a mark or arm a failure.
    BlockPropertyRecord record{};
    fxpBlockProp_SetSFun(&record, host.block());
    std::int32_t id = 0;
    EXPECT_EQ(fxpDataTypeRegisterFullWithCheck(&record, 0, wordLength, isSigned, -fractionLength,
                                               slope, bias, 5, &id),
              nullptr);
    return id;
  }
  std::int32_t q32(std::int32_t fractionLength) { return typeId(32, 1, fractionLength); }

  PortIds ids() {
    return {host.input(0).dataTypeId, host.input(1).dataTypeId, host.input(2).dataTypeId,
            host.output(0).dataTypeId, host.output(1).dataTypeId};
  }
  void setIds(const PortIds& ids) {
    for (int i = 0; i < 3; ++i) host.input(i).dataTypeId = ids[static_cast<std::size_t>(i)];
    for (int i = 0; i < 2; ++i) host.output(i).dataTypeId = ids[static_cast<std::size_t>(i) + 3];
  }
  const char* error() { return host.block()->errorStatus; }

  // Registrations the block asked for since `mark`, as fixed exponents.
  std::string registeredExponentsSince(std::int32_t mark) {
    // Entries are read from index mark until the library reports that there is none. One
    // registration with exponent -15 and override handling 5 gives "-15/5 ".
    std::string text;
    FxpRegistrationCall call{};
    for (std::int32_t i = mark; fxpHostRegistrationCallAt(i, &call) != 0; ++i) {
      text +=
          std::to_string(call.fixedExponent) + "/" + std::to_string(call.overrideHandling) + " ";
    }
    return text;
  }

  sim::HostInstance host;
};

// The argument needs its own parentheses at the call, as in (PortIds{...}), because the
// preprocessor would otherwise split it at the commas inside the braces.
#define EXPECT_IDS(expected) EXPECT_EQ(ids(), (expected)) << "ids: " << idsText(ids())

// ---------------------------------------------------------------------------
// Accepted proposals

// The first accepted type, on an input or an output, lends its fraction length to every port
// that is still dynamic: two registrations (override ignored, then obeyed) for each of the
// four others, in propagation order.
TEST_F(DataTypeTest, FirstAcceptedTypeTypesEveryDynamicPort) {
  struct Case {
    bool input;
    std::int32_t port;
    std::int32_t fractionLength;
    const char* registrations;
  };
  for (const Case c : {Case{true, 0, 15, "-15/5 -15/0 -15/5 -15/0 -15/5 -15/0 -15/5 -15/0 "},
                       Case{false, 1, 20, "-20/5 -20/0 -20/5 -20/0 -20/5 -20/0 -20/5 -20/0 "}}) {
    SCOPED_TRACE(std::string(c.input ? "input " : "output ") + std::to_string(c.port));
    setIds({-1, -1, -1, -1, -1});
    const std::int32_t id = q32(c.fractionLength);
    // Taken after q32, whose own registration would otherwise appear in the list.
    const std::int32_t mark = fxpHostRegistrationCallCount();
    if (c.input) {
      mdlSetInputPortDataType(host.block(), c.port, id);
    } else {
      mdlSetOutputPortDataType(host.block(), c.port, id);
    }
    // Registering an equal type again yields the same id, so the four derived ports can be
    // compared with the proposed id directly.
    EXPECT_IDS((PortIds{id, id, id, id, id}));
    EXPECT_EQ(registeredExponentsSince(mark), c.registrations);
    EXPECT_STREQ(error(), nullptr);
    EXPECT_EQ(kivWarningCount(), 0);
  }
}

TEST_F(DataTypeTest, InputFractionLengthsFrom1To29Pass) {
  struct Case {
    std::int32_t fractionLength;
    bool accepted;
  };
  // 1 and 29 are the ends of the accepted range, 0 and 30 their first neighbours outside. This is
  // narrower than the 0..30 that mdlComputeOutputs accepts at run time.
  for (const Case c : {Case{1, true}, Case{29, true}, Case{30, false}, Case{0, false},
                       Case{-1, false}, Case{31, false}}) {
    SCOPED_TRACE("fraction length " + std::to_string(c.fractionLength));
    setIds({-1, -1, -1, -1, -1});
    // The methods do not clear an earlier message, so the test has to do it between cases.
    host.block()->errorStatus = nullptr;
    const std::int32_t id = q32(c.fractionLength);
    const std::int32_t mark = fxpHostRegistrationCallCount();
    mdlSetInputPortDataType(host.block(), 1, id);
    if (c.accepted) {
      EXPECT_IDS((PortIds{id, id, id, id, id}));
      EXPECT_STREQ(error(), nullptr);
    } else {
      // The refused id is already on the port when the check fails and is not taken back; the
      // other ports stay dynamic.
      EXPECT_IDS((PortIds{-1, id, -1, -1, -1}));
      EXPECT_STREQ(error(), kInputFractionLengthMessage);
      EXPECT_EQ(fxpHostRegistrationCallCount(), mark);
    }
  }
}

TEST_F(DataTypeTest, BuiltInSigned32BitIntegerHasFractionLengthZero) {
  // The type test passes, so the refusal comes from the range test, as the message shows: 0 is
  // below the lowest accepted 1.
  mdlSetInputPortDataType(host.block(), 0, 6);  // 4 bytes, signed, fixed-point
  EXPECT_IDS((PortIds{6, -1, -1, -1, -1}));
  EXPECT_STREQ(error(), kInputFractionLengthMessage);
}

TEST_F(DataTypeTest, OutputAcceptsAnyFractionLength) {
  // The proposal is not tested for range on an output, so even a negative fraction length spreads
  // to the inputs. mdlComputeOutputs applies its own limit of 0..30 when it runs.
  for (std::int32_t fractionLength : {0, 31, -4}) {
    SCOPED_TRACE("fraction length " + std::to_string(fractionLength));
    setIds({-1, -1, -1, -1, -1});
    const std::int32_t id = q32(fractionLength);
    mdlSetOutputPortDataType(host.block(), 0, id);
    EXPECT_IDS((PortIds{id, id, id, id, id}));
    EXPECT_STREQ(error(), nullptr);
  }
  setIds({-1, -1, -1, -1, -1});
  mdlSetOutputPortDataType(host.block(), 0, 6);  // built-in signed 32-bit integer
  const std::int32_t q0 = q32(0);
  // The proposed port keeps the built-in id 6, while the others receive the id that registering an
  // equivalent type returns. The expectation therefore does not assume that the two ids are equal.
  EXPECT_IDS((PortIds{q0, q0, q0, 6, q0}));
}

TEST_F(DataTypeTest, TypedPortsAreNotRegisteredAgain) {
  const std::int32_t q15 = q32(15);
  const std::int32_t q20 = q32(20);
  setIds({q15, q15, -1, q15, q15});
  const std::int32_t mark = fxpHostRegistrationCallCount();
  // Input 2 gets a fraction length that differs from its neighbours' 15 and is still accepted:
  // propagation fills dynamic ports and does not compare the typed ones.
  mdlSetInputPortDataType(host.block(), 2, q20);
  EXPECT_IDS((PortIds{q15, q15, q20, q15, q15}));
  EXPECT_EQ(fxpHostRegistrationCallCount(), mark);
  EXPECT_STREQ(error(), nullptr);
}

// ---------------------------------------------------------------------------
// Refused proposals

TEST_F(DataTypeTest, RefusedTypesStayOnTheirPortAndTouchNothingElse) {
  struct Case {
    const char* name;
    std::int32_t id;
  };
  // The first four types are registered while the array is built, before any mark is taken. The
  // remaining ids are used as they are, without a registration.
  const Case cases[] = {
      {"unsigned 32-bit", typeId(32, 0, 15)},
      {"signed 16-bit", typeId(16, 1, 15)},
      {"bias 0.5", typeId(32, 1, 15, 1.0, 0.5)},
      {"slope 1.5", typeId(32, 1, 15, 1.5)},
      {"dynamic", -1},
      {"double", 0},
      {"unsigned 32-bit integer", 7},
      {"signed 16-bit integer", 4},
      {"boolean", 8},
      {"unknown id", 99},
  };
  for (const Case& c : cases) {
    for (bool input : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (input ? " on input 2" : " on output 1"));
      setIds({-1, -1, -1, -1, -1});
      host.block()->errorStatus = nullptr;
      const std::int32_t mark = fxpHostRegistrationCallCount();
      if (input) {
        mdlSetInputPortDataType(host.block(), 2, c.id);
        // As with a refused fraction length, the id is stored before it is judged. For the dynamic
        // case this leaves five times -1, so the message is what shows the refusal.
        EXPECT_IDS((PortIds{-1, -1, c.id, -1, -1}));
        EXPECT_STREQ(error(), kInputTypeMessage);
      } else {
        mdlSetOutputPortDataType(host.block(), 1, c.id);
        EXPECT_IDS((PortIds{-1, -1, -1, -1, c.id}));
        EXPECT_STREQ(error(), kOutputTypeMessage);
      }
      EXPECT_EQ(fxpHostRegistrationCallCount(), mark);
    }
  }
}

TEST_F(DataTypeTest, ConnectedFloatingPointPortStopsThePropagationWhereItStands) {
  const std::int32_t q15 = q32(15);
  // After the proposed port: inputs 0 and 2 are typed, output 0 refuses,
  // output 1 is not visited.
  setIds({-1, -1, -1, 0, -1});
  // Propagation visits inputs 0, 1, 2 and then outputs 0, 1. Input 1 already has its type, so two
  // ports are filled before output 0, a double, ends it.
  mdlSetInputPortDataType(host.block(), 1, q15);
  EXPECT_IDS((PortIds{q15, q15, q15, 0, -1}));
  EXPECT_STREQ(error(), kOutputNotFixedPointMessage);

  // Before the proposed port: input 0 refuses at once.
  setIds({0, -1, -1, -1, -1});
  host.block()->errorStatus = nullptr;
  mdlSetOutputPortDataType(host.block(), 1, q15);
  // Output 1 holds q15 although propagation failed at once, since the proposed port is set before
  // the others are visited.
  EXPECT_IDS((PortIds{0, -1, -1, -1, q15}));
  EXPECT_STREQ(error(), kInputNotFixedPointMessage);

  // Not connected: nobody asks, and the propagation goes on.
  setIds({-1, -1, -1, 0, -1});
  host.output(0).connected = 0;
  host.block()->errorStatus = nullptr;
  mdlSetInputPortDataType(host.block(), 1, q15);
  // Output 0 keeps its double, as it is not dynamic, and output 1 behind it is now reached.
  EXPECT_IDS((PortIds{q15, q15, q15, 0, q15}));
  EXPECT_STREQ(error(), nullptr);
}

TEST_F(DataTypeTest, FailedRegistrationOfAConnectedPortEndsInTheFixedPointMessage) {
  const std::int32_t q15 = q32(15);
  // Input 0 already carries its type: input 1's first registration is the
  // next call, and it fails with a text.
  fxpHostFailRegistrationWithText(1, "no licence");
  mdlSetInputPortDataType(host.block(), 0, q15);
  // Input 1 is left dynamic by the failed registration. Being connected, it is then asked whether
  // it is fixed-point, and that refusal replaces the library's text and stops the propagation
  // before input 2.
  EXPECT_IDS((PortIds{q15, -1, -1, -1, -1}));
  EXPECT_STREQ(error(), kInputNotFixedPointMessage);
}

TEST_F(DataTypeTest, FailedRegistrationOfAnOpenPortLeavesItsTextAndGoesOn) {
  const std::int32_t q15 = q32(15);
  host.input(1).connected = 0;
  const char* text = fxpHostFailRegistrationWithText(1, "no licence");
  mdlSetInputPortDataType(host.block(), 0, q15);
  EXPECT_IDS((PortIds{q15, -1, q15, q15, q15}));
  // This compares pointers, not characters: the library's own text must still be stored after the
  // later registrations succeed.
  EXPECT_EQ(error(), text);

  // A failing second registration (input 1's, the fourth call) leaves the
  // first id on the port.
  setIds({-1, -1, -1, -1, -1});
  host.block()->errorStatus = nullptr;
  // Counted from here: input 0 takes calls 1 and 2, input 1 takes 3 and 4. Input 1 is still
  // unconnected from the first half.
  fxpHostFailRegistrationWithId(4);
  mdlSetOutputPortDataType(host.block(), 0, q15);
  EXPECT_IDS((PortIds{q15, q15, q15, q15, q15}));
  EXPECT_STREQ(error(), kRegistrationFailedMessage);
}

TEST_F(DataTypeTest, QueryFailuresGiveWayToTheMethodsMessage) {
  const std::int32_t q15 = q32(15);
  host.block()->errorStatus = nullptr;
  // The type test takes nine fetches, the first fraction length query two more:
  // its own fetch answers null, the query -999.
  fxpHostFailPropertiesRequest(11);
  mdlSetInputPortDataType(host.block(), 0, q15);
  // The -999 of the failed query is below 1, so the range test refuses it and its message replaces
  // the one the query stored.
  EXPECT_STREQ(error(), kInputFractionLengthMessage);
  EXPECT_IDS((PortIds{q15, -1, -1, -1, -1}));

  // The zero-bias query answers true on failure; its message stays.
  host.block()->errorStatus = nullptr;
  fxpHostFailPropertiesRequest(3);
  mdlSetOutputPortDataType(host.block(), 0, q15);
  EXPECT_STREQ(error(), kZeroBiasQueryFailedMessage);
  // The failure reads as a zero bias, so the type is accepted and spreads. Input 0 still has q15
  // from the first half, and the four others receive it now.
  EXPECT_IDS((PortIds{q15, q15, q15, q15, q15}));
}

TEST_F(DataTypeTest, OverrideWarningsDoNotStopThePropagation) {
  const std::int32_t q15 = q32(15);
  // Set after q15 is registered, so the override affects just the registrations the block makes.
  fxpHostSetDataTypeOverride(kFxpOverrideSingle);
  mdlSetInputPortDataType(host.block(), 0, q15);
  EXPECT_IDS((PortIds{q15, q15, q15, q15, q15}));
  // One warning for each of the four ports filled, although each takes two registrations.
  EXPECT_EQ(kivWarningCount(), 4);
  EXPECT_STREQ(error(), nullptr);
}

TEST_F(DataTypeTest, AnEarlierMessageSurvivesASuccessfulCall) {
  // An output message is used because a call for an input would not store it itself, so finding it
  // afterwards proves that it was kept.
  host.block()->errorStatus = kOutputTypeMessage;
  mdlSetInputPortDataType(host.block(), 0, q32(15));
  EXPECT_STREQ(error(), kOutputTypeMessage);
}

// ---------------------------------------------------------------------------
// Stand-alone instance

class StandAloneDataTypeTest : public DataTypeTest {
 protected:
  StandAloneDataTypeTest() : DataTypeTest(kStandAloneMode) {}
};

TEST_F(StandAloneDataTypeTest, ValidatesTheProposalButRegistersAndChecksNothing) {
  const std::int32_t q15 = q32(15);
  setIds({-1, -1, 0, -1, 0});  // connected floating-point ports are not asked about
  const std::int32_t mark = fxpHostRegistrationCallCount();
  mdlSetInputPortDataType(host.block(), 0, q15);
  // The proposed id is stored, but the dynamic ports remain at -1 and the doubles raise no
  // message: in this mode the method ends after validating the proposal.
  EXPECT_IDS((PortIds{q15, -1, 0, -1, 0}));
  EXPECT_STREQ(error(), nullptr);
  mdlSetOutputPortDataType(host.block(), 0, q15);
  EXPECT_IDS((PortIds{q15, -1, 0, q15, 0}));
  EXPECT_EQ(fxpHostRegistrationCallCount(), mark);
  EXPECT_STREQ(error(), nullptr);

  // Validation itself is unchanged in this mode: 30 is still out of range for an input, and the
  // unsigned id 7 is still refused on an output.
  mdlSetInputPortDataType(host.block(), 1, q32(30));
  EXPECT_STREQ(error(), kInputFractionLengthMessage);
  mdlSetOutputPortDataType(host.block(), 1, 7);
  EXPECT_STREQ(error(), kOutputTypeMessage);
}

}  // namespace
