// Host-side control of the stand-in fixed-point library (libfixedpoint): its
// type registry, the host's Data Type Override setting, the data type
// property service it offers through a DataTypeAccess record, fault injection
// and call tracing. Tests and the stand-in host use this; the module sees only
// fxpBlockProp_SetSFun and fxpDataTypeRegisterFullWithCheck (gateway/host_api.h).
//
// Plain C across the library boundary. The library is strict: a call that
// breaks its contract (null record, a record that fxpBlockProp_SetSFun did
// not fill, a wrong selector or context, an unknown override handling...)
// prints what went wrong to stderr and aborts the process.
#pragma once

#include <cstdint>

#include "gateway/host_api.h"
#include "gateway/host_records.h"

// The first id the registry hands out; each further distinct type gets the next.
inline constexpr std::int32_t kFxpFirstRegisteredId = 9;
// classCode of the types the registry creates.
inline constexpr std::uint32_t kFxpRegisteredClassCode = 4;

// Values of the Data Type Override setting.
inline constexpr std::int32_t kFxpOverrideOff = 0;
inline constexpr std::int32_t kFxpOverrideDouble = 1;  // override handling 0 yields built-in id 0
inline constexpr std::int32_t kFxpOverrideSingle = 2;  // override handling 0 yields built-in id 1

extern "C" {

// ---- registry ---------------------------------------------------------------

// Forgets every registration, description, injected fault and counter, and
// turns the Data Type Override setting off and tracing off. Ids start at 9
// again. Error texts handed out earlier stay valid.
FIXEDPOINT_API void fxpHostReset(void);

// Number of distinct types registered since the last reset.
FIXEDPOINT_API std::int32_t fxpHostRegisteredTypeCount(void);

// ---- Data Type Override -------------------------------------------------------

// Sets the host's Data Type Override setting; aborts on another value.
FIXEDPOINT_API void fxpHostSetDataTypeOverride(std::int32_t setting);

// ---- data type property service ----------------------------------------------

// The host's DataTypeAccess record, wired to the library's getDataTypeProperties.
// It lives as long as the library; its getter answers the description of a
// registered or described id and null for any other id.
FIXEDPOINT_API DataTypeAccess* fxpHostDataTypeAccess(void);

// Describes the id with the given 24 bytes (laid out as FixedPointProperties),
// whatever they hold; replaces a registered type's description too. Lets tests
// present class codes, odd slopes, NaN biases and the like.
FIXEDPOINT_API void fxpHostDescribeType(std::int32_t id, const FixedPointProperties* properties);

// Number of getDataTypeProperties requests since the last reset.
FIXEDPOINT_API std::int32_t fxpHostPropertiesRequestCount(void);

// ---- fault injection ------------------------------------------------------------

// The nth getDataTypeProperties request from now (1 = the next one) answers
// null. One pending fault at a time; arming again replaces it.
FIXEDPOINT_API void fxpHostFailPropertiesRequest(std::int32_t nth);

// The nth registration call from now (1 = the next one) returns an error text.
// The library keeps its own copy of the text and returns it; that copy stays
// valid until the process ends.
FIXEDPOINT_API const char* fxpHostFailRegistrationWithText(std::int32_t nth, const char* text);
// The nth registration call from now goes through but delivers the id -10.
FIXEDPOINT_API void fxpHostFailRegistrationWithId(std::int32_t nth);

// ---- inspection and tracing -------------------------------------------------------

// One call of fxpDataTypeRegisterFullWithCheck as the library received it.
struct FxpRegistrationCall {
  const BlockPropertyRecord* record;
  const BlockInstance* block;  // the instance the record was filled from
  std::int32_t reserved;
  std::int32_t wordLength;
  std::int32_t isSigned;
  std::int32_t fixedExponent;
  double slopeAdjustment;
  double bias;
  std::int32_t overrideHandling;
  const char* errorText;      // what the call returned
  std::int32_t registeredId;  // what it stored through the out-argument (unset with an error text)
  const std::int32_t* registeredIdAddress;  // the out-argument itself
};

// Calls of fxpBlockProp_SetSFun and of fxpDataTypeRegisterFullWithCheck since
// the last reset.
FIXEDPOINT_API std::int32_t fxpHostSetSFunCount(void);
FIXEDPOINT_API std::int32_t fxpHostRegistrationCallCount(void);
// Copies registration call `index` (0 = the first since the reset) to *call;
// answers 0 when there is no such call.
FIXEDPOINT_API std::int32_t fxpHostRegistrationCallAt(std::int32_t index,
                                                      FxpRegistrationCall* call);

// Nonzero: every call into the library is written to stderr as one line.
FIXEDPOINT_API void fxpHostSetTrace(std::int32_t on);

}  // extern "C"

// ---- the host's own types -----------------------------------------------------------

// What a registration gave: the id, or the library's error text.
struct FxpHostRegistration {
  std::int32_t id;    // -1 when error is set
  const char* error;  // null on success
};

// sfix32 with the given fraction length (slope 1.0, bias 0.0, the override
// setting ignored), registered for the block the way the host's propagation
// registers the type of its own signals.
inline FxpHostRegistration fxpHostRegisterSignalType(BlockInstance* block,
                                                     std::int32_t fractionLength) {
  BlockPropertyRecord record{};
  fxpBlockProp_SetSFun(&record, block);
  std::int32_t id = -1;
  // Negated through unsigned arithmetic: a fraction length of -2^31 stays -2^31.
  const auto exponent = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(fractionLength));
  const char* error = fxpDataTypeRegisterFullWithCheck(&record, 0, 32, 1, exponent, 1.0, 0.0,
                                                       kOverrideHandlingIgnore, &id);
  return {error == nullptr ? id : -1, error};
}
