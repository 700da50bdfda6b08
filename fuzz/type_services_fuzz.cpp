// Data type queries, fixed-point type registration and the two data type
// methods against a model of their rules, on the stand-in host and its
// fixed-point library: fuzzed type descriptions (FixedPointProperties bytes),
// property requests failing at the n-th request, registrations failing with
// a text or with id -10, proposed ids of every range, the Data Type Override
// setting, connected and unconnected ports, block paths of any length.
//
// After every operation the answers, every port's dataTypeId, errorStatus, the
// number of property requests, every registration call's arguments and every
// warning's text must be what the model predicts.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "block/data_types.h"
#include "fixpt/type_queries.h"
#include "fixpt/type_registration.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/known_messages.h"
#include "gateway/host_record_access.h"
#include "host/fixedpoint/fixedpoint_host.h"
#include "host/kiv/kiv_host.h"
#include "host/sim/instance_builder.h"

namespace {

bool sameText(const char* a, const char* b) {
  return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}
const char* shown(const char* text) {
  return text ? text : "(null)";
}

// The stand-in fixed-point library and host as the block sees them.
struct Model {
  bool access = true;       // DataTypeAccess offered
  bool sizeService = true;  // dataTypeSizeService offered
  std::int32_t mode = 0;
  std::string path;
  std::map<std::int32_t, FixedPointProperties> described;
  struct Key {
    std::int32_t wordLength, isSigned, fixedExponent;
    bool operator==(const Key&) const = default;
  };
  std::vector<Key> registry;  // id 9 + index
  std::map<std::int32_t, std::int32_t> sizes;
  std::int32_t requests = 0;
  std::int32_t faultAt = 0;  // property request that answers null; 0: none
  std::int32_t registrationCalls = 0;
  struct Call {
    Key key;
    std::int32_t handling;
  };
  std::vector<Call> calls;  // the arguments of every registration call
  std::int32_t textFaultAt = 0;
  std::int32_t idFaultAt = 0;
  const char* faultText = nullptr;
  std::int32_t overrideSetting = kFxpOverrideOff;
  std::vector<std::string> warnings;
  const char* error = nullptr;
  std::int32_t in[3] = {-1, -1, -1};
  std::int32_t out[2] = {-1, -1};
  bool inConnected[3] = {true, true, true};
  bool outConnected[2] = {true, true};

  // ---- the property service ----
  bool fetch(std::int32_t id, FixedPointProperties& p) {
    if (!access) return false;
    ++requests;
    if (requests == faultAt) {
      faultAt = 0;
      return false;
    }
    if (auto it = described.find(id); it != described.end()) {
      p = it->second;
      return true;
    }
    if (id >= 9 && static_cast<std::size_t>(id - 9) < registry.size()) {
      const Key& k = registry[static_cast<std::size_t>(id - 9)];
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
  std::int32_t sizeOf(std::int32_t id) const {
    if (id >= 0 && id < 9) return sim::kBuiltInTypeSizes[id];
    auto it = sizes.find(id);
    return it == sizes.end() ? 0 : it->second;
  }

  // ---- the queries ----
  bool isFixedPoint(std::int32_t id) {
    if (id < 9) return id >= 2 && id <= 7;
    FixedPointProperties p;
    if (!fetch(id, p)) return fail(known::kQueryFixedPoint, false);
    const std::uint32_t cls = getField(kPropClassCode, p.packedWord);
    return cls == 0 || cls == 4;
  }
  bool isSigned(std::int32_t id) {
    if (id < 9) return id == 0 || id == 1 || id == 2 || id == 4 || id == 6;
    if (!isFixedPoint(id)) return false;
    FixedPointProperties p;
    if (!fetch(id, p)) return fail(known::kQuerySigned, false);
    return getField(kPropIsSigned, p.packedWord) != 0;
  }
  bool hasUnitSlope(std::int32_t id) {
    if (id < 9 || !isFixedPoint(id)) return true;
    FixedPointProperties p;
    if (!fetch(id, p)) return fail(known::kQueryUnitSlope, true);
    return std::bit_cast<std::uint64_t>(p.slopeAdjustment) == 0x3FF0000000000000u;
  }
  bool hasZeroBias(std::int32_t id) {
    if (id < 9 || !isFixedPoint(id)) return true;
    FixedPointProperties p;
    if (!fetch(id, p)) return fail(known::kQueryZeroBias, true);
    return p.bias == 0.0;
  }
  std::int32_t sizeWordLength(std::int32_t id) const {
    if (!sizeService) return -8;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(sizeOf(id)) * 8u);
  }
  std::int32_t wordLength(std::int32_t id) {
    if (id < 9 || !isFixedPoint(id)) return sizeWordLength(id);
    FixedPointProperties p;
    if (!fetch(id, p)) return fail(known::kQueryWordLength, 0);
    return static_cast<std::int32_t>(getField(kPropWordLength, p.packedWord));
  }
  std::int32_t fractionLength(std::int32_t id) {
    if (id < 9 || !isFixedPoint(id)) return 0;
    FixedPointProperties p;
    if (!fetch(id, p)) return fail(known::kQueryFractionLength, -999);
    return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(p.fixedExponent));
  }
  bool signedPow2(std::int32_t id) {
    return isFixedPoint(id) && hasZeroBias(id) && hasUnitSlope(id) && isSigned(id);
  }
  bool signedPow2WithWordLength(std::int32_t id, std::int32_t wl) {
    return signedPow2(id) && wordLength(id) == wl;
  }

  template <typename T>
  T fail(const char* message, T value) {
    error = message;
    return value;
  }

  // ---- registration ----
  // Returns the registered id, or -10; text: an injected error text.
  std::int32_t registration(std::int32_t wl, std::int32_t isSignedArg, std::int32_t exponent,
                            std::int32_t handling, const char*& text) {
    ++registrationCalls;
    calls.push_back({{wl, isSignedArg, exponent}, handling});
    text = nullptr;
    if (textFaultAt == registrationCalls) {
      textFaultAt = 0;
      text = faultText;
      return 0;
    }
    if (idFaultAt == registrationCalls) {
      idFaultAt = 0;
      return -10;
    }
    if (handling == 0 && overrideSetting == kFxpOverrideDouble) return 0;
    if (handling == 0 && overrideSetting == kFxpOverrideSingle) return 1;
    const Key key{wl, isSignedArg, exponent};
    for (std::size_t i = 0; i < registry.size(); ++i)
      if (registry[i] == key) return 9 + static_cast<std::int32_t>(i);
    registry.push_back(key);
    return 9 + static_cast<std::int32_t>(registry.size() - 1);
  }
  void registerType(std::int32_t& portId, std::int32_t wl, std::int32_t fl, std::int32_t flag) {
    if (mode == 1) {
      portId = -1;
      return;
    }
    if (static_cast<std::uint32_t>(wl) < 2u || static_cast<std::uint32_t>(wl) > 128u) {
      error = known::kWordLengthRange;
      return;
    }
    const std::int32_t exponent = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(fl));
    const std::int32_t signedArg = flag == 1 ? 1 : 0;
    const char* text = nullptr;
    const std::int32_t first = registration(wl, signedArg, exponent, 5, text);
    if (text != nullptr) {
      error = text;
      return;
    }
    if (first == -10) {
      error = known::kRegistrationFailed;
      return;
    }
    portId = first;
    const std::int32_t second = registration(wl, signedArg, exponent, 0, text);
    if (text != nullptr) {
      error = text;
      return;
    }
    if (second == -10) {
      error = known::kRegistrationFailed;
      return;
    }
    if (second != first) warnings.push_back(known::overrideWarning(path.c_str()));
  }

  // ---- the data type methods ----
  void propagate(bool fromInput, std::int32_t p) {
    for (std::int32_t port = 0; port < 5; ++port) {
      const bool input = port < 3;
      std::int32_t& id = input ? in[port] : out[port - 3];
      if (id == -1) {
        const std::int32_t f = fromInput ? fractionLength(in[p]) : fractionLength(out[p]);
        registerType(id, 32, f, 1);
      }
      const bool connected = input ? inConnected[port] : outConnected[port - 3];
      if (connected && mode != 1 && !isFixedPoint(id)) {
        error = input ? known::kInputNotFixedPoint : known::kOutputNotFixedPoint;
        return;
      }
    }
  }
  void setInputType(std::int32_t p, std::int32_t id) {
    in[p] = id;
    if (!signedPow2WithWordLength(in[p], 32)) {
      error = known::kInputType;
      return;
    }
    if (fractionLength(in[p]) < 1 || fractionLength(in[p]) > 29) {
      error = known::kInputFractionLength;
      return;
    }
    propagate(true, p);
  }
  void setOutputType(std::int32_t p, std::int32_t id) {
    out[p] = id;
    if (!signedPow2WithWordLength(out[p], 32)) {
      error = known::kOutputType;
      return;
    }
    propagate(false, p);
  }
};

class Session {
 public:
  Session(FuzzInput& in, sim::InstanceOptions options, Model& model)
      : in_(in), host_(options), model_(model) {
    block_ = host_.block();
    block_->setNumInputPorts(block_->setNumInputPortsContext, 3);
    block_->setNumOutputPorts(block_->setNumOutputPortsContext, 2);
    for (std::int32_t p = 0; p < 3; ++p) host_.input(p).connected = model_.inConnected[p];
    for (std::int32_t p = 0; p < 2; ++p) host_.output(p).connected = model_.outConnected[p];
    lastRegistrationCall_ = fxpHostRegistrationCallCount();
  }

  void run() {
    while (in_.remaining() != 0) {
      const std::uint8_t op = in_.byte();
      std::string what;
      switch (op % 12) {
        case 0:
          what = primitiveQuery();
          break;
        case 1:
          what = portQuery();
          break;
        case 2:
          what = directRegistration();
          break;
        case 3: {
          const std::int32_t p = in_.byte() % 3;
          const std::int32_t id = pickId();
          what = "mdlSetInputPortDataType(" + std::to_string(p) + ", " + std::to_string(id) + ")";
          model_.setInputType(p, id);
          mdlSetInputPortDataType(block_, p, id);
          break;
        }
        case 4: {
          const std::int32_t p = in_.byte() % 2;
          const std::int32_t id = pickId();
          what = "mdlSetOutputPortDataType(" + std::to_string(p) + ", " + std::to_string(id) + ")";
          model_.setOutputType(p, id);
          mdlSetOutputPortDataType(block_, p, id);
          break;
        }
        case 5: {
          const std::int32_t n = in_.byte() % 12 + 1;
          fxpHostFailPropertiesRequest(n);
          model_.faultAt = model_.requests + n;
          what = "fail property request +" + std::to_string(n);
          break;
        }
        case 6: {
          const std::uint8_t b = in_.byte();
          const std::int32_t n = b % 4 + 1;
          if (b & 0x80) {
            model_.faultText = fxpHostFailRegistrationWithText(n, "injected registration error");
            model_.textFaultAt = model_.registrationCalls + n;
          } else {
            fxpHostFailRegistrationWithId(n);
            model_.idFaultAt = model_.registrationCalls + n;
          }
          what = "fail registration +" + std::to_string(n);
          break;
        }
        case 7: {
          const std::int32_t setting = in_.byte() % 3;
          fxpHostSetDataTypeOverride(setting);
          model_.overrideSetting = setting;
          what = "override " + std::to_string(setting);
          break;
        }
        case 8: {
          const std::uint8_t b = in_.byte();
          const std::int32_t id = (b & 0x80) ? 100 + (b & 3) : 9 + (b & 7);
          FixedPointProperties p{};
          in_.bytes(&p, sizeof p);
          fxpHostDescribeType(id, &p);
          model_.described[id] = p;
          what = "describe " + std::to_string(id);
          break;
        }
        case 9:
          block_->errorStatus = nullptr;
          model_.error = nullptr;
          what = "clear errorStatus";
          break;
        case 10: {
          const std::int32_t id = 9 + in_.byte() % 8;
          const std::int32_t bytes = static_cast<std::int32_t>(in_.byte() % 17);
          host_.setDataTypeSize(id, bytes);
          model_.sizes[id] = bytes;
          what = "size " + std::to_string(id);
          break;
        }
        default: {
          const std::int32_t port = in_.byte() % 5;
          if (port < 3) {
            model_.inConnected[port] = !model_.inConnected[port];
            host_.input(port).connected = model_.inConnected[port];
          } else {
            model_.outConnected[port - 3] = !model_.outConnected[port - 3];
            host_.output(port - 3).connected = model_.outConnected[port - 3];
          }
          what = "toggle connected " + std::to_string(port);
          break;
        }
      }
      compare(what);
    }
  }

 private:
  std::int32_t pickId() {
    const std::uint8_t b = in_.byte();
    switch (b % 6) {
      case 0:
        return -1;
      case 1:
        return static_cast<std::int32_t>(b / 6 % 9);  // built-in
      case 2:
      case 3:
        return 9 + b / 6 % 8;  // registered or described
      case 4:
        return 100 + b / 6 % 4;  // described
      default:
        return in_.word();
    }
  }

  template <typename T>
  void expectAnswer(const std::string& what, T got, T want) {
    if (got != want)
      failNow(what + ": answered " + std::to_string(got) + ", model says " + std::to_string(want));
  }

  std::string primitiveQuery() {
    const std::uint8_t which = in_.byte() % 7;
    const std::int32_t id = pickId();
    const std::string what = "query " + std::to_string(which) + " of id " + std::to_string(id);
    switch (which) {
      case 0:
        expectAnswer(what, dspIsFixedPointType(block_, id), model_.isFixedPoint(id));
        break;
      case 1:
        expectAnswer(what, dspIsSignedType(block_, id), model_.isSigned(id));
        break;
      case 2:
        expectAnswer(what, dspHasUnitSlope(block_, id), model_.hasUnitSlope(id));
        break;
      case 3:
        expectAnswer(what, dspHasZeroBias(block_, id), model_.hasZeroBias(id));
        break;
      case 4:
        expectAnswer(what, dspGetWordLength(block_, id), model_.wordLength(id));
        break;
      case 5:
        expectAnswer(what, dspGetFractionLength(block_, id), model_.fractionLength(id));
        break;
      default:
        expectAnswer(what, dspIsSignedPow2FixedPoint(block_, id), model_.signedPow2(id));
        break;
    }
    return what;
  }

  std::string portQuery() {
    const std::uint8_t which = in_.byte() % 8;
    const bool input = which % 2 == 0;
    const std::int32_t port = input ? in_.byte() % 3 : in_.byte() % 2;
    const std::int32_t id = input ? model_.in[port] : model_.out[port];
    const std::string what = "port query " + std::to_string(which) + " of port " +
                             std::to_string(port) + " (id " + std::to_string(id) + ")";
    switch (which) {
      case 0:
        expectAnswer(what, dspInputPortIsFixedPoint(block_, port), model_.isFixedPoint(id));
        break;
      case 1:
        expectAnswer(what, dspOutputPortIsFixedPoint(block_, port), model_.isFixedPoint(id));
        break;
      case 2:
        expectAnswer(what, dspInputPortFractionLength(block_, port), model_.fractionLength(id));
        break;
      case 3:
        expectAnswer(what, dspOutputPortFractionLength(block_, port), model_.fractionLength(id));
        break;
      case 4: {
        const std::int32_t wl = (in_.byte() & 1) ? 32 : 16;
        expectAnswer(what, dspInputPortIsSignedPow2WithWordLength(block_, port, wl),
                     model_.signedPow2WithWordLength(id, wl));
        break;
      }
      case 5: {
        const std::int32_t wl = (in_.byte() & 1) ? 32 : 16;
        expectAnswer(what, dspOutputPortIsSignedPow2WithWordLength(block_, port, wl),
                     model_.signedPow2WithWordLength(id, wl));
        break;
      }
      case 6:
        expectAnswer(what, dspInputPortTypeIsDynamic(block_, port), id == -1);
        break;
      default:
        expectAnswer(what, dspOutputPortTypeIsDynamic(block_, port), id == -1);
        break;
    }
    return what;
  }

  std::string directRegistration() {
    const std::uint8_t b = in_.byte();
    const bool input = (b & 1) == 0;
    const std::int32_t port = input ? (b >> 1) % 3 : (b >> 1) % 2;
    static constexpr std::int32_t kWordLengths[] = {32, 2, 128, 1, 129, -1, 0, 16};
    const std::uint8_t w = in_.byte();
    const std::int32_t wl = w < 240 ? kWordLengths[w % 8] : in_.word();
    const std::uint8_t f = in_.byte();
    const std::int32_t fl = f < 200 ? static_cast<std::int32_t>(f % 40) - 5 : in_.word();
    const std::uint8_t s = in_.byte();
    const std::int32_t flag = s < 200 ? static_cast<std::int32_t>(s % 4) - 1 : in_.word();
    const std::string what = std::string(input ? "register input " : "register output ") +
                             std::to_string(port) + " wl " + std::to_string(wl) + " fl " +
                             std::to_string(fl) + " flag " + std::to_string(flag);
    if (input) {
      model_.registerType(model_.in[port], wl, fl, flag);
      dspRegisterInputPortFixedPointType(block_, port, wl, fl, flag);
    } else {
      model_.registerType(model_.out[port], wl, fl, flag);
      dspRegisterOutputPortFixedPointType(block_, port, wl, fl, flag);
    }
    return what;
  }

  [[noreturn]] void failNow(const std::string& what) {
    std::fprintf(stderr, "type services model mismatch after %s\n", what.c_str());
    std::abort();
  }

  void compare(const std::string& what) {
    for (std::int32_t p = 0; p < 3; ++p)
      if (host_.input(p).dataTypeId != model_.in[p])
        failNow(what + ": input " + std::to_string(p) + " id " +
                std::to_string(host_.input(p).dataTypeId) + ", model " +
                std::to_string(model_.in[p]));
    for (std::int32_t p = 0; p < 2; ++p)
      if (host_.output(p).dataTypeId != model_.out[p])
        failNow(what + ": output " + std::to_string(p) + " id " +
                std::to_string(host_.output(p).dataTypeId) + ", model " +
                std::to_string(model_.out[p]));
    // An injected registration text must arrive as that very pointer.
    const bool injected = model_.error != nullptr && model_.error == model_.faultText;
    if (injected ? block_->errorStatus != model_.error
                 : !sameText(block_->errorStatus, model_.error))
      failNow(what + ": errorStatus \"" + shown(block_->errorStatus) + "\", model \"" +
              shown(model_.error) + "\"");
    if (fxpHostPropertiesRequestCount() != model_.requests)
      failNow(what + ": " + std::to_string(fxpHostPropertiesRequestCount()) +
              " property requests, model " + std::to_string(model_.requests));
    if (fxpHostRegistrationCallCount() != model_.registrationCalls)
      failNow(what + ": " + std::to_string(fxpHostRegistrationCallCount()) +
              " registration calls, model " + std::to_string(model_.registrationCalls));
    for (; lastRegistrationCall_ < model_.registrationCalls; ++lastRegistrationCall_) {
      FxpRegistrationCall call{};
      fxpHostRegistrationCallAt(lastRegistrationCall_, &call);
      const Model::Call& want = model_.calls[static_cast<std::size_t>(lastRegistrationCall_)];
      if (call.block != block_ || call.reserved != 0 ||
          std::bit_cast<std::uint64_t>(call.slopeAdjustment) != 0x3FF0000000000000u ||
          std::bit_cast<std::uint64_t>(call.bias) != 0 || call.overrideHandling != want.handling ||
          call.wordLength != want.key.wordLength || call.isSigned != want.key.isSigned ||
          call.fixedExponent != want.key.fixedExponent)
        failNow(what + ": registration call " + std::to_string(lastRegistrationCall_) + " (wl " +
                std::to_string(call.wordLength) + ", signed " + std::to_string(call.isSigned) +
                ", exponent " + std::to_string(call.fixedExponent) + ", override handling " +
                std::to_string(call.overrideHandling) + ") differs from the model's");
    }
    if (kivWarningCount() != static_cast<int>(model_.warnings.size()))
      failNow(what + ": " + std::to_string(kivWarningCount()) + " warnings, model " +
              std::to_string(model_.warnings.size()));
    for (int i = 0; i < kivWarningCount(); ++i)
      if (model_.warnings[static_cast<std::size_t>(i)] != kivWarningText(i))
        failNow(what + ": warning " + std::to_string(i) + " is \"" + kivWarningText(i) +
                "\", model \"" + model_.warnings[static_cast<std::size_t>(i)] + "\"");
    if (const std::string damage = host_.guardDamage(); !damage.empty()) failNow(damage);
  }

  FuzzInput& in_;
  sim::HostInstance host_;
  Model& model_;
  BlockInstance* block_ = nullptr;
  std::int32_t lastRegistrationCall_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kivSetWarningEcho(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fxpHostReset();
  kivClearMessages();
  FuzzInput in(data, size);
  Model model;
  const std::uint8_t setup = in.byte();
  model.access = (setup & 1u) == 0;
  model.sizeService = (setup & 2u) == 0;
  model.mode = (setup & 0x1Cu) == 0x1Cu ? 1 : 0;
  // The block path: a short one, or one of any length up to 1200 characters,
  // newlines included, to reach both sides of the warning's length limit.
  const std::uint8_t pathKind = in.byte();
  if (pathKind < 128) {
    model.path = "model/sub\nsystem/brennoquax";
  } else {
    model.path.assign(static_cast<std::size_t>(pathKind - 128) * 10 + in.byte() % 10, 'p');
    for (std::size_t i = 0; i < model.path.size(); i += 97) model.path[i] = '\n';
  }
  for (std::int32_t p = 0; p < 5; ++p) {
    const bool connected = (setup & (0x20u << (p % 3))) == 0;
    if (p < 3)
      model.inConnected[p] = connected;
    else
      model.outConnected[p - 3] = connected;
  }
  sim::InstanceOptions options;
  options.path = model.path;
  options.mode = model.mode;
  options.dataTypeSize = model.sizeService;
  options.dataTypeAccess = model.access ? fxpHostDataTypeAccess() : nullptr;
  {
    Session session(in, options, model);
    session.run();
  }
  // Free what the run made, so that the leak check sees a balanced run.
  fxpHostReset();
  kivClearMessages();
  return 0;
}
