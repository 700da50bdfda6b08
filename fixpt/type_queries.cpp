/*
 * Answers questions about a data type id, given directly or taken from a port record. Unregistered
 * ids are answered by fixed rules, or by the size service for the word length; registered ids are
 * answered by decoding the description fetched from the host. Several queries ask
 * dspIsFixedPointType first and then fetch again for their own field. A failed fetch stores a
 * message and returns a fallback that differs by query and can look like an ordinary answer, so
 * the return value alone does not reveal the failure.
 */
#include "fixpt/type_queries.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#include "gateway/host_record_access.h"

namespace {

bool isRegistered(std::int32_t id) {
  return id >= kFirstRegisteredDataTypeId;
}

// The description of a registered type as the host delivers it: 24
// little-endian bytes laid out as FixedPointProperties. Null, with the asking
// query's failure message left in the root's errorStatus, when there is no
// property service or the service cannot describe the id. Every call asks the
// host again.
const unsigned char* fetchProperties(BlockInstance* block, std::int32_t id,
                                     const char* failureMessage) {
  const DataTypeAccess* access = block->hostContext->dataTypeAccess;
  const void* properties = access == nullptr
                               ? nullptr
                               : access->getDataTypeProperties(access->context, block->path, id,
                                                               kFixedPointPropertiesSelector);
  // The message names the query whose fetch failed, which may be a nested dspIsFixedPointType and
  // not the query first called.
  if (properties == nullptr) setErrorStatus(block, failureMessage);
  return static_cast<const unsigned char*>(properties);
}

// One little-endian 32-bit word of the description, read byte by byte so that
// neither alignment nor the machine's byte order matters.
std::uint32_t readWord(const unsigned char* properties, std::size_t offset) {
  // Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more would not
  // fit a signed int. The bytes 00 00 F0 3F give 0x3FF00000.
  return static_cast<std::uint32_t>(properties[offset]) |
         (static_cast<std::uint32_t>(properties[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(properties[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(properties[offset + 3]) << 24);
}

std::uint32_t packedWord(const unsigned char* properties) {
  return readWord(properties, offsetof(FixedPointProperties, packedWord));
}

// The two 32-bit halves of a double field: low half first.
struct DoubleHalves {
  std::uint32_t low;
  std::uint32_t high;
};

DoubleHalves readDoubleHalves(const unsigned char* properties, std::size_t offset) {
  return {readWord(properties, offset), readWord(properties, offset + 4)};
}

double readDouble(const unsigned char* properties, std::size_t offset) {
  const DoubleHalves halves = readDoubleHalves(properties, offset);
  // The halves are joined by value, high half in the upper 32 bits, so the result does not depend
  // on the machine's byte order.
  return std::bit_cast<double>((static_cast<std::uint64_t>(halves.high) << 32) | halves.low);
}

// Halves of 1.0.
constexpr std::uint32_t kOneLowHalf = 0x00000000u;
// Sign 0, biased exponent 1023 (0x3FF) and an all-zero fraction.
constexpr std::uint32_t kOneHighHalf = 0x3FF00000u;

std::int32_t wordLengthFromSizeService(BlockInstance* block, std::int32_t id) {
  // The same result as a service answer of -1 bytes: 0xFFFFFFFF times 8 wraps to 0xFFFFFFF8, which
  // is -8. It cannot match a real word length such as 32.
  if (block->dataTypeSizeService == nullptr) return -8;
  const std::int32_t bytes = block->dataTypeSizeService(block->dataTypeSizeContext, id);
  // Multiplied as unsigned so that a large or negative size wraps without signed overflow; 4 bytes
  // give 32.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes) * 8u);
}

}  // namespace

bool dspIsFixedPointType(BlockInstance* block, std::int32_t id) {
  if (!isRegistered(id)) return id >= 2 && id <= 7;
  const unsigned char* properties = fetchProperties(block, id, kFixedPointQueryFailedMessage);
  if (properties == nullptr) return false;
  // The class code decides: 0 and 4 count as fixed-point, while any other registered type is
  // treated as not fixed-point.
  const std::uint32_t classCode = getField(kPropClassCode, packedWord(properties));
  return classCode == 0 || classCode == 4;
}

bool dspIsSignedType(BlockInstance* block, std::int32_t id) {
  // Ids 0 and 1 are signed here but not fixed-point; 2, 4 and 6 are both.
  if (!isRegistered(id)) return id == 0 || id == 1 || id == 2 || id == 4 || id == 6;
  // When the fetch inside this query fails, the method ends here, before its own message could be
  // stored.
  if (!dspIsFixedPointType(block, id)) return false;
  const unsigned char* properties = fetchProperties(block, id, kSignedQueryFailedMessage);
  if (properties == nullptr) return false;
  return getField(kPropIsSigned, packedWord(properties)) != 0;
}

// True also covers types to which slope does not apply and a failed fetch, so the answer means
// something only together with dspIsFixedPointType.
bool dspHasUnitSlope(BlockInstance* block, std::int32_t id) {
  if (!isRegistered(id)) return true;
  if (!dspIsFixedPointType(block, id)) return true;
  const unsigned char* properties = fetchProperties(block, id, kUnitSlopeQueryFailedMessage);
  if (properties == nullptr) return true;
  const DoubleHalves slope =
      readDoubleHalves(properties, offsetof(FixedPointProperties, slopeAdjustment));
  // 1.0 has a single bit pattern, so comparing the halves is exact and needs no floating-point
  // arithmetic.
  return slope.low == kOneLowHalf && slope.high == kOneHighHalf;
}

// Like the slope query, it answers true for types that are not fixed-point and after a failed
// fetch.
bool dspHasZeroBias(BlockInstance* block, std::int32_t id) {
  if (!isRegistered(id)) return true;
  if (!dspIsFixedPointType(block, id)) return true;
  const unsigned char* properties = fetchProperties(block, id, kZeroBiasQueryFailedMessage);
  if (properties == nullptr) return true;
  // A value comparison: -0.0 is zero, a NaN is not.
  return readDouble(properties, offsetof(FixedPointProperties, bias)) == 0.0;
}

std::int32_t dspGetWordLength(BlockInstance* block, std::int32_t id) {
  // A registered type that is not fixed-point is measured by its storage size, as is one whose
  // fixed-point query failed.
  if (!isRegistered(id) || !dspIsFixedPointType(block, id)) {
    return wordLengthFromSizeService(block, id);
  }
  const unsigned char* properties = fetchProperties(block, id, kWordLengthQueryFailedMessage);
  if (properties == nullptr) return 0;
  return static_cast<std::int32_t>(getField(kPropWordLength, packedWord(properties)));
}

// The fraction length is the negated exponent: a fixedExponent of -24 gives 24. Unregistered ids
// give 0, which mdlSetInputPortDataType refuses because its minimum is 1.
std::int32_t dspGetFractionLength(BlockInstance* block, std::int32_t id) {
  if (!isRegistered(id)) return 0;
  if (!dspIsFixedPointType(block, id)) return 0;
  const unsigned char* properties = fetchProperties(block, id, kFractionLengthQueryFailedMessage);
  // Returned when the fixed-point query succeeded and this second fetch failed; a failure in the
  // first query has already returned 0.
  if (properties == nullptr) return kFractionLengthQueryFailed;
  // Negated through unsigned arithmetic: an exponent of -2^31 stays -2^31.
  return static_cast<std::int32_t>(
      0u - readWord(properties, offsetof(FixedPointProperties, fixedExponent)));
}

bool dspIsSignedPow2FixedPoint(BlockInstance* block, std::int32_t id) {
  // The fixed-point test comes first because the bias and slope queries answer true for other
  // types. For a registered type that passes, the four tests fetch the description seven times:
  // once, then twice each.
  return dspIsFixedPointType(block, id) && dspHasZeroBias(block, id) &&
         dspHasUnitSlope(block, id) && dspIsSignedType(block, id);
}

namespace {

bool isSignedPow2WithWordLength(BlockInstance* block, std::int32_t id, std::int32_t wordLength) {
  // An unregistered id passes for length 32 when it is 2, 4 or 6 and the size service reports 4
  // bytes.
  return dspIsSignedPow2FixedPoint(block, id) && dspGetWordLength(block, id) == wordLength;
}

}  // namespace

bool dspInputPortIsFixedPoint(BlockInstance* block, std::int32_t port) {
  // The id is read from the record at the time of the call, so a proposed id must be stored there
  // before the port queries can judge it.
  return dspIsFixedPointType(block, block->inputPorts[port].dataTypeId);
}

bool dspOutputPortIsFixedPoint(BlockInstance* block, std::int32_t port) {
  return dspIsFixedPointType(block, block->outputPorts[port].dataTypeId);
}

std::int32_t dspInputPortFractionLength(BlockInstance* block, std::int32_t port) {
  return dspGetFractionLength(block, block->inputPorts[port].dataTypeId);
}

std::int32_t dspOutputPortFractionLength(BlockInstance* block, std::int32_t port) {
  return dspGetFractionLength(block, block->outputPorts[port].dataTypeId);
}

bool dspInputPortIsSignedPow2WithWordLength(BlockInstance* block, std::int32_t port,
                                            std::int32_t wordLength) {
  return isSignedPow2WithWordLength(block, block->inputPorts[port].dataTypeId, wordLength);
}

bool dspOutputPortIsSignedPow2WithWordLength(BlockInstance* block, std::int32_t port,
                                             std::int32_t wordLength) {
  return isSignedPow2WithWordLength(block, block->outputPorts[port].dataTypeId, wordLength);
}

bool dspInputPortTypeIsDynamic(BlockInstance* block, std::int32_t port) {
  // Compares the stored id alone: the host is not asked and no message can result.
  return block->inputPorts[port].dataTypeId == kDynamicDataTypeId;
}

bool dspOutputPortTypeIsDynamic(BlockInstance* block, std::int32_t port) {
  return block->outputPorts[port].dataTypeId == kDynamicDataTypeId;
}
