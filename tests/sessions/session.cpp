/*
 * Drives one seeded session: random host calls go to a loaded module and, in step, to a model of
 * it, and the first difference ends the session as a thrown Failure. run() sets up the host
 * libraries, builds and initializes one or more instances, then lets step() pick actions. A module
 * call follows one path: prepare() sets the arguments and takes snapshots, the module is called,
 * the model takes the same step, and checkAll() compares both. The call methods act on current_,
 * so it must be set first. A host change or an armed fault must be applied to the model too, or a
 * later check fails.
 */
#include "tests/sessions/session.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>

#include "block/ports.h"
#include "gateway/host_record_access.h"
#include "host/fixedpoint/fixedpoint_host.h"
#include "host/kiv/kiv_host.h"
#include "host/vy/vy_host.h"
#include "tests/model/declaration_rules.h"
#include "tests/model/dims_rules.h"
#include "tests/model/dispatch_rules.h"
#include "tests/model/known_messages.h"
#include "tests/model/type_rules.h"
#include "tests/sessions/allocation_counter.h"
#include "tests/support/reference64.h"

namespace sessions {

namespace {

// A null pointer prints as (null) without quotes, which keeps it apart from an empty text, printed
// as "".
std::string shown(const char* text) {
  return text != nullptr ? "\"" + std::string(text) + "\"" : "(null)";
}
// The prefix, eight digits and the terminator take 11 of the 16 bytes, so no word is cut off.
std::string hex(std::uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", word);
  return text;
}
// Width 4 with dimensions 4 and 1 gives "w4 [4 1]". A null dims or a numDims of zero or less gives
// empty brackets, so records without dimensions can be printed too.
std::string dimsText(std::int32_t width, std::int32_t numDims, const std::int32_t* dims) {
  std::string text = "w" + std::to_string(width) + " [";
  for (std::int32_t i = 0; i < numDims && dims != nullptr; ++i)
    text += (i ? " " : "") + std::to_string(dims[i]);
  return text + "]";
}

// Ids of the types the library describes beside what registration creates.
constexpr std::int32_t kDescribedFirst = 100;
// The ids run from 100 to 103. setUpLibraries() describes each of them, and pickId() draws from
// the same range.
constexpr std::int32_t kDescribedCount = 4;

// A signed 32-bit type with pure binary scaling: the exponent is the negated fraction length, so
// 12 gives -12, and the bias stays zero from the empty initializer.
FixedPointProperties sfix32(std::int32_t fractionLength) {
  FixedPointProperties p{};
  p.packedWord =
      setField(kPropWordLength, setField(kPropIsSigned, setField(kPropClassCode, 0, 4), 1), 32);
  p.fixedExponent = -fractionLength;
  p.slopeAdjustment = 1.0;
  return p;
}

}  // namespace

// Only stores its arguments; the work starts in run(). The random choices come from rng_ in the
// order the code draws them, so adding, removing or moving a draw changes what an existing seed
// replays.
Session::Session(const sim::LoadedModule& module, std::uint64_t seed, Stats& stats,
                 SessionOptions options)
    : module_(module), rng_(seed), stats_(stats), options_(options) {}

// Also runs while a Failure unwinds. The subjects go first, then vyFreeAll() releases the arrays
// the calls created, none of which is destroyed one by one in this code. The resets leave nothing
// in the shared libraries for the next session.
Session::~Session() {
  subjects_.clear();
  vyFreeAll();
  fxpHostReset();
  kivClearMessages();
}

// Throws in every case and so never returns. It adds the state of each live subject to the text;
// others are skipped because a refused port count leaves them without port records to read.
void Session::fail(const std::string& what) const {
  std::string text = what;
  for (const auto& s : subjects_) {
    if (!s->live) continue;
    text += "\n  " + s->name + " port ids";
    for (std::int32_t p = 0; p < kNumInputPorts; ++p)
      text += " " + std::to_string(s->host->input(p).dataTypeId);
    for (std::int32_t p = 0; p < kNumOutputPorts; ++p)
      text += " " + std::to_string(s->host->output(p).dataTypeId);
    text += ", errorStatus " + shown(s->root->errorStatus) + ", model " + shown(s->want.error);
  }
  text += "\n  property requests " + std::to_string(fxpHostPropertiesRequestCount()) + ", model " +
          std::to_string(library_.requests);
  throw Failure{text};
}

// The name prefix appears only with more than one subject and once a current one is set, so
// stand-alone calls go without it. The call methods note a call before making it: with verbose on,
// a call that crashes the process is the last line printed.
void Session::note(const std::string& line) {
  const std::string text =
      current_ != nullptr && subjects_.size() > 1 ? current_->name + ": " + line : line;
  log_.push_back(text);
  if (options_.verbose) std::fprintf(stderr, "  %s\n", text.c_str());
}

// ---- set-up -------------------------------------------------------------------

void Session::setUpLibraries() {
  // These libraries keep their counts and messages for the whole process, while the model counts
  // from the start of the session. Without the resets, leftovers of an earlier session would show
  // as differences.
  fxpHostReset();
  kivClearMessages();
  // Off fills three of the five entries, so the override is off in 60 of 100 sessions on average,
  // and double and single get 20 each.
  static constexpr std::int32_t kOverride[] = {kFxpOverrideOff, kFxpOverrideOff, kFxpOverrideOff,
                                               kFxpOverrideDouble, kFxpOverrideSingle};
  // The model and the library must hold the same setting, so it is drawn once and given to both.
  library_.overrideSetting = kOverride[rng_.below(5)];
  fxpHostSetDataTypeOverride(library_.overrideSetting);

  // A few described types beside what registration will create; with two
  // instances the first two are the sfix32 types that settle them.
  for (std::int32_t id = kDescribedFirst; id < kDescribedFirst + kDescribedCount; ++id) {
    FixedPointProperties p{};
    if (options_.instances > 1 && id < kDescribedFirst + 2) {
      // Id 100 gets fraction length 12 and id 101 gets 24; run() settles the two instances on
      // these ids and relies on both being regular.
      p = sfix32(id == kDescribedFirst ? 12 : 24);
    } else {
      // Class code 4, the one sfix32() uses, comes up in at least 80 of 100 draws. The rest split
      // evenly between 0 and any code from 0 to 7.
      const std::uint32_t cls = rng_.chance(80) ? 4u : (rng_.chance(50) ? 0u : rng_.below(8));
      p.packedWord = setField(kPropClassCode, 0, cls);
      p.packedWord = setField(kPropIsSigned, p.packedWord, rng_.chance(85) ? 1u : 0u);
      // Word lengths other than 32 are drawn from 0 to 69, which includes zero and lengths beyond
      // 64.
      p.packedWord =
          setField(kPropWordLength, p.packedWord, rng_.chance(85) ? 32u : rng_.below(70));
      // Most fraction lengths lie between 0 and 31, the others between -40 and 40. Values outside
      // 0 to 30 lead outputsCall() into its case where computed elements are not compared.
      p.fixedExponent = -(rng_.chance(90) ? rng_.range(0, 31) : rng_.range(-40, 40));
      p.slopeAdjustment = rng_.chance(90) ? 1.0 : 1.5;
      // Minus zero equals 0.0 in a comparison but differs in its bits, so it is a case of its own
      // beside 0.0 and 0.25.
      p.bias = rng_.chance(90) ? 0.0 : (rng_.chance(50) ? -0.0 : 0.25);
    }
    fxpHostDescribeType(id, &p);
    // The model looks types up by the same id, so it needs the very description the library was
    // given.
    library_.described[id] = p;
  }
}

// Builds a host instance with random options and records in s->want what the model must know of
// them. For a pair the module name, mode, data type services and port counts stay regular, since
// run() demands that both initialize; the dimension services still vary.
std::unique_ptr<Session::Subject> Session::makeSubject(int index) {
  auto s = std::make_unique<Subject>();
  const bool two = options_.instances > 1;
  s->name = index == 0 ? "A" : "B";
  sim::InstanceOptions& o = s->options;
  o.setInputPortDimsInfo = rng_.chance(92);
  o.setOutputPortDimsInfo = rng_.chance(92);
  o.dataTypeSize = two || rng_.chance(92);
  // The condition groups as (two || chance), so a pair always has the access table. The || also
  // skips the draw for a pair: the same seed runs a different session with a different number of
  // instances.
  o.dataTypeAccess = two || rng_.chance(92) ? fxpHostDataTypeAccess() : nullptr;
  o.mode = !two && rng_.chance(4) ? 1 : 0;
  if (two) {
    s->path = index == 0 ? "model/a/brennoquax" : "model/b/sub\nsystem/brennoquax";
  } else if (rng_.chance(80)) {
    s->path = "model/brennoquax";
  } else {
    // The path has 0 to 1099 characters, so it may be empty, and about 3 in 100 of them become a
    // line feed or a carriage return.
    s->path.assign(rng_.below(1100), 'x');
    for (char& c : s->path)
      if (rng_.chance(3)) c = rng_.chance(50) ? '\n' : '\r';
  }
  o.path = s->path;
  // A name other than the block's leads to the refusal that initialize() expects, and the subject
  // then never goes live. Both the wrong spelling and the empty name take that way.
  o.moduleName = two || rng_.chance(95) ? known::kBlockName : (rng_.chance(50) ? "Brennoquax" : "");
  // The low six bits start at zero and the others are random, so a declaration that disturbs a bit
  // it does not own shows when initialize() compares the whole record. Outputs do the same above
  // their low four bits.
  o.inputTemplate.attributes = static_cast<std::uint32_t>(rng_.word()) & ~0x3Fu;
  o.outputTemplate.attributes = static_cast<std::uint32_t>(rng_.word()) & ~0xFu;
  o.sampleTimeSlots = rng_.range(1, 3);
  s->host = std::make_unique<sim::HostInstance>(o);
  s->block = s->host->block();
  s->root = s->block;
  // In one of ten cases the instance gets a root other than itself. Errors must then land in the
  // root's errorStatus, which is why the checks read s.root and not s.block.
  if (rng_.chance(10)) {
    s->rootHost = std::make_unique<sim::HostInstance>();
    s->root = s->rootHost->block();
    s->host->setRoot(s->root);
  }
  // Host words the block must leave alone, or OR bits into.
  if (rng_.chance(30))
    for (std::uint32_t& word : s->block->sizes) word = static_cast<std::uint32_t>(rng_.word());
  if (!two) {
    // Refused port counts reach the model through DeclarationHost in initialize(); refused
    // dimensions are copied into s->want below.
    s->host->refuse.setNumInputPorts = rng_.chance(3);
    s->host->refuse.setNumOutputPorts = rng_.chance(3);
    if (rng_.chance(5)) s->host->refuse.inputDims.insert(rng_.range(0, kNumInputPorts - 1));
    if (rng_.chance(5)) s->host->refuse.outputDims.insert(rng_.range(0, kNumOutputPorts - 1));
  }

  // An option set on the host but not mirrored here would later be reported as a fault of the
  // module, so a new option that affects its answers needs a line here as well.
  model::Instance& w = s->want;
  w.path = s->path;
  w.mode = o.mode;
  w.access = o.dataTypeAccess != nullptr;
  w.sizeService = o.dataTypeSize;
  w.inputDimsService = o.setInputPortDimsInfo;
  w.outputDimsService = o.setOutputPortDimsInfo;
  w.refusedInputDims = s->host->refuse.inputDims;
  w.refusedOutputDims = s->host->refuse.outputDims;
  // What the host's port-count services put in new records.
  for (std::int32_t p = 0; p < kNumInputPorts; ++p) {
    model::Port& port = w.input(p);
    port.dataTypeId = o.inputTemplate.dataTypeId;
    port.width = o.inputTemplate.width;
    port.numDims = o.inputTemplate.numDims;
    port.frame = getField(kInputFrameSetting, o.inputTemplate.attributes);
  }
  for (std::int32_t p = 0; p < kNumOutputPorts; ++p) {
    model::Port& port = w.output(p);
    port.dataTypeId = o.outputTemplate.dataTypeId;
    port.width = o.outputTemplate.width;
    // checkPorts() reads no dimension count from an output record and uses -1 in its place, so the
    // model holds the same.
    port.numDims = -1;
    port.frame = getField(kOutputFrameSetting, o.outputTemplate.attributes);
  }
  return s;
}

// Stand-alone initialization calls, well-formed and not: their outcome is
// fixed by their arguments.
void Session::standAloneCalls() {
  const int count = static_cast<int>(rng_.below(3));
  for (int i = 0; i < count; ++i) {
    const std::int32_t nrhs = rng_.range(2, 7);
    // Both zeros are expected to succeed. 0.5 and 4294967296.0 must be refused as no integer: the
    // latter is 2 to the power 32, which would become 0, a valid flag, if it simply wrapped to 32
    // bits. 1.0 and -1.0 are integers but invalid.
    static constexpr double kFlags[] = {0.0, -0.0, 0.0, 1.0, 0.5, 4294967296.0, -1.0};
    const double flag = kFlags[rng_.below(7)];
    // The flag is the fourth argument, index 3; the others are empty matrices. With 2 or 3
    // arguments no flag is passed at all, though the noted line still names the one drawn.
    std::vector<const vyArray*> prhs;
    for (std::int32_t a = 0; a < nrhs; ++a)
      prhs.push_back(a == 3 ? vyCreateDoubleScalar(flag) : vyCreateDoubleMatrix(0, 0, vyREAL));
    // Two slots are enough, as nlhs never exceeds 2 here.
    vyArray* plhs[2] = {nullptr, nullptr};
    const std::int32_t nlhs = rng_.chance(90) ? rng_.range(0, 1) : 2;
    const std::string call = "stand-alone init nlhs " + std::to_string(nlhs) + " nrhs " +
                             std::to_string(nrhs) + " flag " + std::to_string(flag);
    note(call);
    ++stats_.initCalls;
    ++stats_.calls;
    const sim::CallOutcome outcome = sim::callModule(module_, nlhs, plhs, nrhs, prhs.data());
    // The order of the tests is the order of precedence expected of the module: with 3 right-hand
    // and 2 left-hand arguments the complaint is about the right-hand side. An empty text means
    // that the call must succeed.
    std::string want;
    if (nrhs < 4)
      want = known::tooFewRightHand();
    else if (nlhs > 1)
      want = known::tooManyLeftHand();
    else if (flag == 0.5 || flag == 4294967296.0)
      want = known::flagNotInteger();
    else if (flag != 0.0)
      want = known::invalidFlag();
    if (!want.empty()) {
      if (outcome.completed || outcome.error != want)
        fail(call + ": \"" + outcome.error + "\", want \"" + want + "\"");
      continue;
    }
    if (!outcome.completed) fail(call + ": failed with \"" + outcome.error + "\"");
    model::Instance standAlone;
    // No host instance stands behind this call, so the model is told that there are no dimension
    // services.
    standAlone.inputDimsService = standAlone.outputDimsService = false;
    model::SizesWords words{};
    model::DeclarationHost host;
    host.standAlone = true;
    // Arguments past the fourth count as parameters: 7 arguments make 3 parameters, and 4 make
    // none.
    host.numParamsPassed = nrhs > 4 ? nrhs - 4 : 0;
    model::initialize(standAlone, words, host);
    const double* sizes = plhs[0] ? vyGetPr(plhs[0]) : nullptr;
    if (sizes == nullptr || vyGetNumberOfElements(plhs[0]) != kSizesWordCount)
      fail(call + ": no sizes vector");
    for (int e = 0; e < kSizesWordCount; ++e) {
      // Comparing bits instead of values tells -0.0 from 0.0, which == would not.
      const double expected = model::sizesElement(e, words[static_cast<std::size_t>(e)]);
      if (std::bit_cast<std::uint64_t>(sizes[e]) != std::bit_cast<std::uint64_t>(expected))
        fail(call + ": sizes vector element " + std::to_string(e) + " is " +
             std::to_string(sizes[e]) + ", model " + std::to_string(expected));
    }
  }
}

// Initializes one subject and answers whether the session may go on with it. False is no failure:
// a wrong module name or a refused port count is expected to end here, after its own checks.
bool Session::initialize(Subject& s) {
  current_ = &s;
  note("init on host instance, module name \"" + s.options.moduleName + "\"");
  ++stats_.initCalls;
  ++stats_.calls;
  // A copy by value, kept to see afterwards what the call changed. The model starts from the same
  // sizes words, because makeSubject() may have filled them with random bits that the declaration
  // must keep or combine with its own.
  const BlockInstance before = *s.block;
  model::SizesWords words;
  std::copy(std::begin(before.sizes), std::end(before.sizes), words.begin());
  const std::size_t traceBefore = s.host->trace().size();
  const sim::InitOutcome outcome = sim::initializeInstance(module_, s.block);

  // The name check must come before anything else in the module: the instance must be unchanged
  // byte for byte and the host's trace must not have grown.
  if (s.options.moduleName != known::kBlockName) {
    const std::string want = known::nameMismatch(s.options.moduleName.c_str());
    if (outcome.call.completed || outcome.call.error != want)
      fail("name check: \"" + outcome.call.error + "\", want \"" + want + "\"");
    if (std::memcmp(&before, s.block, sizeof before) != 0 || s.host->trace().size() != traceBefore)
      fail("a failed name check changed the instance or called a host service");
    return false;
  }
  if (!outcome.call.completed) fail("init failed: " + outcome.call.error);

  model::DeclarationHost host;
  host.refuseInputCount = s.host->refuse.setNumInputPorts;
  host.refuseOutputCount = s.host->refuse.setNumOutputPorts;
  // Works on words and s.want together, and reports how far the declaration got when the host
  // refused something. The checks below depend on that, so it has to run before them.
  const model::Declaration declared = model::initialize(s.want, words, host);

  const double* sizes = vyGetPr(outcome.sizesVector);
  if (sizes == nullptr || vyGetNumberOfElements(outcome.sizesVector) != kSizesWordCount)
    fail("init: no 38-element sizes vector");
  // Each word is checked in two places, in the instance and as an element of the returned vector,
  // the latter by its bits.
  for (int i = 0; i < kSizesWordCount; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const double expected = model::sizesElement(i, words[k]);
    if (s.block->sizes[i] != words[k] ||
        std::bit_cast<std::uint64_t>(sizes[i]) != std::bit_cast<std::uint64_t>(expected))
      fail("init: sizes word " + std::to_string(i) + " is " + hex(s.block->sizes[i]) +
           ", vector element " + std::to_string(sizes[i]) + ", model " + hex(words[k]));
  }
  // Only a complete declaration clears this word; after a partial one it must still hold what it
  // held before the call.
  if (s.block->zeroedWord != (declared.complete ? 0 : before.zeroedWord))
    fail("init: zeroedWord " + std::to_string(s.block->zeroedWord));
  checkErrorStatus(s, "init");
  // DynamicDimsInfo stands for "any record that says dynamic": checkServiceCalls() then looks at
  // the contents passed and not at the address.
  checkServiceCalls(s, traceBefore, "init", &DynamicDimsInfo);

  // The ports' other fields: declared values on the declared ports, the new
  // records' on the others.
  for (std::int32_t p = 0; declared.inputCountSet && p < kNumInputPorts; ++p) {
    // Ports count as declared from index 0 up. With one port declared before a refusal, port 0
    // must hold the declared values and the later ones still the template's.
    InputPortRecord want = s.options.inputTemplate;
    if (p < declared.inputsDeclared) {
      want.directFeedThrough = 1;
      want.complexSignal = 0;
      want.attributes = model::declaredInputAttributes(want.attributes);
    }
    InputPortRecord is = s.host->input(p);
    // Copying these fields from the record itself takes them out of the byte comparison.
    // checkPorts() below holds them against the model.
    want.width = is.width;
    want.numDims = is.numDims;
    want.dims = is.dims;
    want.dataTypeId = is.dataTypeId;
    if (std::memcmp(&want, &is, sizeof want) != 0)
      fail("init: input port " + std::to_string(p) + " record, attributes " + hex(is.attributes) +
           ", want " + hex(want.attributes));
  }
  for (std::int32_t p = 0; declared.outputCountSet && p < kNumOutputPorts; ++p) {
    OutputPortRecord want = s.options.outputTemplate;
    if (p < declared.outputsDeclared) {
      want.complexSignal = 0;
      want.attributes = model::declaredOutputAttributes(want.attributes);
    }
    OutputPortRecord is = s.host->output(p);
    want.width = is.width;
    want.dataTypeId = is.dataTypeId;
    if (std::memcmp(&want, &is, sizeof want) != 0)
      fail("init: output port " + std::to_string(p) + " record, attributes " + hex(is.attributes) +
           ", want " + hex(want.attributes));
  }
  checkPorts(s, nullptr, "init");
  if (!declared.complete) return false;  // a host would not go on with a partial declaration

  // What the host refuses from now on: now and then an output's or an input's dimensions.
  s.host->refuse.inputDims.clear();
  s.host->refuse.outputDims.clear();
  if (rng_.chance(20)) s.host->refuse.outputDims.insert(rng_.range(0, kNumOutputPorts - 1));
  if (rng_.chance(10)) s.host->refuse.inputDims.insert(rng_.range(0, kNumInputPorts - 1));
  // The model must get the sets after the last change to them, as it decides from its own copy
  // whether a dimension call is refused.
  s.want.refusedInputDims = s.host->refuse.inputDims;
  s.want.refusedOutputDims = s.host->refuse.outputDims;
  const bool two = options_.instances > 1;
  for (std::int32_t p = 0; p < model::kPortCount; ++p) {
    // The ports of a pair are always connected; otherwise about 15 in 100 are not. The value goes
    // to the model and to the host record alike.
    const bool connected = two || rng_.chance(85);
    s.want.ports[static_cast<std::size_t>(p)].connected = connected;
    (p < kNumInputPorts ? s.host->input(p).connected
                        : s.host->output(p - kNumInputPorts).connected) = connected ? 1 : 0;
  }
  // Set last: until now fail() and snapshotAll() have passed over this subject.
  s.live = true;
  return true;
}

// Gives the instance a type (input 0 proposed as typeId) and the same
// width on every port, as a host's propagation would.
void Session::settle(Subject& s, std::int32_t typeId, std::int32_t width) {
  // dataTypeCall() and dimsCall() act on current_, so it has to be set before them.
  current_ = &s;
  dataTypeCall(true, 0, typeId);
  auto dims = std::make_unique<std::int32_t[]>(2);
  dims[0] = width;
  dims[1] = 1;
  auto info = std::make_unique<DimsInfo>(DimsInfo{width, 2, dims.get()});
  for (std::int32_t p = 0; p < kNumInputPorts; ++p) dimsCall(true, p, info.get(), false);
  // The port records hold a dims pointer that checkPorts() reads again after later calls, so the
  // arrays live as long as the session. Moving the owner does not move the array, and info->dims
  // stays valid.
  dimsStore_.push_back(std::move(dims));
  dimsInfos_.push_back(std::move(info));
}

// ---- calls -----------------------------------------------------------------------

std::int32_t Session::pickId() {
  // Two of the eight values fall to the default, and two more draw a described id, so half the
  // calls propose a described type and ports often agree. The others try -1, low ids, ids around
  // the registered ones and arbitrary words.
  switch (rng_.below(8)) {
    case 0:
      return -1;
    case 1:
      return rng_.range(0, 8);
    case 2:
    case 3:
      return rng_.range(kDescribedFirst, kDescribedFirst + kDescribedCount - 1);
    case 4:
      // range() includes both ends: with 2 types registered it draws 9, 10 or 11, and with none
      // just 9.
      return rng_.range(9, 9 + fxpHostRegisteredTypeCount());
    case 5:
      return rng_.word();
    default:
      return kDescribedFirst;
  }
}

double Session::flagValue(double flag) {
  // Other doubles that convert to the same flag.
  switch (rng_.below(6)) {
    // For flag 113 the two variants are 113.75 and 4294967409, and either must reach the same
    // method as 113.
    case 0:
      return flag + 0.75;
    case 1:
      return flag + 4294967296.0;
    default:
      return flag;
  }
}

// The caller has set the arguments (sim::setMethodArgs) before its snapshot.
void Session::invoke(double flag, const sim::MethodArgs& args, void (*direct)(BlockInstance*)) {
  // About a third of the calls skip the entry function and go straight to the method slot in the
  // instance. A null direct means that the call exists only as a flag. The slot returns no
  // outcome, so checkAll() alone judges it.
  if (direct != nullptr && rng_.chance(35)) {
    ++stats_.slotCalls;
    direct(current_->block);
    return;
  }
  ++stats_.methodCalls;
  const sim::CallOutcome outcome = sim::methodCall(module_, current_->block, flagValue(flag), args);
  if (!outcome.completed) fail("method call ended by kivErrMsgTxt: " + outcome.error);
}

// Proposes a type for one port of the current instance and checks the result. The model learns of
// the proposal only after the module's call, but before checkAll(), which compares the two.
void Session::dataTypeCall(bool input, std::int32_t port, std::int32_t id) {
  Subject& s = *current_;
  const std::string call =
      std::string(input ? "mdlSetInputPortDataType(" : "mdlSetOutputPortDataType(") +
      std::to_string(port) + ", " + std::to_string(id) + ")";
  note(call);
  sim::MethodArgs args;
  args.callArg = port;
  args.intArg = id;
  const auto before = prepare(args);
  // The unary plus turns each lambda into a plain function pointer; without it the two branches of
  // the conditional would have different types. Both read their arguments back from the instance,
  // where prepare() has put them.
  invoke(
      input ? 113.0 : 114.0, args,
      input ? +[](BlockInstance*
                      b) { b->inputPortDataTypeMethod(b, callArg(b), b->hostContext->intArg); }
            : +[](BlockInstance* b) {
                b->outputPortDataTypeMethod(b, callArg(b), b->hostContext->intArg);
              });
  model::TypeRules rules(library_, s.want);
  if (input)
    rules.setInputType(port, id);
  else
    rules.setOutputType(port, id);
  checkAll(before, call, nullptr, nullptr);
}

void Session::randomDataTypeCall() {
  const bool input = rng_.chance(55);
  const std::int32_t port =
      input ? rng_.range(0, kNumInputPorts - 1) : rng_.range(0, kNumOutputPorts - 1);
  dataTypeCall(input, port, pickId());
}

// With widthFlag the same arguments go out under flag 115 or 116, where the model expects only an
// error text and no change to the port. The caller must keep info and its dims alive, as settle()
// and randomDimsCall() do.
void Session::dimsCall(bool input, std::int32_t port, const DimsInfo* info, bool widthFlag) {
  Subject& s = *current_;
  std::string call =
      std::string(input ? "mdlSetInputPortDimensionInfo(" : "mdlSetOutputPortDimensionInfo(") +
      std::to_string(port) + ", " + dimsText(info->width, info->numDims, info->dims) + ")";
  if (widthFlag) call += " as width call";
  note(call);
  sim::MethodArgs args;
  args.callArg = port;
  args.dimsArg = info;
  // The width call takes its width from the integer argument, the dimension call from dimsArg.
  args.intArg = info->width;
  const auto before = prepare(args);
  if (widthFlag) {
    invoke(input ? 115.0 : 116.0, args, nullptr);
    s.want.error = model::dispatch(input ? 115 : 116).text;
  } else {
    invoke(
        input ? 126.0 : 127.0, args,
        input ? +[](BlockInstance*
                        b) { b->inputPortDimsMethod.dims(b, callArg(b), b->hostContext->dimsArg); }
              : +[](BlockInstance* b) {
                  b->outputPortDimsMethod.dims(b, callArg(b), b->hostContext->dimsArg);
                });
    model::DimsRules rules(s.want);
    if (input)
      rules.setInputDims(port, *info);
    else
      rules.setOutputDims(port, *info);
  }
  // Passing info on makes checkServiceCalls() demand that the module hands the host this very
  // pointer.
  checkAll(before, call, info, nullptr);
}

void Session::randomDimsCall() {
  const bool input = rng_.chance(65);
  const std::int32_t port =
      input ? rng_.range(0, kNumInputPorts - 1) : rng_.range(0, kNumOutputPorts - 1);
  auto info = std::make_unique<DimsInfo>();
  // Usually 1 or 2 dimensions, otherwise -1 to 3; the array of 4 holds the largest case.
  const std::int32_t numDims = rng_.chance(85) ? rng_.range(1, 2) : rng_.range(-1, 3);
  auto dims = std::make_unique<std::int32_t[]>(4);
  std::int32_t width = 1;
  bool unknown = false;
  // Mostly the shape of the other inputs, so that propagation reaches the outputs.
  const std::int32_t common = rng_.chance(70) ? 4 : rng_.range(-1, 6);
  for (std::int32_t i = 0; i < numDims; ++i) {
    // The width is the product of the dimensions unless one of them is negative: 4 and 1 give 4,
    // while 4 and -1 give -1, the unknown width.
    const auto k = static_cast<std::size_t>(i);
    dims[k] = i == 0 ? common : (rng_.chance(80) ? 1 : rng_.range(-1, 3));
    if (dims[k] < 0)
      unknown = true;
    else
      width *= dims[k];
  }
  info->numDims = numDims;
  // Without dimensions the pointer is null, and the width is any value from -1 to 6 that nothing
  // backs.
  info->dims = numDims > 0 ? dims.get() : nullptr;
  info->width = numDims > 0 ? (unknown ? -1 : width) : rng_.range(-1, 6);
  // Width-mode flags are refused in dims mode; now and then ask with them.
  dimsCall(input, port, info.get(), rng_.chance(5));
  dimsStore_.push_back(std::move(dims));
  dimsInfos_.push_back(std::move(info));
}

// This method sits in the extension table and not in the instance itself, so the direct call goes
// through extMethods.
void Session::frameCall(std::int32_t port, std::int32_t value) {
  Subject& s = *current_;
  const std::string call =
      "mdlSetInputPortFrameData(" + std::to_string(port) + ", " + std::to_string(value) + ")";
  note(call);
  sim::MethodArgs args;
  args.callArg = port;
  args.intArg = value;
  const auto before = prepare(args);
  invoke(128.0, args, [](BlockInstance* b) {
    b->extMethods->inputPortFrameDataMethod(b, callArg(b), b->hostContext->intArg);
  });
  model::DimsRules(s.want).setInputFrame(port, value);
  checkAll(before, call, nullptr, nullptr);
}

// Calls sim::methodCall() itself because the exact flag matters here: invoke() might replace it by
// another double, and these flags have no slot to call directly.
void Session::otherFlagCall(double flag) {
  Subject& s = *current_;
  const std::string call = "method call flag " + std::to_string(flag);
  note(call);
  sim::MethodArgs args;
  args.callArg = rng_.range(-2, 2);
  args.intArg = rng_.word();
  args.sampleTimeArg = 0.1;
  args.offsetTimeArg = 0.0;
  const auto before = prepare(args);
  ++stats_.methodCalls;
  const sim::CallOutcome outcome = sim::methodCall(module_, s.block, flag, args);
  if (!outcome.completed) fail(call + ": ended by kivErrMsgTxt: " + outcome.error);
  // The model converts the flag as the module should and looks up where it leads. Unless that is
  // an error text, the call must leave no trace in the instance.
  const model::Dispatch d = model::dispatch(model::convertFlag(flag));
  if (d.reaches == model::Reaches::text) s.want.error = d.text;
  checkAll(before, call, nullptr, nullptr);
}

void Session::sampleTimeCall() {
  Subject& s = *current_;
  note("mdlDeclareSampleTimes");
  const auto before = prepare(sim::MethodArgs{});
  invoke(101.0, sim::MethodArgs{}, [](BlockInstance* b) { b->sampleTimesMethod(b); });
  // The first slot must hold period -1 and offset 1; further slots, if the host gave more than
  // one, must hold zeros.
  for (std::int32_t i = 0; i < s.options.sampleTimeSlots; ++i) {
    const double period = i == 0 ? -1.0 : 0.0;
    const double offset = i == 0 ? 1.0 : 0.0;
    if (s.block->sampleTimes[i] != period || s.block->offsetTimes[i] != offset)
      fail("sample time " + std::to_string(i) + ": period " +
           std::to_string(s.block->sampleTimes[i]) + " offset " +
           std::to_string(s.block->offsetTimes[i]));
  }
  checkAll(before, "mdlDeclareSampleTimes", nullptr, nullptr);
}

// Runs one output step on fresh signals and compares each element with the reference. Four things
// are checked on the way: no allocation, right values below the count, nothing written beyond it,
// and the usual state through checkAll().
void Session::outputsCall() {
  Subject& s = *current_;
  // The widths: the inputs' common width as propagation left it, one the host
  // chose for all five ports, or now and then a different one per port.
  // The host lends the widths for this step only and puts back what
  // propagation left, so that later propagation calls find the ports as
  // they were.
  std::int32_t widths[model::kPortCount];
  // Taken from the model before the widths are overwritten, and written back to both sides at the
  // end.
  std::int32_t propagated[model::kPortCount];
  for (std::int32_t p = 0; p < model::kPortCount; ++p)
    propagated[p] = s.want.ports[static_cast<std::size_t>(p)].width;
  const std::int32_t common = s.host->input(0).width;
  // Kinds 0 to 3 use input 0's width if it lies between -1 and 4096. Kinds 4 to 7, and an unusable
  // width, draw one value at port 0 that the others copy from kInputD's slot, which must therefore
  // be filled first. Kinds 8 and 9 draw a width for each port.
  const std::uint32_t kind = rng_.below(10);
  for (std::int32_t p = 0; p < model::kPortCount; ++p) {
    if (kind < 4 && common >= -1 && common <= 4096)
      widths[p] = common;
    else if (kind < 8)
      widths[p] =
          p == 0 ? (rng_.chance(5) ? -1 : rng_.range(0, 64)) : widths[model::inputSlot(kInputD)];
    else
      widths[p] = rng_.range(-1, 64);
  }
  for (std::int32_t p = 0; p < model::kPortCount; ++p) {
    // A width of -1 or 0 gives an empty signal, while the record and the model keep the width as
    // drawn.
    const std::int32_t n = widths[p] > 0 ? widths[p] : 0;
    (p < kNumInputPorts ? s.host->input(p).width : s.host->output(p - kNumInputPorts).width) =
        widths[p];
    s.want.ports[static_cast<std::size_t>(p)].width = widths[p];
    s.signals[p] = p < kNumInputPorts ? s.host->giveInputSignal(p, n)
                                      : s.host->giveOutputSignal(p - kNumInputPorts, n);
    s.signalCount[p] = n;
  }
  std::int32_t* d = s.signals[model::inputSlot(kInputD)];
  std::int32_t* q = s.signals[model::inputSlot(kInputQ)];
  std::int32_t* theta = s.signals[model::inputSlot(kInputTheta)];
  std::int32_t* alpha = s.signals[model::outputSlot(kOutputAlpha)];
  std::int32_t* beta = s.signals[model::outputSlot(kOutputBeta)];
  // Marks output elements before the step. One past the computed count that no longer holds this
  // word was written by the module.
  constexpr std::int32_t kUntouched = 0x0BADF00D;
  // A fifth of the elements are special: small values around zero for d, and for q the smallest
  // 32-bit integer, whose negation does not fit in 32 bits.
  for (std::int32_t i = 0; i < widths[model::inputSlot(kInputD)]; ++i)
    d[i] = rng_.chance(20) ? rng_.range(-4, 4) : rng_.word();
  for (std::int32_t i = 0; i < widths[model::inputSlot(kInputQ)]; ++i)
    q[i] = rng_.chance(20) ? INT32_MIN : rng_.word();
  for (std::int32_t i = 0; i < widths[model::inputSlot(kInputTheta)]; ++i) theta[i] = rng_.word();
  for (std::int32_t i = 0; i < widths[model::outputSlot(kOutputAlpha)]; ++i) alpha[i] = kUntouched;
  for (std::int32_t i = 0; i < widths[model::outputSlot(kOutputBeta)]; ++i) beta[i] = kUntouched;

  const bool viaEntry = rng_.chance(60);
  const std::int32_t callArgValue = rng_.chance(30) ? -2 : rng_.range(-1, 2);
  std::string call = "outputs widths";
  for (const std::int32_t w : widths) call += " " + std::to_string(w);
  call += viaEntry ? " via flag 104" : " via slot";
  note(call);
  sim::MethodArgs args;
  args.callArg = callArgValue;
  // Comes after the signals are filled and the widths set, so the snapshot holds the inputs as the
  // module will see them.
  const auto before = prepare(args);

  // The call itself, with nothing of the host's in between, counted.
  vyArray* flag = vyCreateDoubleScalar(104.0);
  // The arguments are laid out by hand and the entry is called without sim::methodCall(), so only
  // the module runs while allocations are counted. The instance travels as the second left-hand
  // pointer and the flag as the fourth argument, with nlhs -1.
  vyArray* plhs[2] = {nullptr, reinterpret_cast<vyArray*>(s.block)};
  const vyArray* prhs[4] = {nullptr, nullptr, nullptr, flag};
  ++stats_.outputSteps;
  // The flag array and the call text are built before this line, and the failure text after
  // stop(), because each of them may allocate.
  allocations::start();
  if (viaEntry) {
    module_.kivFunction(-1, plhs, 4, prhs);
  } else {
    s.block->outputsMethod(s.block, callArgValue == -2 ? -2 : 0);
  }
  const std::size_t allocated = allocations::stop();
  if (allocated != 0)
    fail(call + ": the output step made " + std::to_string(allocated) + " allocations");

  // The fraction length comes from output 0's type, asked once.
  const std::int32_t fl =
      model::TypeRules(library_, s.want).fractionLength(s.want.output(0).dataTypeId);
  // The module computes min(widths) elements, never more than any array
  // holds. For a fraction length outside the kernel's domain (0 to 30, or a
  // failed query) what it writes there means nothing and is not compared;
  // beyond the count nothing may be written.
  std::int32_t count = widths[model::inputSlot(kInputD)];
  // Widths 5 3 5 5 5 give a count of 3. One width of -1 gives -1, and then no element may be
  // written.
  for (const std::int32_t w : widths) count = w < count ? w : count;
  const bool computed = count > 0 && fl >= 0 && fl <= 30;
  for (std::int32_t i = 0;
       i < widths[model::outputSlot(kOutputAlpha)] || i < widths[model::outputSlot(kOutputBeta)];
       ++i) {
    // With a fraction length outside the domain, elements below the count are skipped, but those
    // past it must still hold the marker.
    if (!computed && i < count) continue;
    const bool inLoop = computed && i < count;
    // The inputs are read only below the count: past it, d, q or theta may be shorter than the
    // output being checked.
    const reference64::AlphaBeta want = inLoop ? reference64::inversePark(d[i], q[i], theta[i], fl)
                                               : reference64::AlphaBeta{kUntouched, kUntouched};
    const bool alphaWrong = i < widths[model::outputSlot(kOutputAlpha)] && alpha[i] != want.alpha;
    const bool betaWrong = i < widths[model::outputSlot(kOutputBeta)] && beta[i] != want.beta;
    if (alphaWrong || betaWrong) {
      char text[256];
      std::snprintf(
          text, sizeof text,
          ": element %d of %d (fl %d, d 0x%08X q 0x%08X theta 0x%08X): alpha 0x%08X beta "
          "0x%08X, want 0x%08X 0x%08X",
          i, count, fl, static_cast<unsigned>(inLoop ? d[i] : 0),
          static_cast<unsigned>(inLoop ? q[i] : 0), static_cast<unsigned>(inLoop ? theta[i] : 0),
          static_cast<unsigned>(i < widths[model::outputSlot(kOutputAlpha)] ? alpha[i] : 0),
          static_cast<unsigned>(i < widths[model::outputSlot(kOutputBeta)] ? beta[i] : 0),
          static_cast<unsigned>(want.alpha), static_cast<unsigned>(want.beta));
      fail(call + text);
    }
  }
  if (computed) stats_.outputElementsChecked += static_cast<std::uint64_t>(count);
  // Naming s here exempts its output signals from the comparison with the snapshot. Its inputs,
  // and every signal of another instance, must be unchanged.
  checkAll(before, call, nullptr, &s);
  // Must follow checkAll(), which compares the records with the model while both still hold the
  // lent widths.
  for (std::int32_t p = 0; p < model::kPortCount; ++p) {
    (p < kNumInputPorts ? s.host->input(p).width : s.host->output(p - kNumInputPorts).width) =
        propagated[p];
    s.want.ports[static_cast<std::size_t>(p)].width = propagated[p];
  }
}

// Arms a failure of the n-th request or registration from now, in the library and in the model
// with the same n. Nothing is checked here: the effect shows in whichever later call reaches that
// count.
void Session::armFault() {
  ++stats_.faultsArmed;
  switch (rng_.below(3)) {
    case 0: {
      const std::int32_t n = rng_.range(1, 12);
      fxpHostFailPropertiesRequest(n);
      library_.failRequest(n);
      note("property request +" + std::to_string(n) + " fails");
      break;
    }
    case 1: {
      const std::int32_t n = rng_.range(1, 4);
      const char* text =
          fxpHostFailRegistrationWithText(n, "stand-in library: registration refused");
      // Keeps the address the library will deliver, by which checkErrorStatus() recognizes an
      // injected text.
      injectedTexts_.push_back(text);
      library_.failRegistrationWithText(n, text);
      note("registration +" + std::to_string(n) + " fails with a text");
      break;
    }
    default: {
      const std::int32_t n = rng_.range(1, 4);
      fxpHostFailRegistrationWithId(n);
      library_.failRegistrationWithId(n);
      note("registration +" + std::to_string(n) + " delivers -10");
      break;
    }
  }
}

// The host changes its side between calls: a dimension refusal, a port's
// connection, an output's width forgotten, a frame setting of 2 (which reads
// as inherited), or it reads and clears errorStatus.
void Session::changeHost() {
  Subject& s = *current_;
  // Of the 13 values, 12 changes a frame setting, 0 to 4 toggle a refusal, 5 and 6 forget a width,
  // 7 and 8 toggle a connection, and 9 to 11 clear the error.
  const std::uint32_t what = rng_.below(13);
  if (what == 12) {
    const std::int32_t port = rng_.range(0, model::kPortCount - 1);
    if (port < kNumInputPorts)
      setFrameSetting(s.host->input(port), 2);
    else
      setFrameSetting(s.host->output(port - kNumInputPorts), 2);
    s.want.ports[static_cast<std::size_t>(port)].frame = 2;
    note("host sets the frame setting of port " + std::to_string(port) + " to 2");
    return;
  }
  if (what < 5) {
    const bool input = rng_.chance(60);
    const std::int32_t port =
        input ? rng_.range(0, kNumInputPorts - 1) : rng_.range(0, kNumOutputPorts - 1);
    auto& refused = input ? s.host->refuse.inputDims : s.host->refuse.outputDims;
    auto& modelled = input ? s.want.refusedInputDims : s.want.refusedOutputDims;
    // erase() answers how many entries it removed, so a port that was not refused before is added,
    // and one that was is released.
    if (!refused.erase(port)) refused.insert(port);
    modelled = refused;
    note(std::string("toggle refusal of ") + (input ? "input " : "output ") + std::to_string(port));
  } else if (what < 7) {
    const std::int32_t port = rng_.range(0, kNumOutputPorts - 1);
    // The record and the model change together; the next propagation then finds this output
    // without a known width.
    s.host->output(port).width = -1;
    s.want.output(port).width = -1;
    note("host forgets the width of output " + std::to_string(port));
  } else if (what < 9) {
    const std::int32_t port = rng_.range(0, model::kPortCount - 1);
    model::Port& m = s.want.ports[static_cast<std::size_t>(port)];
    m.connected = !m.connected;
    (port < kNumInputPorts ? s.host->input(port).connected
                           : s.host->output(port - kNumInputPorts).connected) = m.connected;
    note("toggle connection of port " + std::to_string(port));
  } else {
    note("host clears errorStatus");
    // The error is stored in the root, which need not be the block, so it is cleared there.
    s.root->errorStatus = nullptr;
    s.want.error = nullptr;
  }
}

void Session::step() {
  ++stats_.calls;
  // The limits are cumulative: below 25 is a type call, 25 to 44 a dimension call, and so on,
  // which gives output steps 22 of 100 picks (63 to 84).
  const std::uint32_t pick = rng_.below(100);
  if (pick < 25) {
    randomDataTypeCall();
  } else if (pick < 45) {
    randomDimsCall();
  } else if (pick < 52) {
    frameCall(rng_.range(0, kNumInputPorts - 1), rng_.chance(90) ? rng_.range(-2, 3) : rng_.word());
  } else if (pick < 60) {
    // The flags left out between 100 and 134 (101, 104, 113 to 116 and 126 to 128) have call
    // methods of their own with a fuller model. 0, -1 and 1e10 lie outside that range.
    static constexpr double kFlags[] = {100, 102, 103, 105, 106, 107, 108, 109, 110, 111,
                                        112, 117, 118, 119, 120, 121, 122, 123, 124, 125,
                                        129, 130, 131, 132, 133, 134, 0,   -1,  1e10};
    double flag = kFlags[rng_.below(sizeof kFlags / sizeof kFlags[0])];
    if (rng_.chance(5)) flag = std::bit_cast<double>(0x7FF8000000000001u);  // a NaN
    otherFlagCall(flag);
  } else if (pick < 63) {
    sampleTimeCall();
  } else if (pick < 85) {
    outputsCall();
  } else if (pick < 92) {
    armFault();
  } else {
    changeHost();
  }
}

void Session::run() {
  // Comes first because it clears the libraries and describes the types; anything done with them
  // earlier would be lost.
  setUpLibraries();
  for (int i = 0; i < options_.instances; ++i) subjects_.push_back(makeSubject(i));
  standAloneCalls();
  // These pointers stay valid because subjects_ owns the subjects through unique_ptr and does not
  // change from here on.
  std::vector<Subject*> live;
  for (const auto& s : subjects_)
    if (initialize(*s)) live.push_back(s.get());
  if (options_.instances > 1) {
    // makeSubject() gives a pair no reason to be refused, so here a subject that is not live is a
    // failure, unlike in a session with one instance.
    if (live.size() != subjects_.size()) fail("an instance of the pair did not initialize");
    // Different types and widths: Q12 on 3 x 1 signals, Q24 on 5 x 1.
    settle(*live[0], kDescribedFirst, 3);
    settle(*live[1], kDescribedFirst + 1, 5);
  }
  // A single instance whose initialization was rightly refused ends the session here, as a
  // success.
  if (live.empty()) return;
  // Scales with the instances: one gets 10 to 90 steps, two share 20 to 180.
  const std::int32_t steps = rng_.range(10, 90) * options_.instances;
  for (std::int32_t i = 0; i < steps; ++i) {
    current_ = live[rng_.below(static_cast<std::uint32_t>(live.size()))];
    step();
  }
}

// ---- checks --------------------------------------------------------------------------

Session::Snapshot Session::snapshot(Subject& s) {
  // Copies records and signal contents by value, so later changes through the pointers do not
  // reach the snapshot. Of the trace only the length is kept: entries from there on belong to the
  // call being checked.
  Snapshot snap{
      *s.block, *s.block->hostContext, *s.block->extMethods, {}, {}, s.host->trace().size(), {}};
  for (std::int32_t p = 0; p < kNumInputPorts; ++p) snap.inputs.push_back(s.host->input(p));
  for (std::int32_t p = 0; p < kNumOutputPorts; ++p) snap.outputs.push_back(s.host->output(p));
  for (std::int32_t p = 0; p < model::kPortCount; ++p)
    snap.signals.emplace_back(s.signals[p], s.signals[p] + s.signalCount[p]);
  return snap;
}

// Sets the call's arguments in the current instance, as the host does
// before a call, and takes the snapshots the call is checked against.
std::vector<Session::Snapshot> Session::prepare(const sim::MethodArgs& args) {
  // The arguments must be in place before the snapshot, since checkSubject() demands that the host
  // context is the same after the call as in the snapshot.
  sim::setMethodArgs(current_->block, args);
  return snapshotAll();
}

// One snapshot for each live subject, in the order of subjects_. checkAll() pairs them by that
// order, so no subject may go live between the two.
std::vector<Session::Snapshot> Session::snapshotAll() {
  std::vector<Snapshot> all;
  for (const auto& s : subjects_)
    if (s->live) all.push_back(snapshot(*s));
  return all;
}

// Checks the shared libraries once, then every live subject and not just the called one: a call on
// one instance must not show in another. For the others no DimsInfo applies, and their model
// expects no service calls.
void Session::checkAll(const std::vector<Snapshot>& before, const std::string& call,
                       const DimsInfo* passed, const Subject* outputsWritten) {
  checkLibraries(call);
  std::size_t k = 0;
  for (const auto& s : subjects_) {
    if (!s->live) continue;
    const bool called = s.get() == current_;
    checkSubject(*s, before[k++], called ? call : call + " (on the other instance)",
                 called ? passed : nullptr, s.get() == outputsWritten);
  }
}

void Session::checkSubject(Subject& s, const Snapshot& before, const std::string& call,
                           const DimsInfo* passed, bool outputsWritten) {
  checkErrorStatus(s, call);
  if (const std::string damage = s.host->guardDamage(); !damage.empty())
    fail(call + ": guard words damaged\n" + damage);
  // The error pointer has just been checked and may change, so the copy takes the old one back;
  // any remaining byte that differs is a change the module must not make.
  BlockInstance now = *s.block;
  now.errorStatus = before.block.errorStatus;
  if (std::memcmp(&now, &before.block, sizeof now) != 0)
    fail(call + ": the instance changed beyond errorStatus");
  if (std::memcmp(s.block->hostContext, &before.context, sizeof before.context) != 0)
    fail(call + ": the host context changed");
  if (std::memcmp(s.block->extMethods, &before.ext, sizeof before.ext) != 0)
    fail(call + ": the extension method table changed");
  checkPorts(s, &before, call);
  checkServiceCalls(s, before.traceSize, call, passed);
  for (std::int32_t p = 0; p < model::kPortCount; ++p) {
    if (outputsWritten && p >= kNumInputPorts) continue;
    const auto& was = before.signals[static_cast<std::size_t>(p)];
    if (!std::equal(was.begin(), was.end(), s.signals[p]))
      fail(call + ": the signal of port " + std::to_string(p) + " changed");
  }
}

void Session::checkErrorStatus(Subject& s, const std::string& call) {
  // With a separate root the instance's own errorStatus has to stay null.
  if (s.root != s.block && s.block->errorStatus != nullptr)
    fail(call + ": error stored in the instance, not in its root");
  const char* status = s.root->errorStatus;
  const char* want = s.want.error;
  // A text from the library must arrive as the same pointer, so a copy with equal characters
  // fails. The module's own messages are compared by content, and two null pointers count as
  // equal.
  const bool injected =
      std::find(injectedTexts_.begin(), injectedTexts_.end(), want) != injectedTexts_.end();
  const bool same = injected ? status == want
                             : (status == want || (status != nullptr && want != nullptr &&
                                                   std::strcmp(status, want) == 0));
  if (!same)
    fail(call + ": errorStatus " + shown(status) + ", model " + shown(want) +
         (injected ? " (the library's text, by address)" : ""));
  // Injected texts are counted under one label, the others under their own wording.
  if (status != nullptr) ++stats_.errorTexts[injected ? "(injected registration text)" : status];
}

// Compares type, width, dimensions and frame setting of each port with the model. Without a
// snapshot, as from initialize(), the test for changes in the other fields is left out.
void Session::checkPorts(Subject& s, const Snapshot* before, const std::string& call) {
  for (std::int32_t p = 0; p < model::kPortCount; ++p) {
    const bool input = p < kNumInputPorts;
    if ((input ? static_cast<const void*>(s.block->inputPorts) : s.block->outputPorts) == nullptr)
      continue;  // a refused port count: no records
    const model::Port& want = s.want.ports[static_cast<std::size_t>(p)];
    std::int32_t id, width, numDims = -1;
    const std::int32_t* dims = nullptr;
    std::uint32_t frame;
    if (input) {
      InputPortRecord is = s.host->input(p);
      id = is.dataTypeId, width = is.width, numDims = is.numDims, dims = is.dims;
      frame = frameSetting(is);
      if (before != nullptr) {
        // Every field the rules do not speak of stays as it was.
        InputPortRecord was = before->inputs[static_cast<std::size_t>(p)];
        // The fields the model covers are taken over from the present record, so the byte
        // comparison sees only the rest. The model comparison further down judges these.
        was.dataTypeId = is.dataTypeId, was.width = is.width, was.numDims = is.numDims;
        was.dims = is.dims;
        setFrameSetting(was, frame);
        if (std::memcmp(&was, &is, sizeof was) != 0)
          fail(call + ": input port " + std::to_string(p) + " record changed beyond the model");
      }
    } else {
      OutputPortRecord is = s.host->output(p - kNumInputPorts);
      id = is.dataTypeId, width = is.width;
      frame = frameSetting(is);
      if (before != nullptr) {
        OutputPortRecord was = before->outputs[static_cast<std::size_t>(p - kNumInputPorts)];
        was.dataTypeId = is.dataTypeId, was.width = is.width;
        setFrameSetting(was, frame);
        if (std::memcmp(&was, &is, sizeof was) != 0)
          fail(call + ": output port " + std::to_string(p - kNumInputPorts) +
               " record changed beyond the model");
      }
    }
    // With no dimensions (numDims of zero or less) the pointer is not looked at. Otherwise it must
    // not be null and must lead to the model's values; outputs have none to compare.
    const bool dimsSame =
        !input || (numDims == want.numDims &&
                   (numDims <= 0 ||
                    (dims != nullptr && std::equal(want.dims.begin(), want.dims.end(), dims))));
    if (id != want.dataTypeId || width != want.width || frame != want.frame || !dimsSame) {
      const std::string name =
          (input ? "input " : "output ") + std::to_string(input ? p : p - kNumInputPorts);
      fail(call + ": " + name + " holds id " + std::to_string(id) + ", " +
           dimsText(width, input ? numDims : 0, dims) + " (numDims " + std::to_string(numDims) +
           "), frame " + std::to_string(frame) + "; model id " + std::to_string(want.dataTypeId) +
           ", " + dimsText(want.width, input ? want.numDims : 0, want.dims.data()) + " (numDims " +
           std::to_string(want.numDims) + "), frame " + std::to_string(want.frame));
    }
  }
}

// The port-count and dimension services called since `from`, against the
// model's list; every dimension call must pass the host's DimsInfo unchanged.
void Session::checkServiceCalls(Subject& s, std::size_t from, const std::string& call,
                                const DimsInfo* passed) {
  const auto& trace = s.host->trace();
  std::vector<const sim::TraceEntry*> made;
  // Size queries are left out, since the model lists only port-count and dimension calls.
  for (std::size_t i = from; i < trace.size(); ++i)
    if (trace[i].service != sim::HostService::dataTypeSize) made.push_back(&trace[i]);
  const auto& want = s.want.expectedCalls;
  std::string text;
  bool same = made.size() == want.size();
  for (std::size_t i = 0; i < made.size(); ++i) {
    const sim::TraceEntry& e = *made[i];
    // Collected even after the first difference, so that a failure shows the full list of calls
    // made.
    text += "\n    " + e.text();
    if (!same) continue;
    const model::ServiceCall& w = want[i];
    using Kind = model::ServiceCall;
    const sim::HostService service =
        w.kind == Kind::inputCount    ? sim::HostService::setNumInputPorts
        : w.kind == Kind::outputCount ? sim::HostService::setNumOutputPorts
        : w.kind == Kind::inputDims   ? sim::HostService::setInputPortDimsInfo
                                      : sim::HostService::setOutputPortDimsInfo;
    const bool dimsService = w.kind == Kind::inputDims || w.kind == Kind::outputDims;
    // Dynamic dimensions are recognized by content (width and count -1, no values). In any other
    // case the address must be the one the host passed in.
    const bool argumentsRight =
        !dimsService ||
        (passed == &DynamicDimsInfo ? e.width == -1 && e.numDims == -1 && e.dims.empty()
                                    : e.dimsInfo == passed);
    if (e.service != service || e.argument != w.port || !argumentsRight) same = false;
  }
  if (!same) {
    std::string wanted;
    for (const auto& w : want)
      wanted += " " + std::to_string(static_cast<int>(w.kind)) + ":" + std::to_string(w.port);
    fail(call + ": host services called differ from the model's (kind:port" + wanted + "):" + text);
  }
  // The list covers one call. If it were not emptied, the next check would expect these services
  // again.
  s.want.expectedCalls.clear();
}

void Session::checkLibraries(const std::string& call) {
  // The counts are compared first, so the loops below can index the model's list with the
  // library's numbers.
  const int shownCount = kivWarningCount();
  if (shownCount != static_cast<int>(library_.warnings.size()))
    fail(call + ": " + std::to_string(shownCount) + " warnings shown, model " +
         std::to_string(library_.warnings.size()));
  for (int i = warningsChecked_; i < shownCount; ++i)
    if (library_.warnings[static_cast<std::size_t>(i)] != kivWarningText(i))
      fail(call + ": warning " + std::to_string(i) + " is \"" + kivWarningText(i) + "\", model \"" +
           library_.warnings[static_cast<std::size_t>(i)] + "\"");
  if (fxpHostPropertiesRequestCount() != library_.requests)
    fail(call + ": " + std::to_string(fxpHostPropertiesRequestCount()) +
         " property requests, model " + std::to_string(library_.requests));
  if (fxpHostRegistrationCallCount() != library_.registrationCount())
    fail(call + ": " + std::to_string(fxpHostRegistrationCallCount()) +
         " registration calls, model " + std::to_string(library_.registrationCount()));
  // Continues where the last check stopped, so each registration is compared once, right after the
  // call that made it.
  for (; registrationCallsChecked_ < library_.registrationCount(); ++registrationCallsChecked_) {
    FxpRegistrationCall made{};
    fxpHostRegistrationCallAt(registrationCallsChecked_, &made);
    const auto& want = library_.calls[static_cast<std::size_t>(registrationCallsChecked_)];
    if (!library_.madeAsModelled(made, registrationCallsChecked_, current_->block))
      fail(call + ": registration call " + std::to_string(registrationCallsChecked_) + " (wl " +
           std::to_string(made.wordLength) + ", signed " + std::to_string(made.isSigned) +
           ", exponent " + std::to_string(made.fixedExponent) + ", override handling " +
           std::to_string(made.overrideHandling) + ") differs from the model's (wl " +
           std::to_string(want.key.wordLength) + ", exponent " +
           std::to_string(want.key.fixedExponent) + ", handling " + std::to_string(want.handling) +
           ")");
  }
  // A composed warning is handed over from its registration's buffer, one
  // for inputs and one for outputs, the same for every instance.
  for (int i = warningsChecked_; i < shownCount; ++i) {
    const model::WarningBuffer buffer = library_.warningBuffers[static_cast<std::size_t>(i)];
    if (buffer == model::WarningBuffer::none) continue;
    // The first address seen for inputs or for outputs is remembered through this reference and
    // becomes the rule for the rest of the session. A later warning must come from the same
    // address, and the two kinds must never share one.
    const char*& seen =
        buffer == model::WarningBuffer::input ? inputWarningBuffer_ : outputWarningBuffer_;
    const char* other =
        buffer == model::WarningBuffer::input ? outputWarningBuffer_ : inputWarningBuffer_;
    const char* address = kivWarningAddress(i);
    if (seen == nullptr) seen = address;
    if (address != seen || address == other)
      fail(call + ": warning " + std::to_string(i) + " handed over from another buffer than the " +
           (buffer == model::WarningBuffer::input ? "input" : "output") +
           " registration's earlier warnings");
  }
  stats_.warnings += static_cast<std::uint64_t>(shownCount - warningsChecked_);
  // Moved on only here, because both warning loops and the statistic above start from the old
  // value.
  warningsChecked_ = shownCount;
}

}  // namespace sessions
