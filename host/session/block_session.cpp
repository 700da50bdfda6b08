/*
 * Drives one module block as a host does: it loads or links the module, initializes an instance,
 * offers the host's dimensions and sfix32 types to the ports and then runs the outputs method once
 * per step. The constructor runs prepareHost, initialize, the caller's signals callback and
 * propagate in that order, as each needs what the one before left behind. Errors that the block
 * raises come out as HostError, with the block and method named. The library settings, the list of
 * warnings and the count of live sessions belong to the process, so sessions influence each other
 * through them.
 */
#include "host/session/block_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "gateway/host_api.h"
#include "gateway/host_record_access.h"
#include "gateway/method_flags.h"
#include "host/fixedpoint/fixedpoint_host.h"
#include "host/kiv/kiv_host.h"
#include "host/session/printable.h"
#include "host/sim/file_names.h"
#include "host/sim/instance_builder.h"
#include "host/sim/module_loader.h"
#include "host/vy/vy_host.h"

namespace sim {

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

// The flag is a double because it reaches the module as a double scalar; it is cast back here for
// the lookup. A flag without a name gives "method", so messages never receive a null pointer.
const char* methodName(double flag) {
  const char* name = method_flag::methodName(static_cast<std::int32_t>(flag));
  return name != nullptr ? name : "method";
}

// A value outside the enumerators also falls through to the last return and leaves the override
// off.
std::int32_t fixedPointOverride(OverrideSetting setting) {
  switch (setting) {
    case OverrideSetting::doubles:
      return kFxpOverrideDouble;
    case OverrideSetting::singles:
      return kFxpOverrideSingle;
    case OverrideSetting::off:
      break;
  }
  return kFxpOverrideOff;
}

// The warnings of every session so far, in the order they first came.
struct CollectedWarning {
  std::string text;
  int count;
};
// Built on first use and shared by the sessions without a lock, so threads that create, end or
// print sessions have to take turns.
std::vector<CollectedWarning>& collectedWarnings() {
  static std::vector<CollectedWarning> warnings;
  return warnings;
}

// Sessions alive in this process: the array library's session, which holds
// every live session's arrays, ends with the last of them.
int gLiveSessions = 0;

// Moves the library's warnings into the process list, comparing by text: A, B, A becomes A with
// count 2 and B with count 1, in that order. The search is linear, which suits a short list of
// distinct texts.
void collectWarnings() {
  auto& warnings = collectedWarnings();
  for (int i = 0; i < kivWarningCount(); ++i) {
    const std::string text = kivWarningText(i);
    auto same = std::find_if(warnings.begin(), warnings.end(),
                             [&](const CollectedWarning& w) { return w.text == text; });
    if (same != warnings.end()) {
      ++same->count;
    } else {
      warnings.push_back({text, 1});
    }
  }
  // Without the clear, the next collection would count the same warnings again. It also drops the
  // recorded error text and error count, so an error has to be copied out of the library before
  // this runs.
  kivClearMessages();
}

}  // namespace

// Collects first, so that warnings still in the library, from a live session or a failed
// constructor, are shown too. The list is emptied afterwards: a second call prints only what came
// in between.
void printCollectedWarnings() {
  collectWarnings();
  for (const CollectedWarning& w : collectedWarnings()) {
    std::string line = "Warning: " + printable(w.text, true);
    // A warning raised for three ports prints once, ending in "(3 times)"; one raised once has no
    // suffix.
    if (w.count > 1) line += " (" + std::to_string(w.count) + " times)";
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  collectedWarnings().clear();
}

namespace {

// Only the message uses moduleShown, when it is set; the load itself goes by modulePath.
void loadOrThrow(const SessionOptions& options, LoadedModule& module) {
  std::string error;
  if (!loadModule(options.modulePath, module, error)) {
    const std::string& named =
        options.moduleShown.empty() ? options.modulePath : options.moduleShown;
    throw HostError("cannot load the module " + named + ": " + error);
  }
}

}  // namespace

// Holds everything a session must release. BlockSession creates it before any step that can throw,
// so its destructor also cleans up after a constructor that failed halfway.
struct BlockSession::State {
  State() { ++gLiveSessions; }
  // Also when the constructor failed: the module is closed and, with the
  // last session, the arrays are freed, so that a host that goes on running
  // (a simulator) keeps nothing of a refused block.
  ~State() {
    // The instance holds pointers to the module's methods, such as outputsMethod, so it has to go
    // while the module is still loaded.
    host.reset();
    sim::unloadModule(module);
    // The session's arrays, the module's vyCalloc blocks among them.
    if (--gLiveSessions == 0) vyFreeAll();
  }
  // A copy would not pass through State(), yet its destructor would count down and unload the
  // module a second time.
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  SessionOptions options;
  std::string blockPath;  // in the host's model, as the messages name the block
  LoadedModule module;
  std::optional<HostInstance> host;
  DeclaredPorts declared;
  PortSignals signals;
  // Made once by the constructor and reused for each step. The session does not free it itself: it
  // goes with the other arrays in vyFreeAll, when the last live session ends.
  const vyArray* outputsFlag = nullptr;
  // The buffers that host gave the ports, by port index. stepOn redirects the port records but
  // leaves these pointers alone.
  std::vector<std::int32_t*> inputs;
  std::vector<std::int32_t*> outputs;

  // Gives, for example, "block 'host/module', name (port 0)"; a negative port stands for a call
  // that concerns no single port and is left out.
  std::string where(double flag, std::int32_t port) const {
    std::string s = "block '" + blockPath + "', " + methodName(flag);
    if (port >= 0) s += " (port " + std::to_string(port) + ")";
    return s;
  }

  // One method call; an error that ends it or that the block leaves in
  // errorStatus becomes a HostError, shown as the host shows a block's error.
  void call(double flag, const MethodArgs& args, std::int32_t port,
            const vyArray* flagArray = nullptr) {
    BlockInstance* block = host->block();
    // Cleared before each call, so that a message left by an earlier one is not reported against
    // this method.
    block->errorStatus = nullptr;
    // With a flagArray, that array is what the module receives, and flag serves only the trace and
    // the error text. The two must therefore name the same method.
    const CallOutcome outcome = flagArray != nullptr ? methodCall(module, block, flagArray, args)
                                                     : methodCall(module, block, flag, args);
    // Traced before the checks below can throw, so a failing call shows up in the trace as well.
    if (options.trace)
      std::fprintf(stderr, "%s: kivFunction flag %g %s callArg %d intArg %d -> %s\n",
                   options.hostName.c_str(), flag, methodName(flag), args.callArg, args.intArg,
                   !outcome.completed              ? "ended by an error"
                   : block->errorStatus != nullptr ? "error"
                                                   : "ok");
    // A call that was cut short is reported with the text that ended it, even if the block had
    // also set errorStatus.
    if (!outcome.completed) throw HostError("Error in " + where(flag, port) + ": " + outcome.error);
    if (block->errorStatus != nullptr)
      throw HostError("Error in " + where(flag, port) + ": " + block->errorStatus);
  }

  // The host's own type for a signal feeding the block: sfix32 with
  // fraction length fl, from the fixed-point library's registry.
  std::int32_t registerSignalType(int fl) {
    // The test is on the id and not on the error text, as a registration can go through and still
    // deliver a negative id. An id of -10 with a null error is refused here, and the message then
    // has no library text to add.
    const FxpHostRegistration type = fxpHostRegisterSignalType(host->block(), fl);
    if (type.id < 0)
      throw HostError("the host cannot register sfix32 with fraction length " + std::to_string(fl) +
                      (type.error != nullptr ? std::string(": ") + type.error : ""));
    if (options.trace)
      std::fprintf(stderr, "%s: the host's signals are sfix32, fraction length %d: id %d\n",
                   options.hostName.c_str(), fl, type.id);
    return type.id;
  }

  // Takes a copy before propagation changes the records, so declared keeps what the block itself
  // asked for, including -1 for a width or type it left open.
  void readDeclaredPorts() {
    BlockInstance* block = host->block();
    declared.inputs.clear();
    declared.outputs.clear();
    for (std::int32_t p = 0; p < numInputPorts(block); ++p)
      declared.inputs.push_back({block->inputPorts[p].width, block->inputPorts[p].dataTypeId});
    for (std::int32_t p = 0; p < numOutputPorts(block); ++p)
      declared.outputs.push_back({block->outputPorts[p].width, block->outputPorts[p].dataTypeId});
  }

  void initialize(const BlockSession::DeclaredPortsCheck& check) {
    const std::string& path = options.modulePath;
    // An entry linked into the host needs no loading; the module record is filled with a null
    // library handle.
    if (options.linkedEntry != nullptr) {
      module = {nullptr, options.linkedEntry, path, options.linkedName};
    } else {
      loadOrThrow(options, module);
    }
    if (options.trace)
      std::fprintf(stderr, "%s: loaded %s, module name %s, version %s\n", options.hostName.c_str(),
                   path.c_str(), module.moduleName.c_str(),
                   shownVersion(sim::moduleVersion(module)).c_str());

    // The module name is known only once the module is loaded, so the path cannot be built
    // earlier.
    blockPath = options.hostName + "/" + module.moduleName;
    InstanceOptions io;
    io.moduleName = module.moduleName;
    io.path = blockPath;
    io.dataTypeAccess = fxpHostDataTypeAccess();
    io.printTrace = options.trace;
    host.emplace(io);
    BlockInstance* block = host->block();

    const InitOutcome init = initializeInstance(module, block);
    if (options.trace)
      std::fprintf(stderr, "%s: kivFunction initialization call with handshake -> %s\n",
                   options.hostName.c_str(),
                   !init.call.completed            ? "ended by an error"
                   : block->errorStatus != nullptr ? "error"
                                                   : "ok");
    if (!init.call.completed)
      throw HostError("Error in the initialization of " + path + ": " + init.call.error);
    if (block->errorStatus != nullptr)
      throw HostError("Error in block '" + blockPath + "', mdlDeclareSizes: " + block->errorStatus);
    // Read only after both error checks: a block that failed in its initialization may have left
    // its ports half declared.
    readDeclaredPorts();
    // The caller's check sees the ports before the tests below, so an exception it throws takes
    // precedence over a missing outputs method or a wrong parameter count.
    if (check) check(path, module.moduleName, declared);
    if (block->outputsMethod == nullptr)
      throw HostError(path + " declares no outputs method; a host has nothing to run");
    // The parameter check call comes after this test, so the block is not asked to check dialog
    // parameters that were never passed.
    if (block->numParamsPassed != sizesWord(block, SizesWord::numParamsExpected))
      throw HostError(path + " expects " +
                      std::to_string(sizesWord(block, SizesWord::numParamsExpected)) +
                      " dialog parameters; " + options.hostName + " passes none");
    call(kFlagCheckParameters, {}, -1);
  }

  // What the host's propagation does with the block: frames, dimensions,
  // sample time, then data types, proposing on every port still open.
  void propagate() {
    BlockInstance* block = host->block();
    // The loops below index the block's port records by the number of signals, so the counts must
    // agree before any record is touched.
    if (signals.inputs.size() != declared.inputs.size() ||
        signals.outputs.size() != declared.outputs.size())
      throw HostError("the host has signals for " + std::to_string(signals.inputs.size()) +
                      " inputs and " + std::to_string(signals.outputs.size()) +
                      " outputs; block '" + blockPath + "' declares " +
                      std::to_string(declared.inputs.size()) + " and " +
                      std::to_string(declared.outputs.size()));
    const auto inputCount = static_cast<std::int32_t>(signals.inputs.size());
    const auto outputCount = static_cast<std::int32_t>(signals.outputs.size());
    // With a frame data method, only the inputs get a proposal and the block settles its outputs
    // itself; checkSettled verifies the result. Without one, both sides are set directly.
    if (host->extMethods()->inputPortFrameDataMethod != nullptr) {
      for (std::int32_t p = 0; p < inputCount; ++p)
        call(kFlagInputFrameData, {.callArg = p, .intArg = 0}, p);
    } else {
      // A block without a frame data method leaves the frames to the host:
      // none, as its signals have.
      for (std::int32_t p = 0; p < inputCount; ++p)
        setFrameSetting(block->inputPorts[p], kFrameNone);
      for (std::int32_t p = 0; p < outputCount; ++p)
        setFrameSetting(block->outputPorts[p], kFrameNone);
    }
    // Each input gets the proposal, even one with a fixed width, so the block can accept or refuse
    // the host's width. A width of 3 goes out as {3, 1, dims} with dims[0] = 3. The array lives
    // only for this loop pass, so the block must not keep the pointer.
    for (std::int32_t p = 0; p < inputCount; ++p) {
      std::int32_t dims[1] = {signals.inputs[p].width};
      const DimsInfo proposed{dims[0], 1, dims};
      call(kFlagInputDims, {.callArg = p, .dimsArg = &proposed}, p);
    }
    for (std::int32_t p = 0; p < outputCount; ++p) {
      std::int32_t dims[1] = {signals.outputs[p].width};
      const DimsInfo proposed{dims[0], 1, dims};
      // An output whose width is already set, by the declaration or during an input's call, gets
      // no proposal; a width that differs from the signal's is caught by checkSettled.
      if (block->outputPorts[p].width == -1)
        call(kFlagOutputDims, {.callArg = p, .dimsArg = &proposed}, p);
    }
    call(kFlagSampleTimes, {}, -1);

    // One registration per fraction length, in the order the ports first
    // carry it.
    std::vector<std::pair<int, std::int32_t>> types;
    // Looks the fraction length up before registering it: signals with 15, 15 and 12 lead to two
    // registrations, 15 first. Later calls find the stored id, so asking again costs no further
    // registration.
    auto typeOf = [&](int fl) {
      for (const auto& [known, id] : types)
        if (known == fl) return id;
      types.emplace_back(fl, registerSignalType(fl));
      return types.back().second;
    };
    // The host's types are registered ahead of the data type calls, in which the block may
    // register types of its own.
    for (const PortSignal& s : signals.inputs) typeOf(s.fractionLength);
    for (const PortSignal& s : signals.outputs) typeOf(s.fractionLength);
    for (std::int32_t p = 0; p < inputCount; ++p) {
      // Tested afresh for each port, because the call for one port may settle others; those are
      // then skipped.
      if (block->inputPorts[p].dataTypeId == -1)
        call(kFlagInputDataType, {.callArg = p, .intArg = typeOf(signals.inputs[p].fractionLength)},
             p);
    }
    for (std::int32_t p = 0; p < outputCount; ++p) {
      if (block->outputPorts[p].dataTypeId == -1)
        call(kFlagOutputDataType,
             {.callArg = p, .intArg = typeOf(signals.outputs[p].fractionLength)}, p);
    }
    // Checked only after the last proposal, as a call for a later port can still change an earlier
    // one. A port left at -1 fails here too, since the host's own ids are never negative.
    for (std::int32_t p = 0; p < inputCount; ++p)
      checkSettled(block->inputPorts[p], "input", p, signals.inputs[p], typeOf);
    for (std::int32_t p = 0; p < outputCount; ++p)
      checkSettled(block->outputPorts[p], "output", p, signals.outputs[p], typeOf);
  }

  // Every port must carry the host's type, its width and no frames, as the
  // host's signals on both sides of the block do.
  template <typename Port, typename TypeOf>
  void checkSettled(const Port& port, const char* direction, std::int32_t p,
                    const PortSignal& signal, TypeOf& typeOf) {
    // Throws, so only the first deviation is reported, in the order type, width, frames. For
    // example: "settled output port 1 with width 4; the host's signals have 8".
    auto mismatch = [&](const char* what, const std::string& found, const std::string& want) {
      throw HostError("block '" + blockPath + "' settled " + direction + " port " +
                      std::to_string(p) + " with " + what + " " + found +
                      "; the host's signals have " + want);
    };
    const std::int32_t typeId = typeOf(signal.fractionLength);
    if (port.dataTypeId != typeId) {
      mismatch("data type", "id " + std::to_string(port.dataTypeId),
               "sfix32 with fraction length " + std::to_string(signal.fractionLength) + " (id " +
                   std::to_string(typeId) + ")");
    }
    if (port.width != signal.width) {
      mismatch("width", std::to_string(port.width), std::to_string(signal.width));
    }
    if (frameSetting(port) != kFrameNone) {
      mismatch("frame setting", std::to_string(frameSetting(port)), "no frames");
    }
  }
};

// Gives each declared port the same signal. The counts come from the declaration, so the result
// passes the count check in propagate.
PortSignals PortSignals::alike(const DeclaredPorts& ports, PortSignal signal) {
  return {std::vector<PortSignal>(ports.inputs.size(), signal),
          std::vector<PortSignal>(ports.outputs.size(), signal)};
}

namespace {

// Runs before the module is loaded, so that its initialization already sees these settings. They
// hold for the whole process: the latest session's tracing and type override also apply to older
// sessions that are still alive.
void prepareHost(const SessionOptions& options) {
  // Earlier sessions' warnings are kept; this one's start here.
  collectWarnings();
  // Warnings are collected and shown by printCollectedWarnings, so that one
  // raised for every port is shown once.
  kivSetWarningEcho(0);
  kivSetTracing(options.trace ? 1 : 0);
  vySetTracing(options.trace ? 1 : 0);
  fxpHostSetTrace(options.trace ? 1 : 0);
  fxpHostSetDataTypeOverride(fixedPointOverride(options.dataTypeOverride));
}

}  // namespace

// Goes as far as the parameter check, without a port check or propagation, and releases the module
// on return or throw. Its warnings stay in the library until the next collection.
void checkModuleInitializes(const SessionOptions& options) {
  prepareHost(options);
  BlockSession::State s;
  s.options = options;
  s.initialize({});
}

// If anything here throws, State is released but ~BlockSession does not run; the warnings then
// wait in the library for the next prepareHost or printCollectedWarnings.
BlockSession::BlockSession(const SessionOptions& options,
                           const std::function<PortSignals(const DeclaredPorts&)>& signals,
                           const DeclaredPortsCheck& check, Warnings warnings)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.options = options;
  prepareHost(options);
  s.initialize(check);
  s.signals = signals(s.declared);
  s.propagate();
  // Drops what initialization and propagation raised, for a caller whose earlier session already
  // gave the same warnings. Warnings from later steps are still collected.
  if (warnings == Warnings::sameAsEarlier) kivClearMessages();
  // Buffers are given out only now, because propagate has confirmed that each port settled on the
  // width used here.
  for (std::int32_t p = 0; p < inputCount(); ++p)
    s.inputs.push_back(s.host->giveInputSignal(p, s.signals.inputs[p].width));
  for (std::int32_t p = 0; p < outputCount(); ++p)
    s.outputs.push_back(s.host->giveOutputSignal(p, s.signals.outputs[p].width));
  s.outputsFlag = vyCreateDoubleScalar(kFlagOutputs);
}

// Runs while state_ still exists, so the session's warnings join the list before the module is
// unloaded.
BlockSession::~BlockSession() {
  collectWarnings();
}

const std::string& BlockSession::modulePath() const noexcept {
  return state_->module.path;
}
const std::string& BlockSession::moduleName() const noexcept {
  return state_->module.moduleName;
}
std::string BlockSession::moduleVersion() const {
  return sim::moduleVersion(state_->module);
}
const DeclaredPorts& BlockSession::declaredPorts() const noexcept {
  return state_->declared;
}
const PortSignals& BlockSession::signals() const noexcept {
  return state_->signals;
}
// Counts the host's signals; propagate has matched them with the declared ports, so after
// construction this is also the block's number of inputs.
int BlockSession::inputCount() const noexcept {
  return static_cast<int>(state_->signals.inputs.size());
}
int BlockSession::outputCount() const noexcept {
  return static_cast<int>(state_->signals.outputs.size());
}
// Borrowed from the session: the pointer ends with it.
BlockInstance* BlockSession::instance() noexcept {
  return state_->host->block();
}

std::string modulePathForLoader(const std::string& name) {
#if defined(_WIN32)
  // LoadLibrary looks a relative path up along its search path, the
  // executable's folder first: only an absolute path names one file.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(pathFromUtf8(name), ec);
  // If the absolute path cannot be formed, the name goes to the loader unchanged, and the load
  // reports the failure.
  return ec ? name : utf8FromPath(absolute);
#else
  // dlopen searches the library path for a name without a slash. So "module.so" becomes
  // "./module.so", while "lib/module.so" stays as it is.
  if (name.find('/') != std::string::npos) return name;
  return "./" + name;
#endif
}

std::string shownVersion(const std::string& marker) {
  return marker.empty() ? "unknown (the module carries no version marker)" : marker;
}

// These are the session's own buffers, to be filled before stepInPlace. After a stepOn the block
// no longer reads them, as its records point to the caller's memory.
std::span<std::int32_t* const> BlockSession::inputSignals() noexcept {
  return state_->inputs;
}
std::span<const std::int32_t* const> BlockSession::outputSignals() const noexcept {
  return {state_->outputs.data(), state_->outputs.size()};
}

// Runs the outputs method on whatever buffers the port records point to at that moment, and throws
// HostError if the block reports an error.
void BlockSession::stepInPlace() {
  state_->call(kFlagOutputs, {}, -1, state_->outputsFlag);
}

void BlockSession::stepOn(std::span<const std::int32_t* const> inputs,
                          std::span<std::int32_t* const> outputs) {
  // The new pointers stay in the records after the call, so the caller's buffers must outlive any
  // later stepInPlace. Each needs at least its port's width in elements, and a span must not be
  // longer than the port count. Ports beyond a shorter span keep the buffer they had.
  State& s = *state_;
  // The block only reads its inputs; the records hold plain pointers.
  for (std::size_t p = 0; p < inputs.size(); ++p)
    s.host->input(static_cast<std::int32_t>(p)).signal = const_cast<std::int32_t*>(inputs[p]);
  for (std::size_t p = 0; p < outputs.size(); ++p)
    s.host->output(static_cast<std::int32_t>(p)).signal = outputs[p];
  stepInPlace();
}

// No step calls this, so the caller chooses when to look; damage found here may come from any step
// before it.
void BlockSession::checkGuards() const {
  const std::string damage = state_->host->guardDamage();
  if (!damage.empty())
    throw HostError("block '" + state_->blockPath + "' wrote outside its signal buffers:\n" +
                    damage);
}

}  // namespace sim
