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
#include "gateway/host_record_access.h"
#include "host/fixedpoint/fixedpoint_host.h"
#include "host/kiv/kiv_host.h"
#include "host/sim/instance_builder.h"
#include "tests/model/fixed_point_library_model.h"
#include "tests/model/instance_model.h"
#include "tests/model/known_messages.h"
#include "tests/model/type_rules.h"

using namespace inverse_park_block;

namespace {

// Null equals only null here, so strcmp is reached only with two real strings; the pointer test
// first also covers the case where both sides hold the same text.
bool sameText(const char* a, const char* b) {
  return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}
// std::string cannot be built from or joined with a null char pointer, and errorStatus is null
// whenever no error is set.
const char* shown(const char* text) {
  return text ? text : "(null)";
}

// The shared model: the stand-in libraries, the instance, and the block's
// type rules over them.
struct Model {
  // rules() builds a fresh TypeRules on each call, so whatever must last from one operation to the
  // next has to live in library or instance.
  model::FixedPointLibrary library;
  model::Instance instance;
  model::TypeRules rules() { return model::TypeRules(library, instance); }
};

// Applies one fuzzed operation at a time to both the host's block and the model, then compares the
// two. It borrows the input and the model by reference, so both must outlive it.
class Session {
 public:
  Session(FuzzInput& in, sim::InstanceOptions options, Model& model)
      : in_(in), host_(options), model_(model) {
    // The port counts are set before any port is touched, and the connection flags are then copied
    // from the model, so both sides start alike.
    block_ = host_.block();
    block_->setNumInputPorts(block_->setNumInputPortsContext, 3);
    block_->setNumOutputPorts(block_->setNumOutputPortsContext, 2);
    for (std::int32_t p = 0; p < 3; ++p)
      host_.input(p).connected = model_.instance.input(p).connected;
    for (std::int32_t p = 0; p < 2; ++p)
      host_.output(p).connected = model_.instance.output(p).connected;
    // Starting from the host's current count keeps compare from examining registration calls made
    // before this session.
    lastRegistrationCall_ = fxpHostRegistrationCallCount();
  }

  // Ends because each turn consumes at least the operation byte. Operands are read in separate
  // statements, which fixes their order, so a given input replays the same way.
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
          model_.rules().setInputType(p, id);
          mdlSetInputPortDataType(block_, p, id);
          break;
        }
        case 4: {
          const std::int32_t p = in_.byte() % 2;
          const std::int32_t id = pickId();
          what = "mdlSetOutputPortDataType(" + std::to_string(p) + ", " + std::to_string(id) + ")";
          model_.rules().setOutputType(p, id);
          mdlSetOutputPortDataType(block_, p, id);
          break;
        }
        // n runs from 1 to 12. Host and model are armed with the same n at the same moment; arming
        // only one would make the next failing request look like a mismatch.
        case 5: {
          const std::int32_t n = in_.byte() % 12 + 1;
          fxpHostFailPropertiesRequest(n);
          model_.library.failRequest(n);
          what = "fail property request +" + std::to_string(n);
          break;
        }
        case 6: {
          const std::uint8_t b = in_.byte();
          const std::int32_t n = b % 4 + 1;
          // The top bit picks the kind of failure and the low two bits the call: 0x83 fails the
          // 4th registration with a text. The host returns the text's pointer and the model keeps
          // it, which lets compare test for that very pointer.
          if (b & 0x80) {
            model_.library.failRegistrationWithText(
                n, fxpHostFailRegistrationWithText(n, "injected registration error"));
          } else {
            fxpHostFailRegistrationWithId(n);
            model_.library.failRegistrationWithId(n);
          }
          what = "fail registration +" + std::to_string(n);
          break;
        }
        case 7: {
          const std::int32_t setting = in_.byte() % 3;
          fxpHostSetDataTypeOverride(setting);
          model_.library.overrideSetting = setting;
          what = "override " + std::to_string(setting);
          break;
        }
        case 8: {
          const std::uint8_t b = in_.byte();
          // Gives 100 to 103 with the top bit set, else 9 to 16, the same ids that pickId favours,
          // so later operations are likely to meet a described type. For example, 0x85 gives 101.
          const std::int32_t id = (b & 0x80) ? 100 + (b & 3) : 9 + (b & 7);
          // Zeroed first, so the description has defined contents even before the input's bytes
          // are copied over it.
          FixedPointProperties p{};
          in_.bytes(&p, sizeof p);
          fxpHostDescribeType(id, &p);
          model_.library.described[id] = p;
          what = "describe " + std::to_string(id);
          break;
        }
        case 9:
          block_->errorStatus = nullptr;
          model_.instance.error = nullptr;
          what = "clear errorStatus";
          break;
        case 10: {
          const std::int32_t id = 9 + in_.byte() % 8;
          const std::int32_t bytes = static_cast<std::int32_t>(in_.byte() % 17);
          host_.setDataTypeSize(id, bytes);
          model_.instance.registeredSizes[id] = bytes;
          what = "size " + std::to_string(id);
          break;
        }
        // Reached only for op % 12 == 11. Ports are numbered flat, 0 to 2 for inputs and 3 to 4
        // for outputs, so port 4 is output(1). The model's flag is flipped and then copied to the
        // host, so the two cannot drift apart.
        default: {
          const std::int32_t port = in_.byte() % 5;
          model::Port& modelled = model_.instance.ports[static_cast<std::size_t>(port)];
          modelled.connected = !modelled.connected;
          if (port < 3)
            host_.input(port).connected = modelled.connected;
          else
            host_.output(port - 3).connected = modelled.connected;
          what = "toggle connected " + std::to_string(port);
          break;
        }
      }
      // Runs after operations that only arm a failure or change a setting too, so a side effect is
      // blamed on the operation that caused it.
      compare(what);
    }
  }

 private:
  // One byte gives both the class of id (b % 6) and the value within it (b / 6): b = 20 has class
  // 2 and value 3, hence id 12. The last class takes a whole word, so negative and very large ids
  // occur as well.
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

  // T is deduced from both arguments, so an answer and a model rule of different types fail to
  // compile instead of being converted silently.
  template <typename T>
  void expectAnswer(const std::string& what, T got, T want) {
    if (got != want)
      failNow(what + ": answered " + std::to_string(got) + ", model says " + std::to_string(want));
  }

  // Only the answer is checked here; property requests made on the way, and any error they leave,
  // are checked by compare afterwards.
  std::string primitiveQuery() {
    const std::uint8_t which = in_.byte() % 7;
    const std::int32_t id = pickId();
    const std::string what = "query " + std::to_string(which) + " of id " + std::to_string(id);
    switch (which) {
      case 0:
        expectAnswer(what, dspIsFixedPointType(block_, id), model_.rules().isFixedPoint(id));
        break;
      case 1:
        expectAnswer(what, dspIsSignedType(block_, id), model_.rules().isSigned(id));
        break;
      case 2:
        expectAnswer(what, dspHasUnitSlope(block_, id), model_.rules().hasUnitSlope(id));
        break;
      case 3:
        expectAnswer(what, dspHasZeroBias(block_, id), model_.rules().hasZeroBias(id));
        break;
      case 4:
        expectAnswer(what, dspGetWordLength(block_, id), model_.rules().wordLength(id));
        break;
      case 5:
        expectAnswer(what, dspGetFractionLength(block_, id), model_.rules().fractionLength(id));
        break;
      default:
        expectAnswer(what, dspIsSignedPow2FixedPoint(block_, id), model_.rules().signedPow2(id));
        break;
    }
    return what;
  }

  std::string portQuery() {
    const std::uint8_t which = in_.byte() % 8;
    const bool input = which % 2 == 0;
    const std::int32_t port = input ? in_.byte() % 3 : in_.byte() % 2;
    // The id comes from the model's port, which the last compare found equal to the host's. The
    // block's function gets the port number while the model's rule gets this id, so the port
    // lookup is tested too.
    const std::int32_t id =
        input ? model_.instance.input(port).dataTypeId : model_.instance.output(port).dataTypeId;
    const std::string what = "port query " + std::to_string(which) + " of port " +
                             std::to_string(port) + " (id " + std::to_string(id) + ")";
    switch (which) {
      case 0:
        expectAnswer(what, dspInputPortIsFixedPoint(block_, port), model_.rules().isFixedPoint(id));
        break;
      case 1:
        expectAnswer(what, dspOutputPortIsFixedPoint(block_, port),
                     model_.rules().isFixedPoint(id));
        break;
      case 2:
        expectAnswer(what, dspInputPortFractionLength(block_, port),
                     model_.rules().fractionLength(id));
        break;
      case 3:
        expectAnswer(what, dspOutputPortFractionLength(block_, port),
                     model_.rules().fractionLength(id));
        break;
      case 4: {
        // The extra byte is read only for the two word-length queries; the other queries leave it
        // for the next operation.
        const std::int32_t wl = (in_.byte() & 1) ? 32 : 16;
        expectAnswer(what, dspInputPortIsSignedPow2WithWordLength(block_, port, wl),
                     model_.rules().signedPow2WithWordLength(id, wl));
        break;
      }
      case 5: {
        const std::int32_t wl = (in_.byte() & 1) ? 32 : 16;
        expectAnswer(what, dspOutputPortIsSignedPow2WithWordLength(block_, port, wl),
                     model_.rules().signedPow2WithWordLength(id, wl));
        break;
      }
      case 6:
        // No rule of the model is needed: a port's type counts as dynamic exactly when its id is
        // -1.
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
    // Bit 0 chooses the side and the remaining bits the port, so b = 5 means output 0.
    const std::int32_t port = input ? (b >> 1) % 3 : (b >> 1) % 2;
    static constexpr std::int32_t kWordLengths[] = {32, 2, 128, 1, 129, -1, 0, 16};
    const std::uint8_t w = in_.byte();
    // 240 of the 256 byte values pick from the table, which holds values on both sides of 2 and
    // 128; the other 16 take an arbitrary word.
    const std::int32_t wl = w < 240 ? kWordLengths[w % 8] : in_.word();
    const std::uint8_t f = in_.byte();
    // Usually -5 to 34, which goes below 0 and past 32: f = 37 gives 32. Bytes from 200 up take an
    // arbitrary word.
    const std::int32_t fl = f < 200 ? static_cast<std::int32_t>(f % 40) - 5 : in_.word();
    const std::uint8_t s = in_.byte();
    // Usually -1 to 2, so the flag is also tried with values other than 0 and 1.
    const std::int32_t flag = s < 200 ? static_cast<std::int32_t>(s % 4) - 1 : in_.word();
    const std::string what = std::string(input ? "register input " : "register output ") +
                             std::to_string(port) + " wl " + std::to_string(wl) + " fl " +
                             std::to_string(fl) + " flag " + std::to_string(flag);
    if (input) {
      model_.rules().registerInputType(port, wl, fl, flag);
      dspRegisterInputPortFixedPointType(block_, port, wl, fl, flag);
    } else {
      model_.rules().registerOutputType(port, wl, fl, flag);
      dspRegisterOutputPortFixedPointType(block_, port, wl, fl, flag);
    }
    return what;
  }

  // The abort is what makes libFuzzer record the input as a crash, so the message must be printed
  // before it.
  [[noreturn]] void failNow(const std::string& what) {
    std::fprintf(stderr, "type services model mismatch after %s\n", what.c_str());
    std::abort();
  }

  // Stops at the first difference. The counts are compared before the entries they count, so the
  // loops below index only entries that both sides have.
  void compare(const std::string& what) {
    for (std::int32_t p = 0; p < 3; ++p)
      if (host_.input(p).dataTypeId != model_.instance.input(p).dataTypeId)
        failNow(what + ": input " + std::to_string(p) + " id " +
                std::to_string(host_.input(p).dataTypeId) + ", model " +
                std::to_string(model_.instance.input(p).dataTypeId));
    for (std::int32_t p = 0; p < 2; ++p)
      if (host_.output(p).dataTypeId != model_.instance.output(p).dataTypeId)
        failNow(what + ": output " + std::to_string(p) + " id " +
                std::to_string(host_.output(p).dataTypeId) + ", model " +
                std::to_string(model_.instance.output(p).dataTypeId));
    // An injected registration text must arrive as that very pointer.
    const char* error = model_.instance.error;
    // The null test matters: with no error and no injected text, two null pointers would otherwise
    // count as a match. Errors that were not injected are compared by text, since block and model
    // may hold equal messages at different addresses.
    const bool injected = error != nullptr && error == model_.library.faultText;
    if (injected ? block_->errorStatus != error : !sameText(block_->errorStatus, error))
      failNow(what + ": errorStatus \"" + shown(block_->errorStatus) + "\", model \"" +
              shown(error) + "\"");
    // Totals are compared, so a right answer reached with one request too many still fails. Such a
    // request would also shift which one an armed failure hits.
    if (fxpHostPropertiesRequestCount() != model_.library.requests)
      failNow(what + ": " + std::to_string(fxpHostPropertiesRequestCount()) +
              " property requests, model " + std::to_string(model_.library.requests));
    if (fxpHostRegistrationCallCount() != model_.library.registrationCount())
      failNow(what + ": " + std::to_string(fxpHostRegistrationCallCount()) +
              " registration calls, model " + std::to_string(model_.library.registrationCount()));
    // The member index moves on past calls already checked, so each registration is compared once
    // in the session, right after the operation that made it.
    for (; lastRegistrationCall_ < model_.library.registrationCount(); ++lastRegistrationCall_) {
      FxpRegistrationCall call{};
      fxpHostRegistrationCallAt(lastRegistrationCall_, &call);
      if (!model_.library.madeAsModelled(call, lastRegistrationCall_, block_))
        failNow(what + ": registration call " + std::to_string(lastRegistrationCall_) + " (wl " +
                std::to_string(call.wordLength) + ", signed " + std::to_string(call.isSigned) +
                ", exponent " + std::to_string(call.fixedExponent) + ", override handling " +
                std::to_string(call.overrideHandling) + ") differs from the model's");
    }
    if (kivWarningCount() != static_cast<int>(model_.library.warnings.size()))
      failNow(what + ": " + std::to_string(kivWarningCount()) + " warnings, model " +
              std::to_string(model_.library.warnings.size()));
    // Warnings are compared again from the first one each time, so an earlier text that changes
    // later is noticed as well.
    for (int i = 0; i < kivWarningCount(); ++i)
      if (model_.library.warnings[static_cast<std::size_t>(i)] != kivWarningText(i))
        failNow(what + ": warning " + std::to_string(i) + " is \"" + kivWarningText(i) +
                "\", model \"" + model_.library.warnings[static_cast<std::size_t>(i)] + "\"");
    // An empty string means no damage; otherwise the text itself becomes the failure message.
    if (const std::string damage = host_.guardDamage(); !damage.empty()) failNow(damage);
  }

  FuzzInput& in_;
  sim::HostInstance host_;
  Model& model_;
  BlockInstance* block_ = nullptr;
  // Index of the first registration call not yet compared.
  std::int32_t lastRegistrationCall_ = 0;
};

}  // namespace

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kivSetWarningEcho(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The host library's counters and armed failures outlive a single input, while the model below
  // starts afresh, so both must begin from the same clean state.
  fxpHostReset();
  kivClearMessages();
  FuzzInput in(data, size);
  Model predicted;
  model::Instance& instance = predicted.instance;
  // Bits 0 and 1, when set, remove the access and size services, and bits 2 to 4 give mode 1 only
  // when all three are set, so one setup value in eight. For example, 0x1D means no access, size
  // service present, mode 1.
  const std::uint8_t setup = in.byte();
  instance.access = (setup & 1u) == 0;
  instance.sizeService = (setup & 2u) == 0;
  instance.mode = (setup & 0x1Cu) == 0x1Cu ? 1 : 0;
  // The block path: a short one, or one of any length up to 1200 characters,
  // newlines included, to reach both sides of the warning's length limit.
  const std::uint8_t pathKind = in.byte();
  if (pathKind < 128) {
    instance.path = "model/sub\nsystem/brennoquax";
  } else {
    // Lengths run from 0 to 1279: pathKind 255 gives 1270 and the next byte adds up to 9.
    instance.path.assign(static_cast<std::size_t>(pathKind - 128) * 10 + in.byte() % 10, 'p');
    // Newlines land at 0, 97, 194 and so on; an empty path skips the loop.
    for (std::size_t i = 0; i < instance.path.size(); i += 97) instance.path[i] = '\n';
  }
  for (std::int32_t p = 0; p < 5; ++p) {
    // Three bits serve five ports, so ports 0 and 3 share one, as do 1 and 4: setup 0x40
    // disconnects input 1 and output 1 together. The toggle operation can separate them later.
    const bool connected = (setup & (0x20u << (p % 3))) == 0;
    instance.ports[static_cast<std::size_t>(p)].connected = connected;
  }
  // The options are filled from the model's instance rather than from the input again, so host and
  // model describe the same setup.
  sim::InstanceOptions options;
  options.path = instance.path;
  options.mode = instance.mode;
  options.dataTypeSize = instance.sizeService;
  options.dataTypeAccess = instance.access ? fxpHostDataTypeAccess() : nullptr;
  {
    // The inner block destroys the session, and its host instance with it, before the error texts
    // are released; errorStatus may point at one of them until then.
    Session session(in, options, predicted);
    session.run();
  }
  // Free what the run made, the injected error texts included (the instance that held them is
  // gone), so that the leak check sees a balanced run and memory stays flat.
  fxpHostReset();
  fxpHostReleaseErrorTexts();
  kivClearMessages();
  return 0;
}
