// Questions about a data type id: fixed-point or not, signed, unit slope, zero
// bias, word length, fraction length, and the conjunction the block accepts.
//
// Built-in ids (below 9) are answered from fixed rules; registered ids (9 and
// up) from the description the host's data type property service delivers,
// fetched anew for every question. A fetch that fails leaves one of the
// messages below in the root's errorStatus and gives the query's default
// answer; the caller carries on.
#pragma once

#include <cstdint>

#include "gateway/host_records.h"

// A port whose dataTypeId is this still has a dynamic type.
inline constexpr std::int32_t kDynamicDataTypeId = -1;
// The first id of a registered (not built-in) type.
inline constexpr std::int32_t kFirstRegisteredDataTypeId = 9;
// dspGetFractionLength's answer when the description of a fixed-point type
// could not be fetched for the fraction length.
inline constexpr std::int32_t kFractionLengthQueryFailed = -999;

inline constexpr char kFixedPointQueryFailedMessage[] =
    "Error occurred querying whether data type is fixed-point, possibly due to an invalid data "
    "type or a missing fixed-point license.";
inline constexpr char kSignedQueryFailedMessage[] =
    "Error occurred querying whether data type is signed, possibly due to an invalid data type "
    "or a missing fixed-point license.";
inline constexpr char kUnitSlopeQueryFailedMessage[] =
    "Error occurred querying whether data type has unit slope, possibly due to an invalid data "
    "type or a missing fixed-point license.";
inline constexpr char kZeroBiasQueryFailedMessage[] =
    "Error occurred querying whether data type has zero bias, possibly due to an invalid data "
    "type or a missing fixed-point license.";
inline constexpr char kWordLengthQueryFailedMessage[] =
    "Error occurred getting data type word length, possibly due to an invalid data type or a "
    "missing fixed-point license.";
inline constexpr char kFractionLengthQueryFailedMessage[] =
    "Error occurred getting data type fraction length, possibly due to an invalid data type or a "
    "missing fixed-point license.";

// Primitive queries. For a registered id every query but the first runs
// dspIsFixedPointType first (one fetch) and then fetches for its own field.

// Built-in: true for 2 to 7. Registered: classCode 0 or 4. Failed fetch: false.
bool dspIsFixedPointType(BlockInstance* block, std::int32_t id);
// Built-in: true for 0, 1, 2, 4, 6. Registered fixed-point: isSigned. Failed fetch: false.
bool dspIsSignedType(BlockInstance* block, std::int32_t id);
// True unless a registered fixed-point type's slope adjustment is not exactly 1.0.
bool dspHasUnitSlope(BlockInstance* block, std::int32_t id);
// True unless a registered fixed-point type's bias does not compare equal to 0.0.
bool dspHasZeroBias(BlockInstance* block, std::int32_t id);
// Registered fixed-point: wordLength. Otherwise the size service's bytes * 8
// (wrapping), -8 without a size service. Failed own fetch: 0.
std::int32_t dspGetWordLength(BlockInstance* block, std::int32_t id);
// Registered fixed-point: -fixedExponent (wrapping). Otherwise 0. Failed own
// fetch: kFractionLengthQueryFailed.
std::int32_t dspGetFractionLength(BlockInstance* block, std::int32_t id);
// Fixed-point, zero bias, unit slope, signed; evaluated in this order and
// stopping at the first false.
bool dspIsSignedPow2FixedPoint(BlockInstance* block, std::int32_t id);

// Port wrappers: each reads the port's dataTypeId once and asks about it.
// Port indexes are not checked; callers pass existing ports.
bool dspInputPortIsFixedPoint(BlockInstance* block, std::int32_t port);
bool dspOutputPortIsFixedPoint(BlockInstance* block, std::int32_t port);
std::int32_t dspInputPortFractionLength(BlockInstance* block, std::int32_t port);
std::int32_t dspOutputPortFractionLength(BlockInstance* block, std::int32_t port);
// The conjunction, then (only if it holds) the word length compared with wordLength.
bool dspInputPortIsSignedPow2WithWordLength(BlockInstance* block, std::int32_t port,
                                            std::int32_t wordLength);
bool dspOutputPortIsSignedPow2WithWordLength(BlockInstance* block, std::int32_t port,
                                             std::int32_t wordLength);
bool dspInputPortTypeIsDynamic(BlockInstance* block, std::int32_t port);
bool dspOutputPortTypeIsDynamic(BlockInstance* block, std::int32_t port);
