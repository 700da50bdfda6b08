// What a checker predicts about one block instance and the host around it:
// the five ports as the block's rules leave them, the root's errorStatus,
// and the host's side of the instance (which services it offers, what they
// refuse, what the size service answers). The rules in the other headers of
// this directory read and change it; a checker compares it with the records.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "block/ports.h"

namespace model {

// The five ports in the order the propagation visits them: the inputs by
// their index, then the outputs after them.
inline constexpr int kPortCount = kNumInputPorts + kNumOutputPorts;
// A port's place in `ports`, and in a checker's arrays of one entry per port.
constexpr std::int32_t inputSlot(std::int32_t port) noexcept {
  return port;
}
constexpr std::int32_t outputSlot(std::int32_t port) noexcept {
  return kNumInputPorts + port;
}

// Frame setting values of the two-bit field.
inline constexpr std::uint32_t kFrameInheritedField = 3;

struct Port {
  std::int32_t dataTypeId = -1;
  std::int32_t width = -1;
  std::int32_t numDims = -1;       // inputs only: outputs keep no dims in their record
  std::vector<std::int32_t> dims;  // inputs only: numDims entries when numDims > 0
  std::uint32_t frame = kFrameInheritedField;
  bool connected = true;
  bool operator==(const Port&) const = default;
};

// One port service call the block is expected to make, in order.
struct ServiceCall {
  enum Kind { inputCount, outputCount, inputDims, outputDims } kind;
  std::int32_t port;  // the count, for the count services
  bool operator==(const ServiceCall&) const = default;
};

struct Instance {
  // ---- the block's state as the rules predict it ----
  std::array<Port, kPortCount> ports{};
  const char* error = nullptr;  // the root's errorStatus (compared by text, or by address)

  Port& input(std::int32_t p) { return ports[static_cast<std::size_t>(inputSlot(p))]; }
  Port& output(std::int32_t p) { return ports[static_cast<std::size_t>(outputSlot(p))]; }

  // ---- the host's side ----
  std::string path = "model/brennoquax";
  std::int32_t mode = 0;    // HostContext mode; 1: stand-alone behaviour
  bool access = true;       // a DataTypeAccess is offered
  bool sizeService = true;  // dataTypeSizeService is offered
  std::map<std::int32_t, std::int32_t> registeredSizes;  // size service answers for ids >= 9
  bool inputDimsService = true;
  bool outputDimsService = true;
  std::set<std::int32_t> refusedInputDims;
  std::set<std::int32_t> refusedOutputDims;
  std::vector<ServiceCall> expectedCalls;  // appended by the rules, cleared by the checker
};

}  // namespace model
