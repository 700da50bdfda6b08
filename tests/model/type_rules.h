// The block's data type rules, written out from their tables and steps: the
// six property queries with their defaults and messages, the conjunction and
// the port wrappers, the fixed-point type registration with its override
// warning, and the two data type methods with their propagation. Every query
// makes the property requests the block makes, in the same order, so that a
// fault armed for the n-th request lands where it lands in the module.
#pragma once

#include <bit>
#include <cstdint>

#include "gateway/host_record_access.h"
#include "host/sim/instance_builder.h"
#include "tests/model/fixed_point_library_model.h"
#include "tests/model/instance_model.h"
#include "tests/model/known_messages.h"

namespace model {

class TypeRules {
 public:
  TypeRules(FixedPointLibrary& library, Instance& instance) : lib_(library), block_(instance) {}

  // ---- primitive queries ----
  bool isFixedPoint(std::int32_t id) {
    if (id < kFxpFirstRegisteredId) return id >= 2 && id <= 7;
    FixedPointProperties p;
    if (!fetch(id, p)) return report(known::kQueryFixedPoint, false);
    const std::uint32_t cls = getField(kPropClassCode, p.packedWord);
    return cls == 0 || cls == 4;
  }
  bool isSigned(std::int32_t id) {
    if (id < kFxpFirstRegisteredId) return id == 0 || id == 1 || id == 2 || id == 4 || id == 6;
    if (!isFixedPoint(id)) return false;
    FixedPointProperties p;
    if (!fetch(id, p)) return report(known::kQuerySigned, false);
    return getField(kPropIsSigned, p.packedWord) != 0;
  }
  bool hasUnitSlope(std::int32_t id) {
    if (id < kFxpFirstRegisteredId || !isFixedPoint(id)) return true;
    FixedPointProperties p;
    if (!fetch(id, p)) return report(known::kQueryUnitSlope, true);
    return std::bit_cast<std::uint64_t>(p.slopeAdjustment) == 0x3FF0000000000000u;
  }
  bool hasZeroBias(std::int32_t id) {
    if (id < kFxpFirstRegisteredId || !isFixedPoint(id)) return true;
    FixedPointProperties p;
    if (!fetch(id, p)) return report(known::kQueryZeroBias, true);
    return p.bias == 0.0;
  }
  std::int32_t wordLength(std::int32_t id) {
    if (id < kFxpFirstRegisteredId || !isFixedPoint(id)) return sizeWordLength(id);
    FixedPointProperties p;
    if (!fetch(id, p)) return report(known::kQueryWordLength, 0);
    return static_cast<std::int32_t>(getField(kPropWordLength, p.packedWord));
  }
  std::int32_t fractionLength(std::int32_t id) {
    if (id < kFxpFirstRegisteredId || !isFixedPoint(id)) return 0;
    FixedPointProperties p;
    if (!fetch(id, p)) return report(known::kQueryFractionLength, -999);
    return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(p.fixedExponent));
  }

  // Fixed-point, zero bias, unit slope, signed: in this order, stopping at the first false.
  bool signedPow2(std::int32_t id) {
    return isFixedPoint(id) && hasZeroBias(id) && hasUnitSlope(id) && isSigned(id);
  }
  bool signedPow2WithWordLength(std::int32_t id, std::int32_t wl) {
    return signedPow2(id) && wordLength(id) == wl;
  }

  // ---- registration ----
  void registerInputType(std::int32_t p, std::int32_t wl, std::int32_t fl, std::int32_t flag) {
    registerType(WarningBuffer::input, block_.input(p).dataTypeId, wl, fl, flag);
  }
  void registerOutputType(std::int32_t p, std::int32_t wl, std::int32_t fl, std::int32_t flag) {
    registerType(WarningBuffer::output, block_.output(p).dataTypeId, wl, fl, flag);
  }

  // ---- the data type methods ----
  void setInputType(std::int32_t p, std::int32_t id) {
    std::int32_t& portId = block_.input(p).dataTypeId;
    portId = id;
    if (!signedPow2WithWordLength(portId, 32)) {
      block_.error = known::kInputType;
      return;
    }
    if (fractionLength(portId) < 1 || fractionLength(portId) > 29) {
      block_.error = known::kInputFractionLength;
      return;
    }
    propagate(portId);
  }
  void setOutputType(std::int32_t p, std::int32_t id) {
    std::int32_t& portId = block_.output(p).dataTypeId;
    portId = id;
    if (!signedPow2WithWordLength(portId, 32)) {
      block_.error = known::kOutputType;
      return;
    }
    propagate(portId);
  }

 private:
  bool fetch(std::int32_t id, FixedPointProperties& p) {
    return block_.access && lib_.fetch(id, p);
  }
  template <typename T>
  T report(const char* message, T value) {
    block_.error = message;
    return value;
  }
  std::int32_t sizeWordLength(std::int32_t id) const {
    if (!block_.sizeService) return -8;
    std::int32_t bytes = 0;
    if (id >= 0 && id < kFxpFirstRegisteredId) {
      bytes = sim::kBuiltInTypeSizes[id];
    } else if (auto it = block_.registeredSizes.find(id); it != block_.registeredSizes.end()) {
      bytes = it->second;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes) * 8u);
  }
  // Both registrations work alike; they differ in the port array and in the
  // buffer a warning is composed in.
  void registerType(WarningBuffer buffer, std::int32_t& portId, std::int32_t wl, std::int32_t fl,
                    std::int32_t flag) {
    if (block_.mode == 1) {
      portId = -1;
      return;
    }
    if (static_cast<std::uint32_t>(wl) < 2u || static_cast<std::uint32_t>(wl) > 128u) {
      block_.error = known::kWordLengthRange;
      return;
    }
    const FixedPointLibrary::Key key{
        wl, flag == 1 ? 1 : 0, static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(fl))};
    const char* text = nullptr;
    const std::int32_t first = lib_.registration(key, kHandlingIgnoreOverride, text);
    if (registrationFailed(first, text)) return;
    portId = first;
    const std::int32_t second = lib_.registration(key, kHandlingObeyOverride, text);
    if (registrationFailed(second, text)) return;
    if (second == first) return;
    lib_.warnings.push_back(known::overrideWarning(block_.path.c_str()));
    lib_.warningBuffers.push_back(
        lib_.warnings.back() == known::kOverrideGeneric ? WarningBuffer::none : buffer);
  }
  bool registrationFailed(std::int32_t id, const char* text) {
    if (text != nullptr) {
      block_.error = text;
      return true;
    }
    if (id == -10) {
      block_.error = known::kRegistrationFailed;
      return true;
    }
    return false;
  }

  // Every port still dynamic gets a signed 32-bit type with the accepted
  // port's fraction length, read again for each registration; every
  // connected port must then be fixed-point.
  void propagate(const std::int32_t& acceptedId) {
    for (int port = 0; port < kPortCount; ++port) {
      Port& target = block_.ports[static_cast<std::size_t>(port)];
      if (target.dataTypeId == -1)
        registerType(port < kNumInputPorts ? WarningBuffer::input : WarningBuffer::output,
                     target.dataTypeId, 32, fractionLength(acceptedId), 1);
      if (target.connected && block_.mode != 1 && !isFixedPoint(target.dataTypeId)) {
        block_.error =
            port < kNumInputPorts ? known::kInputNotFixedPoint : known::kOutputNotFixedPoint;
        return;
      }
    }
  }

  FixedPointLibrary& lib_;
  Instance& block_;
};

}  // namespace model
