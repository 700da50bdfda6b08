// The block's size declaration and the initialization call's part around it,
// written out from their steps: what mdlDeclareSizes asks of the host's port
// services and what it writes into the ports and the 38 sizes words, where it
// stops when a service refuses or parameters were passed, and how the sizes
// words become the SizesVector.
#pragma once

#include <array>
#include <cstdint>

#include "tests/model/instance_model.h"

namespace model {

using SizesWords = std::array<std::uint32_t, 38>;

inline constexpr int kWordNumOutputPorts = 2;
inline constexpr int kWordNumInputPorts = 3;
inline constexpr int kWordNumSampleTimes = 6;
inline constexpr int kWordNumParamsExpected = 7;
inline constexpr int kWordVersion = 19;
inline constexpr int kWordOptions = 23;
inline constexpr int kWordFlags = 31;

inline constexpr std::uint32_t kVersion = 5200229;
inline constexpr std::uint32_t kOptionsDeclared = 0x24200002u;
inline constexpr std::uint32_t kOptionInitialized = 0x2000u;
inline constexpr std::uint32_t kUsesPortDimsInfo = 1u;
inline constexpr std::uint32_t kPortCountsSet = 2u;

// The SizesVector element for sizes word i: words 15 to 18 and 23 read as
// unsigned, every other word as signed.
inline double sizesElement(int i, std::uint32_t word) {
  const bool isUnsigned = (i >= 15 && i <= 18) || i == kWordOptions;
  return isUnsigned ? static_cast<double>(word)
                    : static_cast<double>(static_cast<std::int32_t>(word));
}

// An input port's attributes after the declaration: host options 0 and 1,
// frame setting inherited, contiguous; every other bit as the host left it.
inline std::uint32_t declaredInputAttributes(std::uint32_t before) {
  return (before & ~0x3Fu) | (1u << 1) | (3u << 3) | (1u << 5);
}
// An output port's: host option 1, frame setting inherited.
inline std::uint32_t declaredOutputAttributes(std::uint32_t before) {
  return (before & ~0xFu) | 1u | (3u << 2);
}

// The host's answers during the declaration.
struct DeclarationHost {
  std::int32_t numParamsPassed = 0;
  bool refuseInputCount = false;
  bool refuseOutputCount = false;
  bool standAlone = false;  // the stand-alone port-count services also set portCountsSet
};

struct Declaration {
  bool inputCountSet = false;   // the input port records exist
  bool outputCountSet = false;  // the output port records exist
  int inputsDeclared = 0;       // ports that got their field values, in order
  int outputsDeclared = 0;
  bool complete = false;  // numSampleTimes, zeroedWord and options written
};

// mdlDeclareSizes on the predicted instance and words. The caller sets the
// ports to what the host's port-count services put in new records.
inline Declaration declareSizes(Instance& block, SizesWords& words, const DeclarationHost& host) {
  Declaration d;
  words[kWordNumParamsExpected] = 0;
  if (host.numParamsPassed != 0) return d;

  block.expectedCalls.push_back({ServiceCall::inputCount, kNumInputPorts});
  if (host.refuseInputCount) return d;
  words[kWordNumInputPorts] = kNumInputPorts;
  if (host.standAlone) words[kWordFlags] |= kPortCountsSet;
  d.inputCountSet = true;
  for (std::int32_t p = 0; p < kNumInputPorts; ++p) {
    Port& port = block.input(p);
    if (block.inputDimsService) {
      block.expectedCalls.push_back({ServiceCall::inputDims, p});
      if (block.refusedInputDims.count(p) != 0) return d;
      port.width = -1;
      port.numDims = -1;
      port.dims.clear();
    }
    port.frame = kFrameInheritedField;
    port.dataTypeId = -1;
    d.inputsDeclared = p + 1;
  }

  block.expectedCalls.push_back({ServiceCall::outputCount, kNumOutputPorts});
  if (host.refuseOutputCount) return d;
  words[kWordNumOutputPorts] = kNumOutputPorts;
  if (host.standAlone) words[kWordFlags] |= kPortCountsSet;
  d.outputCountSet = true;
  for (std::int32_t p = 0; p < kNumOutputPorts; ++p) {
    Port& port = block.output(p);
    if (block.outputDimsService) {
      block.expectedCalls.push_back({ServiceCall::outputDims, p});
      if (block.refusedOutputDims.count(p) != 0) return d;
      port.width = -1;
    }
    port.frame = kFrameInheritedField;
    port.dataTypeId = -1;
    d.outputsDeclared = p + 1;
  }

  words[kWordNumSampleTimes] = 1;
  words[kWordOptions] = kOptionsDeclared;
  d.complete = true;
  return d;
}

// The initialization call around the declaration: registration (host
// instance only) sets usesPortDimsInfo, the version goes in before the
// declaration, bit 13 of options after it.
inline Declaration initialize(Instance& block, SizesWords& words, const DeclarationHost& host) {
  if (!host.standAlone) words[kWordFlags] |= kUsesPortDimsInfo;
  words[kWordVersion] = kVersion;
  const Declaration d = declareSizes(block, words, host);
  words[kWordOptions] |= kOptionInitialized;
  return d;
}

}  // namespace model
