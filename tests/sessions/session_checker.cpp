// A validator of the loaded module: thousands of seeded random host sessions,
// each an initialization on a strict stand-in host instance with random
// services, refusals, paths and names, then method calls in random order,
// through the entry point or the slots, with random proposals, faults
// injected into the fixed-point library, and outputs at random widths.
//
// After every call: no sanitizer report or crash; errorStatus null, one of the
// module's texts or an injected host library text; the instance, its host
// context and extension table unchanged but for errorStatus, port records
// changed only in the fields the call may change, guard words around every
// signal and sample-time array intact; every warning the exact override text;
// the output step without a single allocation and, where the types are
// settled, equal to the 64-bit reference.
//
//   session_checker --module PATH [--sessions N] [--seed S]   many sessions
//   session_checker --module PATH --replay SEED                one, with its call log
// A failing session prints its seed and the replay command.
#include <unistd.h>
#include <algorithm>
#include <bit>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/known_messages.h"
#include "gateway/host_record_access.h"
#include "host/fixedpoint/fixedpoint_host.h"
#include "host/kiv/kiv_host.h"
#include "host/sim/instance_builder.h"
#include "host/sim/module_loader.h"
#include "host/vy/vy_host.h"
#include "tests/sessions/allocation_counter.h"
#include "tests/support/reference64.h"

namespace {

// ---- seeds and random numbers ------------------------------------------------

std::uint64_t splitmix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15u;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() { return state_ = splitmix(state_); }
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
  bool chance(std::uint32_t percent) { return below(100) < percent; }
  std::int32_t word() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(next())); }
  std::int32_t range(std::int32_t lo, std::int32_t hi) {  // inclusive
    return lo + static_cast<std::int32_t>(below(static_cast<std::uint32_t>(hi - lo + 1)));
  }

 private:
  std::uint64_t state_;
};

// The seed of the running session, for the crash handlers.
volatile std::uint64_t gCurrentSeed = 0;
volatile bool gInSession = false;

void printSeedOnDeath() {
  if (!gInSession) return;
  char text[128];
  const int n = std::snprintf(
      text, sizeof text, "\nsession_checker: died in session seed 0x%016llX (--replay 0x%016llX)\n",
      static_cast<unsigned long long>(gCurrentSeed), static_cast<unsigned long long>(gCurrentSeed));
  if (n > 0) (void)!write(2, text, static_cast<std::size_t>(n));
}
void onSignal(int signal) {
  printSeedOnDeath();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

// ---- statistics ---------------------------------------------------------------

struct Stats {
  std::uint64_t sessions = 0;
  std::uint64_t calls = 0;
  std::uint64_t initCalls = 0;
  std::uint64_t methodCalls = 0;
  std::uint64_t slotCalls = 0;
  std::uint64_t outputSteps = 0;
  std::uint64_t outputElementsChecked = 0;
  std::uint64_t warnings = 0;
  std::uint64_t faultsArmed = 0;
  std::map<std::string, std::uint64_t> errorTexts;
};

struct Failure {
  std::string what;
};

// ---- one session ----------------------------------------------------------------

class Session {
 public:
  Session(const sim::LoadedModule& module, std::uint64_t seed, Stats& stats, bool verbose)
      : module_(module), rng_(seed), stats_(stats), verbose_(verbose) {}

  void run();
  const std::vector<std::string>& log() const { return log_; }

 private:
  [[noreturn]] void fail(const std::string& what) { throw Failure{what + "\n  " + state()}; }
  std::string state() const {
    if (!host_ || block_->inputPorts == nullptr || block_->outputPorts == nullptr) return "";
    std::string text = "port ids";
    for (std::int32_t p = 0; p < 3; ++p)
      text += " " + std::to_string(block_->inputPorts[p].dataTypeId);
    for (std::int32_t p = 0; p < 2; ++p)
      text += " " + std::to_string(block_->outputPorts[p].dataTypeId);
    text += "; property requests " + std::to_string(fxpHostPropertiesRequestCount()) +
            ", failing at " + std::to_string(propertyFaultAt_) + "; errorStatus \"" +
            (root_->errorStatus ? root_->errorStatus : "(null)") + "\"";
    return text;
  }
  void note(const std::string& line) {
    log_.push_back(line);
    if (verbose_) std::fprintf(stderr, "  %s\n", line.c_str());
  }

  void setUp();
  bool initialize();
  void standAloneCalls();
  void step();

  // Calls.
  void dataTypeCall();
  void dimsCall();
  void frameCall();
  void otherFlagCall();
  void sampleTimeCall();
  void outputsCall();
  void armFault();
  void changeRefusals();

  // Method call through the entry point or straight through the slot.
  void invoke(double flag, const sim::MethodArgs& args, void (*direct)(Session&));
  double flagValue(double flag);

  // Invariants.
  struct Snapshot {
    BlockInstance block;
    HostContext context;
    ExtMethodTable ext;
    std::vector<InputPortRecord> inputs;
    std::vector<OutputPortRecord> outputs;
    std::size_t traceSize;
  };
  Snapshot snapshot();
  void checkAfter(const Snapshot& before, const std::string& call, unsigned allowed);
  void checkErrorStatus(const std::string& call);
  void checkWarnings(const std::string& call);
  std::int32_t pickId();
  bool outputFractionLength(std::int32_t& fl);

  enum Allowed : unsigned { kTypeIds = 1, kDims = 2, kFrames = 4, kSampleTimes = 8 };

  const sim::LoadedModule& module_;
  Rng rng_;
  Stats& stats_;
  bool verbose_;
  std::vector<std::string> log_;

  sim::InstanceOptions options_;
  std::unique_ptr<sim::HostInstance> host_;
  std::unique_ptr<sim::HostInstance> rootHost_;  // when errors go to another instance
  BlockInstance* block_ = nullptr;
  BlockInstance* root_ = nullptr;
  std::vector<std::unique_ptr<std::int32_t[]>> dimsStore_;
  std::vector<std::unique_ptr<DimsInfo>> dimsInfos_;
  std::map<std::int32_t, FixedPointProperties> described_;
  std::vector<const char*> injectedTexts_;  // each arming hands out its own copy
  std::int32_t propertyFaultAt_ = 0;        // absolute request number; 0: none
  int warningsSeen_ = 0;
  std::string path_;
};

void Session::setUp() {
  fxpHostReset();
  kivClearMessages();
  static constexpr std::int32_t kOverride[] = {kFxpOverrideOff, kFxpOverrideOff, kFxpOverrideOff,
                                               kFxpOverrideDouble, kFxpOverrideSingle};
  const std::int32_t setting = kOverride[rng_.below(5)];
  fxpHostSetDataTypeOverride(setting);

  // A few described types beside what registration will create.
  for (std::int32_t id = 100; id < 104; ++id) {
    FixedPointProperties p{};
    const std::uint32_t cls = rng_.chance(80) ? 4u : (rng_.chance(50) ? 0u : rng_.below(8));
    p.packedWord = setField(kPropClassCode, 0, cls);
    p.packedWord = setField(kPropIsSigned, p.packedWord, rng_.chance(85) ? 1u : 0u);
    p.packedWord = setField(kPropWordLength, p.packedWord, rng_.chance(85) ? 32u : rng_.below(70));
    p.fixedExponent = -(rng_.chance(90) ? rng_.range(0, 31) : rng_.range(-40, 40));
    p.slopeAdjustment = rng_.chance(90) ? 1.0 : 1.5;
    p.bias = rng_.chance(90) ? 0.0 : (rng_.chance(50) ? -0.0 : 0.25);
    fxpHostDescribeType(id, &p);
    described_[id] = p;
  }

  options_.setInputPortDimsInfo = rng_.chance(92);
  options_.setOutputPortDimsInfo = rng_.chance(92);
  options_.dataTypeSize = rng_.chance(92);
  options_.dataTypeAccess = rng_.chance(92) ? fxpHostDataTypeAccess() : nullptr;
  options_.mode = rng_.chance(4) ? 1 : 0;
  if (rng_.chance(80)) {
    path_ = "model/brennoquax";
  } else {
    path_.assign(rng_.below(1100), 'x');
    for (char& c : path_)
      if (rng_.chance(3)) c = rng_.chance(50) ? '\n' : '\r';
  }
  options_.path = path_;
  options_.moduleName = rng_.chance(95) ? "brennoquax" : (rng_.chance(50) ? "Brennoquax" : "");
  options_.inputTemplate.attributes = static_cast<std::uint32_t>(rng_.word()) & ~0x3Fu;
  options_.outputTemplate.attributes = static_cast<std::uint32_t>(rng_.word()) & ~0xFu;
  options_.sampleTimeSlots = rng_.range(1, 3);
  host_ = std::make_unique<sim::HostInstance>(options_);
  block_ = host_->block();
  root_ = block_;
  if (rng_.chance(10)) {
    rootHost_ = std::make_unique<sim::HostInstance>();
    root_ = rootHost_->block();
    host_->setRoot(root_);
  }
  host_->refuse.setNumInputPorts = rng_.chance(3);
  host_->refuse.setNumOutputPorts = rng_.chance(3);
  if (rng_.chance(5)) host_->refuse.inputDims.insert(rng_.range(0, 2));
  if (rng_.chance(5)) host_->refuse.outputDims.insert(rng_.range(0, 1));
}

// Stand-alone initialization calls, well-formed and not, between sessions'
// host calls: their outcome is fixed by their arguments.
void Session::standAloneCalls() {
  const int count = static_cast<int>(rng_.below(3));
  for (int i = 0; i < count; ++i) {
    const std::int32_t nrhs = rng_.range(2, 7);
    static constexpr double kFlags[] = {0.0, -0.0, 0.0, 1.0, 0.5, 4294967296.0};
    const double flag = kFlags[rng_.below(6)];
    std::vector<const vyArray*> prhs;
    for (std::int32_t a = 0; a < nrhs; ++a)
      prhs.push_back(a == 3 ? vyCreateDoubleScalar(flag) : vyCreateDoubleMatrix(0, 0, vyREAL));
    vyArray* plhs[1] = {nullptr};
    const std::int32_t nlhs = rng_.range(0, 1);
    note("stand-alone init nlhs " + std::to_string(nlhs) + " nrhs " + std::to_string(nrhs) +
         " flag " + std::to_string(flag));
    ++stats_.initCalls;
    ++stats_.calls;
    const sim::CallOutcome outcome = sim::callModule(module_, nlhs, plhs, nrhs, prhs.data());
    std::string want;
    if (nrhs < 4)
      want = known::tooFewRightHand();
    else if (flag == 0.5 || flag == 4294967296.0)
      want = known::flagNotInteger();
    else if (flag != 0.0)
      want = known::invalidFlag();
    if (!want.empty()) {
      if (outcome.completed || outcome.error != want)
        fail("stand-alone init: \"" + outcome.error + "\", want \"" + want + "\"");
      continue;
    }
    if (!outcome.completed) fail("stand-alone init failed: " + outcome.error);
    const double* sizes = plhs[0] ? vyGetPr(plhs[0]) : nullptr;
    if (sizes == nullptr || vyGetNumberOfElements(plhs[0]) != 38)
      fail("stand-alone init: no sizes vector");
    const bool params = nrhs > 4;
    if (sizes[19] != 5200229.0 || sizes[23] != (params ? 8192.0 : 606085122.0) ||
        sizes[3] != (params ? 0.0 : 3.0) || sizes[31] != (params ? 0.0 : 2.0))
      fail("stand-alone init: sizes vector words 3/19/23/31 are " + std::to_string(sizes[3]) + " " +
           std::to_string(sizes[19]) + " " + std::to_string(sizes[23]) + " " +
           std::to_string(sizes[31]));
  }
}

bool Session::initialize() {
  note("init on host instance, module name \"" + options_.moduleName + "\"");
  ++stats_.initCalls;
  ++stats_.calls;
  const sim::InitOutcome outcome = sim::initializeInstance(module_, block_);
  if (options_.moduleName != known::kBlockName) {
    const std::string want = known::nameMismatch(options_.moduleName.c_str());
    if (outcome.call.completed || outcome.call.error != want)
      fail("name check: \"" + outcome.call.error + "\", want \"" + want + "\"");
    if (block_->sizesMethod != nullptr || block_->outputsMethod != nullptr)
      fail("a failed name check filled slots");
    return false;
  }
  if (!outcome.call.completed) fail("init failed: " + outcome.call.error);
  const double* sizes = vyGetPr(outcome.sizesVector);
  if (sizes == nullptr || vyGetNumberOfElements(outcome.sizesVector) != 38)
    fail("init: no 38-element sizes vector");
  for (int i = 0; i < 38; ++i) {
    const double want = isUnsignedSizesWord(i)
                            ? static_cast<double>(block_->sizes[i])
                            : static_cast<double>(static_cast<std::int32_t>(block_->sizes[i]));
    if (std::bit_cast<std::uint64_t>(sizes[i]) != std::bit_cast<std::uint64_t>(want))
      fail("init: sizes vector element " + std::to_string(i) + " is " + std::to_string(sizes[i]) +
           ", word holds " + std::to_string(want));
  }
  const bool declared = !host_->refuse.setNumInputPorts && !host_->refuse.setNumOutputPorts &&
                        (host_->refuse.inputDims.empty() || !options_.setInputPortDimsInfo) &&
                        (host_->refuse.outputDims.empty() || !options_.setOutputPortDimsInfo);
  const std::uint32_t options = block_->sizes[static_cast<int>(SizesWord::options)];
  if (options != (declared ? 0x24202002u : 0x2000u))
    fail("init: options word " + std::to_string(options));
  checkErrorStatus("init");
  if (!declared) return false;  // a host would not go on with a partial declaration
  host_->refuse.inputDims.clear();
  host_->refuse.outputDims.clear();
  for (std::int32_t p = 0; p < 3; ++p) host_->input(p).connected = rng_.chance(85);
  for (std::int32_t p = 0; p < 2; ++p) host_->output(p).connected = rng_.chance(85);
  return true;
}

std::int32_t Session::pickId() {
  switch (rng_.below(8)) {
    case 0:
      return -1;
    case 1:
      return rng_.range(0, 8);
    case 2:
    case 3:
      return rng_.range(100, 103);
    case 4:
      return rng_.range(9, 9 + fxpHostRegisteredTypeCount());
    case 5:
      return rng_.word();
    default:
      return 100;
  }
}

double Session::flagValue(double flag) {
  // Other doubles that convert to the same flag.
  switch (rng_.below(6)) {
    case 0:
      return flag + 0.75;
    case 1:
      return flag + 4294967296.0;
    default:
      return flag;
  }
}

Session::Snapshot Session::snapshot() {
  Snapshot s{*block_, *block_->hostContext, *block_->extMethods, {}, {}, host_->trace().size()};
  for (std::int32_t p = 0; p < 3; ++p) s.inputs.push_back(host_->input(p));
  for (std::int32_t p = 0; p < 2; ++p) s.outputs.push_back(host_->output(p));
  return s;
}

void Session::checkErrorStatus(const std::string& call) {
  const char* status = root_->errorStatus;
  if (root_ != block_ && block_->errorStatus != nullptr)
    fail(call + ": error stored in the instance, not in its root");
  if (status == nullptr) return;
  if (std::find(injectedTexts_.begin(), injectedTexts_.end(), status) != injectedTexts_.end()) {
    ++stats_.errorTexts["(injected registration text)"];
    return;
  }
  if (!known::isModuleErrorStatus(status)) fail(call + ": unknown errorStatus \"" + status + "\"");
  ++stats_.errorTexts[status];
}

void Session::checkWarnings(const std::string& call) {
  const std::string want = known::overrideWarning(path_.c_str());
  for (; warningsSeen_ < kivWarningCount(); ++warningsSeen_) {
    ++stats_.warnings;
    if (want != kivWarningText(warningsSeen_))
      fail(call + ": warning \"" + kivWarningText(warningsSeen_) + "\", want \"" + want + "\"");
  }
}

void Session::checkAfter(const Snapshot& before, const std::string& call, unsigned allowed) {
  checkErrorStatus(call);
  checkWarnings(call);
  if (const std::string damage = host_->guardDamage(); !damage.empty())
    fail(call + ": guard words damaged\n" + damage);

  BlockInstance now = *block_;
  now.errorStatus = before.block.errorStatus;
  if (std::memcmp(&now, &before.block, sizeof now) != 0)
    fail(call + ": the instance changed beyond errorStatus");
  if (std::memcmp(block_->hostContext, &before.context, sizeof before.context) != 0)
    fail(call + ": the host context changed");
  if (std::memcmp(block_->extMethods, &before.ext, sizeof before.ext) != 0)
    fail(call + ": the extension method table changed");

  // Which ports a dimension service stored on during the call.
  bool storedIn[3] = {};
  bool storedOut[2] = {};
  const auto& trace = host_->trace();
  for (std::size_t i = before.traceSize; i < trace.size(); ++i) {
    if (trace[i].result == 0) continue;
    if (trace[i].service == sim::HostService::setInputPortDimsInfo)
      storedIn[trace[i].argument] = true;
    if (trace[i].service == sim::HostService::setOutputPortDimsInfo)
      storedOut[trace[i].argument] = true;
  }
  for (std::int32_t p = 0; p < 3; ++p) {
    InputPortRecord was = before.inputs[static_cast<std::size_t>(p)];
    const InputPortRecord& is = host_->input(p);
    if ((allowed & kTypeIds) != 0) was.dataTypeId = is.dataTypeId;
    if ((allowed & kFrames) != 0) setFrameSetting(was, frameSetting(is));
    if (storedIn[p]) {
      was.width = is.width;
      was.numDims = is.numDims;
      was.dims = is.dims;
    }
    if (std::memcmp(&was, &is, sizeof was) != 0)
      fail(call + ": input port " + std::to_string(p) + " record changed beyond what it may");
  }
  for (std::int32_t p = 0; p < 2; ++p) {
    OutputPortRecord was = before.outputs[static_cast<std::size_t>(p)];
    const OutputPortRecord& is = host_->output(p);
    if ((allowed & kTypeIds) != 0) was.dataTypeId = is.dataTypeId;
    if ((allowed & kFrames) != 0) setFrameSetting(was, frameSetting(is));
    if (storedOut[p]) was.width = is.width;
    if (std::memcmp(&was, &is, sizeof was) != 0)
      fail(call + ": output port " + std::to_string(p) + " record changed beyond what it may");
  }
}

// The caller has set the arguments (sim::setMethodArgs) before its snapshot.
void Session::invoke(double flag, const sim::MethodArgs& args, void (*direct)(Session&)) {
  if (direct != nullptr && rng_.chance(35)) {
    ++stats_.slotCalls;
    direct(*this);
    return;
  }
  ++stats_.methodCalls;
  const double value = flagValue(flag);
  const sim::CallOutcome outcome = sim::methodCall(module_, block_, value, args);
  if (!outcome.completed) fail("method call ended by kivErrMsgTxt: " + outcome.error);
}

void Session::dataTypeCall() {
  const bool input = rng_.chance(55);
  const std::int32_t port = input ? rng_.range(0, 2) : rng_.range(0, 1);
  const std::int32_t id = pickId();
  const std::string call =
      std::string(input ? "mdlSetInputPortDataType(" : "mdlSetOutputPortDataType(") +
      std::to_string(port) + ", " + std::to_string(id) + ")";
  note(call);
  sim::MethodArgs args;
  args.callArg = port;
  args.intArg = id;
  sim::setMethodArgs(block_, args);
  const Snapshot before = snapshot();
  invoke(input ? 113.0 : 114.0, args, input ? +[](Session& s) {
    s.block_->inputPortDataTypeMethod(s.block_, callArg(s.block_), s.block_->hostContext->intArg);
  } : +[](Session& s) {
    s.block_->outputPortDataTypeMethod(s.block_, callArg(s.block_), s.block_->hostContext->intArg);
  });
  if ((input ? host_->input(port).dataTypeId : host_->output(port).dataTypeId) != id)
    fail(call + ": the proposed port does not carry the proposed id");
  checkAfter(before, call, kTypeIds);
}

void Session::dimsCall() {
  const bool input = rng_.chance(65);
  const std::int32_t port = input ? rng_.range(0, 2) : rng_.range(0, 1);
  auto info = std::make_unique<DimsInfo>();
  const std::int32_t numDims = rng_.chance(85) ? rng_.range(1, 2) : rng_.range(-1, 3);
  auto dims = std::make_unique<std::int32_t[]>(4);
  std::int32_t width = 1;
  bool unknown = false;
  // Mostly the shape of the other inputs, so that propagation reaches the outputs.
  const std::int32_t common = rng_.chance(70) ? 4 : rng_.range(-1, 6);
  for (std::int32_t i = 0; i < numDims; ++i) {
    dims[static_cast<std::size_t>(i)] = i == 0 ? common : (rng_.chance(80) ? 1 : rng_.range(-1, 3));
    if (dims[static_cast<std::size_t>(i)] < 0)
      unknown = true;
    else
      width *= dims[static_cast<std::size_t>(i)];
  }
  info->numDims = numDims;
  info->dims = numDims > 0 ? dims.get() : nullptr;
  info->width = numDims > 0 ? (unknown ? -1 : width) : rng_.range(-1, 6);
  std::string text =
      std::string(input ? "mdlSetInputPortDimensionInfo(" : "mdlSetOutputPortDimensionInfo(") +
      std::to_string(port) + ", w" + std::to_string(info->width) + " [";
  for (std::int32_t i = 0; i < numDims; ++i)
    text += (i ? " " : "") + std::to_string(dims[static_cast<std::size_t>(i)]);
  text += "])";
  // Width-mode flags are refused in dims mode; now and then ask with them.
  const bool widthFlag = rng_.chance(5);
  if (widthFlag) text += " as width call";
  note(text);
  sim::MethodArgs args;
  args.callArg = port;
  args.dimsArg = info.get();
  args.intArg = info->width;
  sim::setMethodArgs(block_, args);
  const Snapshot before = snapshot();
  if (widthFlag) {
    invoke(input ? 115.0 : 116.0, args, nullptr);
    const char* want = input ? "Unexpected call to mdlSetInputPortWidth"
                             : "Unexpected call to mdlSetOutputPortWidth";
    if (root_->errorStatus == nullptr || std::strcmp(root_->errorStatus, want) != 0)
      fail(text + ": errorStatus is not \"" + want + "\"");
  } else {
    invoke(input ? 126.0 : 127.0, args, input ? +[](Session& s) {
      s.block_->inputPortDimsMethod.dims(s.block_, callArg(s.block_), s.block_->hostContext->dimsArg);
    } : +[](Session& s) {
      s.block_->outputPortDimsMethod.dims(s.block_, callArg(s.block_), s.block_->hostContext->dimsArg);
    });
  }
  checkAfter(before, text, kDims);
  dimsStore_.push_back(std::move(dims));
  dimsInfos_.push_back(std::move(info));
}

void Session::frameCall() {
  const std::int32_t port = rng_.range(0, 2);
  const std::int32_t value = rng_.chance(90) ? rng_.range(-2, 3) : rng_.word();
  const std::string call =
      "mdlSetInputPortFrameData(" + std::to_string(port) + ", " + std::to_string(value) + ")";
  note(call);
  sim::MethodArgs args;
  args.callArg = port;
  args.intArg = value;
  sim::setMethodArgs(block_, args);
  const Snapshot before = snapshot();
  invoke(128.0, args, [](Session& s) {
    s.block_->extMethods->inputPortFrameDataMethod(s.block_, callArg(s.block_),
                                                   s.block_->hostContext->intArg);
  });
  const std::uint32_t stored = value == -1 ? 3u : (static_cast<std::uint32_t>(value) & 1u);
  if (frameSetting(host_->input(port)) != stored)
    fail(call + ": input frame setting " + std::to_string(frameSetting(host_->input(port))));
  checkAfter(before, call, kFrames);
}

void Session::otherFlagCall() {
  static constexpr double kFlags[] = {100, 102, 103, 105, 106, 107, 108, 109, 110, 111,
                                      112, 117, 118, 119, 120, 121, 122, 123, 124, 125,
                                      129, 130, 131, 132, 133, 134, 0,   -1,  1e10};
  double flag = kFlags[rng_.below(sizeof kFlags / sizeof kFlags[0])];
  if (rng_.chance(5)) flag = std::bit_cast<double>(0x7FF8000000000001u);  // a NaN
  const std::string call = "method call flag " + std::to_string(flag);
  note(call);
  sim::MethodArgs args;
  args.callArg = rng_.range(-2, 2);
  args.intArg = rng_.word();
  args.sampleTimeArg = 0.1;
  args.offsetTimeArg = 0.0;
  sim::setMethodArgs(block_, args);
  const Snapshot before = snapshot();
  ++stats_.methodCalls;
  const sim::CallOutcome outcome = sim::methodCall(module_, block_, flag, args);
  if (!outcome.completed) fail(call + ": ended by kivErrMsgTxt: " + outcome.error);
  checkAfter(before, call, 0);
}

void Session::sampleTimeCall() {
  note("mdlDeclareSampleTimes");
  sim::setMethodArgs(block_, sim::MethodArgs{});
  const Snapshot before = snapshot();
  invoke(101.0, sim::MethodArgs{}, [](Session& s) { s.block_->sampleTimesMethod(s.block_); });
  if (block_->sampleTimes[0] != -1.0 || block_->offsetTimes[0] != 1.0)
    fail("sample time: period " + std::to_string(block_->sampleTimes[0]) + " offset " +
         std::to_string(block_->offsetTimes[0]));
  checkAfter(before, "mdlDeclareSampleTimes", kSampleTimes);
}

// The fraction length the module will use for output 0, when it is settled
// and a property request cannot fail while the module asks.
bool Session::outputFractionLength(std::int32_t& fl) {
  const std::int32_t id = host_->output(0).dataTypeId;
  if (id == -1) return false;
  if (propertyFaultAt_ > fxpHostPropertiesRequestCount()) return false;
  fl = 0;
  if (id < 9 || options_.dataTypeAccess == nullptr) return true;
  FixedPointProperties p{};
  if (auto it = described_.find(id); it != described_.end()) {
    p = it->second;
  } else {
    bool found = false;
    for (std::int32_t i = 0; i < fxpHostRegistrationCallCount(); ++i) {
      FxpRegistrationCall call{};
      fxpHostRegistrationCallAt(i, &call);
      if (call.errorText == nullptr && call.registeredId == id) {
        p.packedWord = setField(kPropClassCode, 0, kFxpRegisteredClassCode);
        p.fixedExponent = call.fixedExponent;
        found = true;
      }
    }
    if (!found) return true;  // the host cannot describe it: not fixed-point, 0
  }
  const std::uint32_t cls = getField(kPropClassCode, p.packedWord);
  if (cls != 0 && cls != 4) return true;
  fl = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(p.fixedExponent));
  return true;
}

void Session::outputsCall() {
  // The widths: the inputs' common width as propagation left it, one the host
  // chose for all five ports, or now and then a different one per port.
  std::int32_t widths[5];
  const std::int32_t common = host_->input(0).width;
  const std::uint32_t kind = rng_.below(10);
  for (std::int32_t p = 0; p < 5; ++p) {
    if (kind < 4 && common >= -1 && common <= 4096)
      widths[p] = common;
    else if (kind < 8)
      widths[p] = p == 0 ? (rng_.chance(5) ? -1 : rng_.range(0, 64)) : widths[0];
    else
      widths[p] = rng_.range(-1, 64);
  }
  for (std::int32_t p = 0; p < 3; ++p) host_->input(p).width = widths[p];
  for (std::int32_t p = 0; p < 2; ++p) host_->output(p).width = widths[3 + p];
  std::int32_t* signals[5];
  for (std::int32_t p = 0; p < 5; ++p) {
    const std::int32_t n = widths[p] > 0 ? widths[p] : 0;
    signals[p] = p < 3 ? host_->giveInputSignal(p, n) : host_->giveOutputSignal(p - 3, n);
  }
  std::int32_t* d = signals[0];
  std::int32_t* q = signals[1];
  std::int32_t* theta = signals[2];
  std::int32_t* alpha = signals[3];
  std::int32_t* beta = signals[4];
  constexpr std::int32_t kUntouched = 0x0BADF00D;
  for (std::int32_t i = 0; i < widths[0]; ++i)
    d[i] = rng_.chance(20) ? rng_.range(-4, 4) : rng_.word();
  for (std::int32_t i = 0; i < widths[1]; ++i) q[i] = rng_.chance(20) ? INT32_MIN : rng_.word();
  for (std::int32_t i = 0; i < widths[2]; ++i) theta[i] = rng_.word();
  for (std::int32_t i = 0; i < widths[3]; ++i) alpha[i] = kUntouched;
  for (std::int32_t i = 0; i < widths[4]; ++i) beta[i] = kUntouched;

  const bool viaEntry = rng_.chance(60);
  const std::int32_t callArgValue = rng_.chance(30) ? -2 : rng_.range(-1, 2);
  std::string call = "outputs widths";
  for (const std::int32_t w : widths) call += " " + std::to_string(w);
  call += viaEntry ? " via flag 104" : " via slot";
  note(call);
  sim::MethodArgs args;
  args.callArg = callArgValue;
  sim::setMethodArgs(block_, args);
  const Snapshot before = snapshot();
  // Known before the call, which may use up a pending property fault.
  std::int32_t fl = 0;
  const bool settled = outputFractionLength(fl);

  // The call itself, with nothing of the host's in between, counted.
  vyArray* flag = vyCreateDoubleScalar(104.0);
  vyArray* plhs[2] = {nullptr, reinterpret_cast<vyArray*>(block_)};
  const vyArray* prhs[4] = {nullptr, nullptr, nullptr, flag};
  ++stats_.outputSteps;
  allocations::start();
  if (viaEntry) {
    module_.kivFunction(-1, plhs, 4, prhs);
  } else {
    block_->outputsMethod(block_, callArgValue == -2 ? -2 : 0);
  }
  const std::size_t allocated = allocations::stop();
  if (allocated != 0)
    fail(call + ": the output step made " + std::to_string(allocated) + " allocations");

  // The module computes min(widths) elements, never more than any array holds.
  std::int32_t count = widths[0];
  for (const std::int32_t w : widths) count = w < count ? w : count;
  if (!settled) {
    checkAfter(before, call, 0);  // unsettled: only the guard words and records say anything
    return;
  }
  const bool computed = count > 0 && fl >= 0 && fl <= 30;
  for (std::int32_t i = 0; i < widths[3] || i < widths[4]; ++i) {
    const bool inLoop = computed && i < count;
    const reference64::AlphaBeta want = inLoop ? reference64::inversePark(d[i], q[i], theta[i], fl)
                                               : reference64::AlphaBeta{kUntouched, kUntouched};
    const bool alphaWrong = i < widths[3] && alpha[i] != want.alpha;
    const bool betaWrong = i < widths[4] && beta[i] != want.beta;
    if (alphaWrong || betaWrong) {
      char text[256];
      std::snprintf(text, sizeof text,
                    ": element %d of %d (fl %d, d 0x%08X q 0x%08X theta 0x%08X): alpha 0x%08X beta "
                    "0x%08X, want 0x%08X 0x%08X",
                    i, count, fl, static_cast<unsigned>(inLoop ? d[i] : 0),
                    static_cast<unsigned>(inLoop ? q[i] : 0),
                    static_cast<unsigned>(inLoop ? theta[i] : 0),
                    static_cast<unsigned>(i < widths[3] ? alpha[i] : 0),
                    static_cast<unsigned>(i < widths[4] ? beta[i] : 0),
                    static_cast<unsigned>(want.alpha), static_cast<unsigned>(want.beta));
      fail(call + text);
    }
  }
  if (computed) stats_.outputElementsChecked += static_cast<std::uint64_t>(count);
  checkAfter(before, call, 0);
}

void Session::armFault() {
  ++stats_.faultsArmed;
  switch (rng_.below(3)) {
    case 0: {
      const std::int32_t n = rng_.range(1, 12);
      fxpHostFailPropertiesRequest(n);
      propertyFaultAt_ = fxpHostPropertiesRequestCount() + n;
      note("property request +" + std::to_string(n) + " fails");
      break;
    }
    case 1: {
      const std::int32_t n = rng_.range(1, 4);
      injectedTexts_.push_back(
          fxpHostFailRegistrationWithText(n, "stand-in library: registration refused"));
      note("registration +" + std::to_string(n) + " fails with a text");
      break;
    }
    default: {
      const std::int32_t n = rng_.range(1, 4);
      fxpHostFailRegistrationWithId(n);
      note("registration +" + std::to_string(n) + " delivers -10");
      break;
    }
  }
}

void Session::changeRefusals() {
  const bool input = rng_.chance(60);
  const std::int32_t port = input ? rng_.range(0, 2) : rng_.range(0, 1);
  auto& refused = input ? host_->refuse.inputDims : host_->refuse.outputDims;
  if (!refused.erase(port)) refused.insert(port);
  note(std::string("toggle refusal of ") + (input ? "input " : "output ") + std::to_string(port));
}

void Session::step() {
  ++stats_.calls;
  const std::uint32_t pick = rng_.below(100);
  if (pick < 25)
    dataTypeCall();
  else if (pick < 45)
    dimsCall();
  else if (pick < 52)
    frameCall();
  else if (pick < 60)
    otherFlagCall();
  else if (pick < 63)
    sampleTimeCall();
  else if (pick < 85)
    outputsCall();
  else if (pick < 92)
    armFault();
  else if (pick < 96)
    changeRefusals();
  else {
    note("host clears errorStatus");
    root_->errorStatus = nullptr;
  }
}

void Session::run() {
  setUp();
  standAloneCalls();
  if (initialize()) {
    const std::int32_t steps = rng_.range(10, 90);
    for (std::int32_t i = 0; i < steps; ++i) step();
  }
  host_.reset();
  rootHost_.reset();
  vyFreeAll();
  fxpHostReset();
  kivClearMessages();
}

// ---- driver ---------------------------------------------------------------------

int usage() {
  std::fprintf(stderr,
               "usage: session_checker --module PATH [--sessions N] [--seed S] [--replay SEED]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string modulePath;
  std::uint64_t sessions = 2000;
  std::uint64_t baseSeed = 0x5EEDB0C5u;
  bool replay = false;
  std::uint64_t replaySeed = 0;
  if (const char* env = std::getenv("BQX_SESSION_REPLAY")) {
    replay = true;
    replaySeed = std::strtoull(env, nullptr, 0);
  }
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--module") == 0 && hasValue)
      modulePath = argv[++i];
    else if (std::strcmp(argv[i], "--sessions") == 0 && hasValue)
      sessions = std::strtoull(argv[++i], nullptr, 0);
    else if (std::strcmp(argv[i], "--seed") == 0 && hasValue)
      baseSeed = std::strtoull(argv[++i], nullptr, 0);
    else if (std::strcmp(argv[i], "--replay") == 0 && hasValue) {
      replay = true;
      replaySeed = std::strtoull(argv[++i], nullptr, 0);
    } else {
      return usage();
    }
  }
  if (modulePath.empty()) return usage();

  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(&printSeedOnDeath);
  std::signal(SIGSEGV, onSignal);
  std::signal(SIGABRT, onSignal);
  std::signal(SIGFPE, onSignal);
  kivSetWarningEcho(0);

  sim::LoadedModule module;
  std::string error;
  if (!sim::loadModule(modulePath, module, error)) {
    std::fprintf(stderr, "session_checker: cannot load %s: %s\n", modulePath.c_str(),
                 error.c_str());
    return 1;
  }
  if (!allocations::available()) {
    std::printf("session_checker: this build cannot count allocations\n");
  } else {
    // The counter must see an allocation, or its zero for the output step says nothing.
    allocations::start();
    void* volatile probe = std::malloc(16);
    std::free(probe);
    if (allocations::stop() == 0) {
      std::fprintf(stderr, "session_checker: the allocation counter missed an allocation\n");
      return 1;
    }
  }

  Stats stats;
  const std::uint64_t count = replay ? 1 : sessions;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t seed = replay ? replaySeed : splitmix(baseSeed + i);
    gCurrentSeed = seed;
    gInSession = true;
    Session session(module, seed, stats, replay);
    if (replay)
      std::fprintf(stderr, "session seed 0x%016llX\n", static_cast<unsigned long long>(seed));
    try {
      session.run();
    } catch (const Failure& failure) {
      const auto& log = session.log();
      std::fprintf(stderr, "session_checker: FAILED in session seed 0x%016llX\n  %s\n",
                   static_cast<unsigned long long>(seed), failure.what.c_str());
      std::fprintf(stderr, "last calls:\n");
      for (std::size_t k = log.size() > 30 ? log.size() - 30 : 0; k < log.size(); ++k)
        std::fprintf(stderr, "  %s\n", log[k].c_str());
      std::fprintf(stderr, "replay: %s --module %s --replay 0x%016llX\n", argv[0],
                   modulePath.c_str(), static_cast<unsigned long long>(seed));
      return 1;
    }
    gInSession = false;
    ++stats.sessions;
  }
  sim::unloadModule(module);

  std::printf(
      "session_checker: %llu sessions, %llu calls (%llu initialization, %llu method "
      "calls, %llu slot calls, %llu output steps), %llu output elements checked "
      "against the reference, %llu warnings, %llu faults injected; findings: none\n",
      static_cast<unsigned long long>(stats.sessions), static_cast<unsigned long long>(stats.calls),
      static_cast<unsigned long long>(stats.initCalls),
      static_cast<unsigned long long>(stats.methodCalls),
      static_cast<unsigned long long>(stats.slotCalls),
      static_cast<unsigned long long>(stats.outputSteps),
      static_cast<unsigned long long>(stats.outputElementsChecked),
      static_cast<unsigned long long>(stats.warnings),
      static_cast<unsigned long long>(stats.faultsArmed));
  std::printf("errorStatus texts seen:\n");
  for (const auto& [text, n] : stats.errorTexts)
    std::printf("  %8llu  %s\n", static_cast<unsigned long long>(n), text.c_str());
  return 0;
}
