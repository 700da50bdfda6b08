/*
 * Loads one block module, settles its ports through method calls and then runs its output method
 * once per time step. The BlockSession constructor fills a State, whose initialize and propagate
 * must run in that order before signal buffers are handed out and stepping can begin. Method calls
 * go through State::call, which turns a block's error into a HostError. Sessions share a
 * process-wide list of warnings and a count of live sessions; the count decides when the array
 * library's memory is freed, the list empties when it is printed.
 */
#include "host/simhost/block_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "block/ports.h"
#include "gateway/host_api.h"
#include "gateway/host_record_access.h"
#include "gateway/method_flags.h"
#include "host/fixedpoint/fixedpoint_host.h"
#include "host/kiv/kiv_host.h"
#include "host/sim/instance_builder.h"
#include "host/sim/module_loader.h"
#include "host/simhost/messages.h"
#include "host/vy/vy_host.h"

namespace simhost {

namespace {

// The method calls the host makes, by MethodFlag.
constexpr double kFlagSampleTimes = method_flag::kDeclareSampleTimes;
constexpr double kFlagOutputs = method_flag::kComputeOutputs;
constexpr double kFlagCheckParameters = method_flag::kCheckParameters;
constexpr double kFlagInputDataType = method_flag::kSetInputPortDataType;
constexpr double kFlagOutputDataType = method_flag::kSetOutputPortDataType;
constexpr double kFlagInputDims = method_flag::kSetInputPortDimensionInfo;
constexpr double kFlagOutputDims = method_flag::kSetOutputPortDimensionInfo;
constexpr double kFlagInputFrameData = method_flag::kSetInputPortFrameData;

// The lookup takes an integer, so the flag is narrowed first; a flag without a name still gives
// usable text for messages.
const char* methodName(double flag) {
  const char* name = method_flag::methodName(static_cast<std::int32_t>(flag));
  return name != nullptr ? name : "method";
}

std::int32_t fixedPointOverride(OverrideSetting setting) {
  switch (setting) {
    case OverrideSetting::doubles:
      return kFxpOverrideDouble;
    case OverrideSetting::singles:
      return kFxpOverrideSingle;
    // Leaves the switch for the return below, which also covers a value outside the enumerators.
    case OverrideSetting::off:
      break;
  }
  return kFxpOverrideOff;
}

// The warnings of every session so far, in the order they first came.
struct CollectedWarning {
  std::string text;
  // Starts at 1 and grows with each repeat of exactly the same text, across sessions.
  int count;
};
// The list is built on first use and returned by reference, so callers change the one shared copy.
std::vector<CollectedWarning>& collectedWarnings() {
  static std::vector<CollectedWarning> warnings;
  return warnings;
}

// Sessions alive in this process: the array library's session, which holds
// every live session's arrays, ends with the last of them.
int gLiveSessions = 0;

// Moves the library's pending warnings into the shared list. Pending texts A, B, A become A with
// count 2 and B with count 1.
void collectWarnings() {
  auto& warnings = collectedWarnings();
  for (int i = 0; i < kivWarningCount(); ++i) {
    const std::string text = kivWarningText(i);
    // A linear search keeps the list in order of first arrival, which a sorted container would
    // lose.
    auto same = std::find_if(warnings.begin(), warnings.end(),
                             [&](const CollectedWarning& w) { return w.text == text; });
    if (same != warnings.end()) {
      ++same->count;
    } else {
      warnings.push_back({text, 1});
    }
  }
  // Without this the next call would count the same warnings again.
  kivClearMessages();
}

}  // namespace

// Collects first, so warnings raised since the last collection are printed too, even when a
// session's constructor threw and its destructor never ran.
void printCollectedWarnings() {
  collectWarnings();
  for (const CollectedWarning& w : collectedWarnings()) {
    std::string line = "Warning: " + printable(w.text, true);
    if (w.count > 1) line += " (" + std::to_string(w.count) + " times)";
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  // Makes a repeated call harmless: CommandLine::run prints before an error message and again at
  // its end, and the second call shows only what is new.
  collectedWarnings().clear();
}

// What a session owns, kept apart from BlockSession so that a constructor that throws midway still
// has it destroyed through state_. The method call needs host to be filled, which initialize does
// once the module is loaded.
struct BlockSession::State {
  State() { ++gLiveSessions; }
  // Also when the constructor failed: the module is closed and, with the
  // last session, the arrays are freed, so that a host that goes on running
  // (a simulator) keeps nothing of a refused block.
  ~State() {
    // The instance goes while the module it was initialized with is still loaded; the arrays go
    // last.
    host.reset();
    sim::unloadModule(module);
    // The session's arrays, the module's vyCalloc blocks among them.
    if (--gLiveSessions == 0) vyFreeAll();
  }
  // An implicit copy would skip the increment in State() yet still run the destructor, so the
  // count would reach zero while another session still needed its arrays.
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  SessionOptions options;
  int fl = 0;
  int width = 0;
  sim::LoadedModule module;
  // Empty until initialize has loaded the module, because the instance is built with the module's
  // name.
  std::optional<sim::HostInstance> host;
  std::int32_t typeId = -1;  // the host's sfix32 type with fraction length fl
  // The flag array for the outputs call, made once by the constructor and reused by each step. It
  // is not released by itself but goes with vyFreeAll.
  const vyArray* outputsFlag = nullptr;
  // Null until the constructor has settled the ports. The buffers come from host, so these
  // pointers are valid only as long as it lives.
  std::int32_t* inputs[kNumInputPorts] = {};
  std::int32_t* outputs[kNumOutputPorts] = {};

  // Names the place of an error for messages. A port of -1 means the call concerns no single port,
  // and the port part is left out.
  std::string where(double flag, std::int32_t port) const {
    std::string s = "block '" + options.blockPath + "', " + methodName(flag);
    if (port >= 0) s += " (port " + std::to_string(port) + ")";
    return s;
  }

  // One method call; an error that ends it or that the block leaves in
  // errorStatus becomes a HostError, shown as the host shows a block's error.
  void call(double flag, const sim::MethodArgs& args, std::int32_t port,
            const vyArray* flagArray = nullptr) {
    BlockInstance* block = host->block();
    // Cleared before each call, so that an error left by an earlier one is not blamed on this
    // method.
    block->errorStatus = nullptr;
    // A prebuilt flagArray replaces the number in the call itself, but flag still names the method
    // in traces and errors, so the two must hold the same value.
    const sim::CallOutcome outcome = flagArray != nullptr
                                         ? sim::methodCall(module, block, flagArray, args)
                                         : sim::methodCall(module, block, flag, args);
    // Traced before the checks below throw, so a failed call shows up in the trace as well.
    if (options.trace)
      std::fprintf(stderr, "simhost: kivFunction flag %g %s callArg %d intArg %d -> %s\n", flag,
                   methodName(flag), args.callArg, args.intArg,
                   !outcome.completed              ? "ended by an error"
                   : block->errorStatus != nullptr ? "error"
                                                   : "ok");
    // Tested before errorStatus: a call that was cut short carries its own text in the outcome.
    if (!outcome.completed) throw HostError("Error in " + where(flag, port) + ": " + outcome.error);
    if (block->errorStatus != nullptr)
      throw HostError("Error in " + where(flag, port) + ": " + block->errorStatus);
  }

  // The host's own type for the signals feeding the block: sfix32 with
  // fraction length fl, from the fixed-point library's registry.
  std::int32_t registerSignalType() {
    const FxpHostRegistration type = fxpHostRegisterSignalType(host->block(), fl);
    // A negative id signals failure; the library's reason is appended only when it gave one.
    if (type.id < 0)
      throw HostError("the host cannot register sfix32 with fraction length " + std::to_string(fl) +
                      (type.error != nullptr ? std::string(": ") + type.error : ""));
    return type.id;
  }

  // Loads the module, builds the instance and runs the initialization call, then refuses a block
  // whose shape the session cannot drive. Each failure throws, leaving the cleanup to ~State.
  void initialize() {
    std::string error;
    const std::string path = sessionModulePath(options);
    if (!sim::loadModule(path, module, error)) {
      // The message shows the name the user gave, or the resolved path when none was given.
      const std::string& named = options.modulePath.empty() ? path : options.modulePath;
      throw HostError("cannot load the module " + named + ": " + error);
    }
    if (options.trace)
      std::fprintf(stderr, "simhost: loaded %s, module name %s, version %s\n", path.c_str(),
                   module.moduleName.c_str(), shownVersion(sim::moduleVersion(module)).c_str());

    sim::InstanceOptions io;
    io.moduleName = module.moduleName;
    io.path = options.blockPath;
    io.dataTypeAccess = fxpHostDataTypeAccess();
    io.printTrace = options.trace;
    host.emplace(io);
    BlockInstance* block = host->block();

    const sim::InitOutcome init = sim::initializeInstance(module, block);
    if (options.trace)
      std::fprintf(stderr, "simhost: kivFunction initialization call with handshake -> %s\n",
                   !init.call.completed            ? "ended by an error"
                   : block->errorStatus != nullptr ? "error"
                                                   : "ok");
    if (!init.call.completed)
      throw HostError("Error in the initialization of " + path + ": " + init.call.error);
    if (block->errorStatus != nullptr)
      throw HostError("Error in block '" + options.blockPath +
                      "', mdlDeclareSizes: " + block->errorStatus);
    // The inputs and outputs arrays have fixed sizes and the steps index them by port, so other
    // port counts must be refused here, before any port is touched.
    if (numInputPorts(block) != kNumInputPorts || numOutputPorts(block) != kNumOutputPorts ||
        block->outputsMethod == nullptr)
      throw HostError(path + " declares " + std::to_string(numInputPorts(block)) + " inputs and " +
                      std::to_string(numOutputPorts(block)) +
                      " outputs; simhost drives the inverse Park block, 3 inputs and 2 outputs");
    if (block->numParamsPassed != sizesWord(block, SizesWord::numParamsExpected))
      throw HostError(path + " expects " +
                      std::to_string(sizesWord(block, SizesWord::numParamsExpected)) +
                      " dialog parameters; simhost passes none");
    // Comes after the shape and parameter count checks, so the block's own parameter check runs
    // only on a block that passed them.
    call(kFlagCheckParameters, {}, -1);
  }

  // What the host's propagation does with the block: frames, dimensions,
  // sample time, then data types, proposing on every port still open.
  void propagate() {
    BlockInstance* block = host->block();
    for (std::int32_t p = 0; p < kNumInputPorts; ++p) {
      call(kFlagInputFrameData, {.callArg = p, .intArg = 0}, p);
    }
    // The proposal is one dimension of width elements; width 4 gives a total of 4 and dims {4}.
    // The record points at this local array, which therefore has to outlive the calls below.
    std::int32_t dims[1] = {width};
    const DimsInfo proposed{width, 1, dims};
    for (std::int32_t p = 0; p < kNumInputPorts; ++p)
      call(kFlagInputDims, {.callArg = p, .dimsArg = &proposed}, p);
    for (std::int32_t p = 0; p < kNumOutputPorts; ++p) {
      // A width of -1 marks a port still open. The block may have set its outputs while handling
      // the input proposals, and those are left alone.
      if (block->outputPorts[p].width == -1)
        call(kFlagOutputDims, {.callArg = p, .dimsArg = &proposed}, p);
    }
    call(kFlagSampleTimes, {}, -1);

    // Has to precede the data type proposals, which pass this id, and checkSettled, which compares
    // against it.
    typeId = registerSignalType();
    if (options.trace)
      std::fprintf(stderr, "simhost: the host's signals are sfix32, fraction length %d: id %d\n",
                   fl, typeId);
    for (std::int32_t p = 0; p < kNumInputPorts; ++p) {
      // Read afresh for each port, because the block may settle further ports while answering the
      // call for an earlier one.
      if (block->inputPorts[p].dataTypeId == -1)
        call(kFlagInputDataType, {.callArg = p, .intArg = typeId}, p);
    }
    for (std::int32_t p = 0; p < kNumOutputPorts; ++p) {
      if (block->outputPorts[p].dataTypeId == -1)
        call(kFlagOutputDataType, {.callArg = p, .intArg = typeId}, p);
    }
    checkSettled();
  }

  // Every port must carry the host's type, the width and no frames, as the
  // host's signals on both sides of the block do.
  void checkSettled() {
    BlockInstance* block = host->block();
    const std::string wantType = "sfix32 with fraction length " + std::to_string(fl) + " (id " +
                                 std::to_string(typeId) + ")";
    // Generic over the port record, so one check serves both inputs and outputs.
    auto check = [&](const auto& port, const char* direction, std::int32_t p) {
      // Throws, so the first mismatch found ends the whole check and is the only one reported.
      auto mismatch = [&](const char* what, const std::string& found, const std::string& want) {
        throw HostError("block '" + options.blockPath + "' settled " + direction + " port " +
                        std::to_string(p) + " with " + what + " " + found +
                        "; the host's signals have " + want);
      };
      if (port.dataTypeId != typeId) {
        mismatch("data type", "id " + std::to_string(port.dataTypeId), wantType);
      }
      if (port.width != width) {
        mismatch("width", std::to_string(port.width), std::to_string(width));
      }
      if (frameSetting(port) != kFrameNone) {
        mismatch("frame setting", std::to_string(frameSetting(port)), "no frames");
      }
    };
    for (std::int32_t p = 0; p < kNumInputPorts; ++p) check(block->inputPorts[p], "input", p);
    for (std::int32_t p = 0; p < kNumOutputPorts; ++p) check(block->outputPorts[p], "output", p);
  }
};

BlockSession::BlockSession(const SessionOptions& options, int fl, int width, Warnings warnings)
    : state_(std::make_unique<State>()) {
  // Options, fraction length and width are stored first, because initialize, propagate and the
  // error texts read them from the state.
  State& s = *state_;
  s.options = options;
  s.fl = fl;
  s.width = width;
  // Earlier sessions' warnings are kept; this one's start here.
  collectWarnings();
  // Warnings are collected and shown by printCollectedWarnings, so that one
  // raised for every port is shown once.
  kivSetWarningEcho(0);
  // The tracing and override settings are in place before initialize, so they already hold for the
  // block's first call.
  kivSetTracing(options.trace ? 1 : 0);
  vySetTracing(options.trace ? 1 : 0);
  fxpHostSetTrace(options.trace ? 1 : 0);
  fxpHostSetDataTypeOverride(fixedPointOverride(options.dataTypeOverride));
  s.initialize();
  s.propagate();
  // Drops only what loading and settling raised; warnings from later steps are still collected.
  if (warnings == Warnings::sameAsEarlier) kivClearMessages();
  // Buffers are handed out only after propagate has confirmed the width and type they are sized
  // for.
  for (std::int32_t p = 0; p < kNumInputPorts; ++p) s.inputs[p] = s.host->giveInputSignal(p, width);
  for (std::int32_t p = 0; p < kNumOutputPorts; ++p)
    s.outputs[p] = s.host->giveOutputSignal(p, width);
  s.outputsFlag = vyCreateDoubleScalar(kFlagOutputs);
}

BlockSession::~BlockSession() {
  // Runs before state_ is destroyed, so the warnings are saved ahead of the module's unloading.
  collectWarnings();
}

int BlockSession::fractionLength() const noexcept {
  return state_->fl;
}
int BlockSession::width() const noexcept {
  return state_->width;
}
const std::string& BlockSession::modulePath() const noexcept {
  return state_->module.path;
}
std::string BlockSession::moduleVersion() const {
  return sim::moduleVersion(state_->module);
}

std::string shownVersion(const std::string& marker) {
  return marker.empty() ? "unknown (the module carries no version marker)" : marker;
}

void BlockSession::step(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                        std::int32_t* alpha, std::int32_t* beta) {
  State& s = *state_;
  // The width is widened before multiplying; width 4 gives 16 bytes per signal.
  const std::size_t bytes = std::size_t(s.width) * sizeof(std::int32_t);
  std::memcpy(s.inputs[kInputD], d, bytes);
  std::memcpy(s.inputs[kInputQ], q, bytes);
  std::memcpy(s.inputs[kInputTheta], theta, bytes);
  stepInPlace();
  // Reached only when the call succeeded; after an error the caller's alpha and beta keep their
  // old contents.
  std::memcpy(alpha, s.outputs[kOutputAlpha], bytes);
  std::memcpy(beta, s.outputs[kOutputBeta], bytes);
}

std::int32_t* BlockSession::inputSignal(int port) noexcept {
  // The port is not range checked; the caller must keep to 0..2.
  return state_->inputs[port];
}
const std::int32_t* BlockSession::outputSignal(int port) const noexcept {
  return state_->outputs[port];
}

void BlockSession::stepInPlace() {
  // Passes the prebuilt array, so no flag array is created per step; kFlagOutputs serves the
  // messages.
  state_->call(kFlagOutputs, {}, -1, state_->outputsFlag);
}

void BlockSession::stepOn(const std::int32_t* const inputs[], std::int32_t* const outputs[]) {
  // Only the pointers in the port records change; no samples are copied, so the caller's buffers
  // must stay valid while the block may use them.
  State& s = *state_;
  // The block only reads its inputs; the records hold plain pointers.
  for (std::int32_t p = 0; p < kNumInputPorts; ++p)
    s.host->input(p).signal = const_cast<std::int32_t*>(inputs[p]);
  for (std::int32_t p = 0; p < kNumOutputPorts; ++p) s.host->output(p).signal = outputs[p];
  stepInPlace();
}

void BlockSession::run(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                       std::int32_t* alpha, std::int32_t* beta, std::size_t count) {
  const std::size_t w = std::size_t(state_->width);
  // Each pass takes one full step: count 8 with width 4 runs at offsets 0 and 4. Elements short of
  // a full width at the end would not be run.
  for (std::size_t i = 0; i + w <= count; i += w)
    step(d + i, q + i, theta + i, alpha + i, beta + i);
  // Checked once after the loop, so damage is reported for the run as a whole, not for the step
  // that caused it.
  checkGuards();
}

void BlockSession::checkGuards() const {
  // An empty text means the guards are intact; otherwise it describes the damage and is passed on
  // in the error.
  const std::string damage = state_->host->guardDamage();
  if (!damage.empty())
    throw HostError("block '" + state_->options.blockPath +
                    "' wrote outside its signal buffers:\n" + damage);
}

}  // namespace simhost
