// Conversion of a FLAG double to the 32-bit flag, and the task argument of an
// outputs call.
#include "gateway/corvane/flag_conversion.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

#include "gateway/corvane/dispatch.h"

namespace {

// Checks four conversions against fixed tables: a double to a 64-bit integer, that integer to its
// low 32 bits as the flag, a double to an address, and a callArg to the task argument of an
// outputs call. The flag is tested together with the truncated value it comes from, so a failure
// shows which of the two steps went wrong. Two compile-time checks repeat part of the table, so
// the functions must also stay usable in constant expressions.
struct ConversionCase {
  double value;
  std::int64_t truncated;
  std::int32_t flag;
};

constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr double kTwoTo63 = 9223372036854775808.0;

// Every input that has no 64-bit value, NaN and the infinities included, is expected as kMin64.
// Its low word is zero, so the flag is 0. The largest double below 2^63 is 2^63 - 1024; its low
// word is 0xFFFFFC00, which reads as -1024.
const ConversionCase kCases[] = {
    {0.0, 0, 0},
    {-0.0, 0, 0},
    {104.9, 104, 104},
    {100.999, 100, 100},
    {-0.5, 0, 0},
    {-1.0, -1, -1},
    {-104.9, -104, -104},
    {4294967296.0, 4294967296, 0},                        // 2^32
    {4294967397.0, 4294967397, 101},                      // 2^32 + 101
    {2147483648.0, 2147483648, INT32_MIN},                // 2^31 wraps
    {-2147483649.0, -2147483649, INT32_MAX},              // -2^31 - 1 wraps
    {-kTwoTo63, kMin64, 0},                               // exactly representable
    {kTwoTo63, kMin64, 0},                                // one past the range
    {9223372036854774784.0, 9223372036854774784, -1024},  // largest double below 2^63
    {1e300, kMin64, 0},
    {-1e300, kMin64, 0},
    {std::numeric_limits<double>::infinity(), kMin64, 0},
    {-std::numeric_limits<double>::infinity(), kMin64, 0},
    {std::numeric_limits<double>::quiet_NaN(), kMin64, 0},
    {std::numeric_limits<double>::denorm_min(), 0, 0},
};

TEST(FlagConversion, TruncatesTowardZeroAndKeepsTheLowWord) {
  for (const ConversionCase& c : kCases) {
    char name[64];
    // Seventeen significant digits identify a double uniquely, so neighbouring table values cannot
    // print alike.
    std::snprintf(name, sizeof name, "value %.17g", c.value);
    SCOPED_TRACE(name);
    const std::int64_t truncated = truncateToInt64(c.value);
    const std::int32_t flag = flagFromDouble(c.value);
    EXPECT_EQ(truncated, c.truncated) << std::hex << "0x" << static_cast<std::uint64_t>(truncated);
    EXPECT_EQ(flag, c.flag) << std::hex << "0x" << static_cast<std::uint32_t>(flag);
  }
}

// The handshake address keeps every bit a pointer of this build has: a 64-bit
// host's instance above 4 GiB must not lose its upper half.
TEST(HandshakeAddress, KeepsThePointerWidth) {
  struct AddressCase {
    double value;
    std::uint64_t address;
  };
  const AddressCase narrow[] = {
      {0.0, 0},
      {4096.0, 0x1000},
      {4294963200.0, 0xFFFFF000},
  };
  const AddressCase wide[] = {
      {4294967296.0, 0x100000000},
      {20015998304256.0, 0x123456780000},
      {140737488351232.0, 0x7FFFFFFFF000},     // top of 47-bit user space
      {9007199254740984.0, 0x1FFFFFFFFFFFF8},  // 2^53 - 8, still exact
  };
  for (const AddressCase& c : narrow) {
    EXPECT_EQ(addressFromDouble(c.value), c.address) << std::hex << "0x" << c.address;
  }
  // These addresses need more than 32 bits, so they are compared only where uintptr_t can hold
  // them.
  if constexpr (sizeof(std::uintptr_t) == 8) {
    for (const AddressCase& c : wide) {
      EXPECT_EQ(addressFromDouble(c.value), c.address) << std::hex << "0x" << c.address;
    }
  }
}

static_assert(flagFromDouble(104.9) == 104);
// Casting NaN to an integer is undefined and therefore not a constant expression. This line
// compiles only while the range test comes before the cast.
static_assert(truncateToInt64(std::numeric_limits<double>::quiet_NaN()) ==
              std::numeric_limits<std::int64_t>::min());

TEST(OutputsTaskArgument, MinusTwoOnlyForCallArgMinusTwo) {
  EXPECT_EQ(outputsTaskArgument(-2), -2);
  // Takes both neighbours of -2 and both ends of the range, so a comparison such as "negative" or
  // "at most -2" would fail.
  for (std::int32_t callArgValue : {0, 1, -1, -3, 2, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(outputsTaskArgument(callArgValue), 0) << "callArg " << callArgValue;
  }
}

}  // namespace
