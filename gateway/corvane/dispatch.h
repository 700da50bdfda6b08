// Method calls: the flag of a method call selects one block method.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "gateway/block_descriptor.h"
#include "gateway/host_records.h"
#include "gateway/method_flags.h"

inline constexpr char kInvalidFlagMessage[] = "Invalid flag encountered in corvane";

// What a method call stores when the slot its flag calls is empty:
// "Unexpected call to " and the method's name from the method-name table,
// composed at compile time into one array per flag, so that every translation
// unit stores the same address.
inline constexpr char kUnexpectedCallPrefix[] = "Unexpected call to ";

namespace unexpected_call {
constexpr std::size_t length(std::int32_t flag) noexcept {
  return std::char_traits<char>::length(kUnexpectedCallPrefix) +
         std::char_traits<char>::length(method_flag::methodName(flag));
}
constexpr char at(std::int32_t flag, std::size_t i) noexcept {
  constexpr std::size_t kPrefixLength = sizeof kUnexpectedCallPrefix - 1;
  return i < kPrefixLength ? kUnexpectedCallPrefix[i]
                           : method_flag::methodName(flag)[i - kPrefixLength];
}
template <std::int32_t Flag, typename Indexes>
struct Text;
template <std::int32_t Flag, std::size_t... I>
struct Text<Flag, std::index_sequence<I...>> {
  static constexpr char message[] = {at(Flag, I)..., '\0'};
};
}  // namespace unexpected_call

template <std::int32_t Flag>
inline constexpr const auto& kUnexpectedCallMessage =
    unexpected_call::Text<Flag, std::make_index_sequence<unexpected_call::length(Flag)>>::message;

// The task argument of an outputs call: -2 when callArg holds -2, else 0.
constexpr std::int32_t outputsTaskArgument(std::int32_t callArgValue) noexcept {
  return callArgValue == -2 ? -2 : 0;
}

// Runs the method registered for the flag, or stores the flag's text in the
// root's errorStatus when there is none. Flags 101 and 104 run the methods the
// descriptor names; every other flag the instance's slots or a generic method.
// Allocates nothing, formats nothing: one range test and one table lookup
// before the method runs.
void dispatchMethodCall(const BlockDescriptor& descriptor, BlockInstance* block,
                        std::int32_t flag) noexcept;
