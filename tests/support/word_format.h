// Test output for 32-bit words: the raw bits in hex beside the decoded value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

// "0xFFFFFFFF (-1)"
inline std::string hexWord(std::int32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08X (%d)", static_cast<unsigned>(value), value);
  return text;
}
inline std::string hexWord(std::uint32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08X (%u)", value, value);
  return text;
}

// For EXPECT_PRED_FORMAT2 / ASSERT_PRED_FORMAT2: equal words, printed in hex on failure.
template <typename Word>
::testing::AssertionResult sameWord(const char* gotExpr, const char* wantExpr, Word got,
                                    Word want) {
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << gotExpr << " = " << hexWord(got) << ", expected " << wantExpr << " = " << hexWord(want);
}
