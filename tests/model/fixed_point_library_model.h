// The stand-in fixed-point library and the module library's warnings as a
// checker predicts them: the type registry (ids from 9 in order of first
// registration, one per distinct word length, signedness and exponent), the
// descriptions a test added, the Data Type Override setting, the pending
// faults, and every property request, registration call and warning. One
// object per process, shared by every instance the checker drives, as the
// libraries are.
#pragma once

#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gateway/host_record_access.h"
#include "host/fixedpoint/fixedpoint_host.h"

namespace model {

// Override handling of the two registrations: the first ignores the Data
// Type Override setting, the second obeys it.
inline constexpr std::int32_t kHandlingIgnoreOverride = 5;
inline constexpr std::int32_t kHandlingObeyOverride = 0;

// Where the block composed a warning's text: in the buffer of the input or of
// the output registration (each shared by every instance), or nowhere (the
// generic text, a constant).
enum class WarningBuffer { none, input, output };

struct FixedPointLibrary {
  struct Key {
    std::int32_t wordLength, isSigned, fixedExponent;
    bool operator==(const Key&) const = default;
  };
  struct Call {
    Key key;
    std::int32_t handling;
  };

  std::map<std::int32_t, FixedPointProperties> described;  // ahead of the registry
  std::vector<Key> registry;                               // id kFxpFirstRegisteredId + index
  std::int32_t overrideSetting = kFxpOverrideOff;

  std::int32_t requests = 0;  // property requests so far
  std::int32_t faultAt = 0;   // the request that answers null; 0: none
  std::vector<Call> calls;    // every registration call's arguments
  std::int32_t textFaultAt = 0;
  std::int32_t idFaultAt = 0;
  const char* faultText = nullptr;
  std::vector<std::string> warnings;          // every warning shown, in order
  std::vector<WarningBuffer> warningBuffers;  // and where each was composed

  // Arming a fault the way the checker arms the library: n counts from now.
  void failRequest(std::int32_t n) { faultAt = requests + n; }
  void failRegistrationWithText(std::int32_t n, const char* text) {
    textFaultAt = registrationCount() + n;
    faultText = text;
  }
  void failRegistrationWithId(std::int32_t n) { idFaultAt = registrationCount() + n; }
  std::int32_t registrationCount() const { return static_cast<std::int32_t>(calls.size()); }

  // Whether registration call `index` as the library received it is the
  // model's, from the given instance: the record filled from it, argument 2
  // zero, slope 1.0, bias 0.0, and the model's word length, signedness,
  // exponent and override handling.
  bool madeAsModelled(const FxpRegistrationCall& made, std::int32_t index,
                      const BlockInstance* block) const {
    const Call& want = calls[static_cast<std::size_t>(index)];
    return made.block == block && made.reserved == 0 &&
           std::bit_cast<std::uint64_t>(made.slopeAdjustment) == 0x3FF0000000000000u &&
           std::bit_cast<std::uint64_t>(made.bias) == 0 && made.overrideHandling == want.handling &&
           made.wordLength == want.key.wordLength && made.isSigned == want.key.isSigned &&
           made.fixedExponent == want.key.fixedExponent;
  }

  // One getDataTypeProperties request (the caller checked that access exists).
  bool fetch(std::int32_t id, FixedPointProperties& p) {
    ++requests;
    if (requests == faultAt) {
      faultAt = 0;
      return false;
    }
    if (auto it = described.find(id); it != described.end()) {
      p = it->second;
      return true;
    }
    if (id >= kFxpFirstRegisteredId &&
        static_cast<std::size_t>(id - kFxpFirstRegisteredId) < registry.size()) {
      const Key& k = registry[static_cast<std::size_t>(id - kFxpFirstRegisteredId)];
      p = {};
      p.packedWord = setField(kPropClassCode, 0, kFxpRegisteredClassCode);
      p.packedWord = setField(kPropIsSigned, p.packedWord, static_cast<std::uint32_t>(k.isSigned));
      p.packedWord =
          setField(kPropWordLength, p.packedWord, static_cast<std::uint32_t>(k.wordLength));
      p.fixedExponent = k.fixedExponent;
      p.slopeAdjustment = 1.0;
      p.bias = 0.0;
      return true;
    }
    return false;
  }

  // One fxpDataTypeRegisterFullWithCheck call: the id it delivers, or text
  // set to the error text it returns.
  std::int32_t registration(const Key& key, std::int32_t handling, const char*& text) {
    calls.push_back({key, handling});
    const std::int32_t number = registrationCount();
    text = nullptr;
    if (textFaultAt == number) {
      textFaultAt = 0;
      text = faultText;
      return 0;
    }
    if (idFaultAt == number) {
      idFaultAt = 0;
      return -10;
    }
    if (handling == kHandlingObeyOverride && overrideSetting == kFxpOverrideDouble) return 0;
    if (handling == kHandlingObeyOverride && overrideSetting == kFxpOverrideSingle) return 1;
    for (std::size_t i = 0; i < registry.size(); ++i)
      if (registry[i] == key) return kFxpFirstRegisteredId + static_cast<std::int32_t>(i);
    registry.push_back(key);
    return kFxpFirstRegisteredId + static_cast<std::int32_t>(registry.size() - 1);
  }
};

}  // namespace model
