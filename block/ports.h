// The block's ports, each named once by its role: inputs d, q and θ (the
// angle, in revolutions), outputs α and β. Every port carries a signed 32-bit
// fixed-point signal; the propagation visits the ports in the order below.
#pragma once

#include <cstdint>
#include <iterator>

inline constexpr std::int32_t kInputD = 0;
inline constexpr std::int32_t kInputQ = 1;
inline constexpr std::int32_t kInputTheta = 2;
inline constexpr std::int32_t kNumInputPorts = 3;

inline constexpr std::int32_t kOutputAlpha = 0;
inline constexpr std::int32_t kOutputBeta = 1;
inline constexpr std::int32_t kNumOutputPorts = 2;

// The order in which data type, dimension and frame propagation visit the
// ports: every input, then every output.
inline constexpr std::int32_t kInputPropagationOrder[] = {kInputD, kInputQ, kInputTheta};
inline constexpr std::int32_t kOutputPropagationOrder[] = {kOutputAlpha, kOutputBeta};
static_assert(std::size(kInputPropagationOrder) == kNumInputPorts);
static_assert(std::size(kOutputPropagationOrder) == kNumOutputPorts);

// Every port carries this word length, signed.
inline constexpr std::int32_t kPortWordLength = 32;
// The fraction lengths an input type may have.
inline constexpr std::int32_t kMinInputFractionLength = 1;
inline constexpr std::int32_t kMaxInputFractionLength = 29;
