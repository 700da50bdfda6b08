// Initialization calls of the entry point with fuzzed arguments: left- and
// right-hand counts, FLAG of any class, shape, complexity and value, handshake
// arrays of any shape and content (now and then a true handshake announcing a
// host instance whose module name is anything from empty to several KB), and
// dialog parameters. Every call must end either in the documented message
// for its first failing check or in a 38 x 1 sizes vector with the words the
// declaration leaves.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "gateway/corvane/entry_point.h"
#include "gateway/host_record_access.h"
#include "host/kiv/kiv_host.h"
#include "host/sim/instance_builder.h"
#include "host/vy/vy_host.h"
#include "tests/model/dispatch_rules.h"
#include "tests/model/known_messages.h"

namespace {

constexpr std::uint64_t kHandshakeMarkBits = 0x4153D65940000000u;  // 5200229.0

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "initialization call: %s\n", what.c_str());
  std::abort();
}

double interestingDouble(FuzzInput& in) {
  static constexpr double kValues[] = {
      0.0,    -0.0,    1.0,   -1.0,      0.5,   2.0,  4294967296.0, 4294967296.0 + 0.0,
      9.3e18, -9.3e18, 1e300, 5200229.0, 101.0, 104.9};
  const std::uint8_t pick = in.byte();
  if (pick < 14 * 12) return kValues[pick % 14];
  if (pick < 240) return in.real();
  switch (pick % 4) {
    case 0:
      return std::nan("");
    case 1:
      return INFINITY;
    case 2:
      return -INFINITY;
    default:
      return -9223372036854775808.0;
  }
}

// An array of any class, shape and complexity, with or without data; double
// data filled from the input.
vyArray* fuzzedArray(FuzzInput& in) {
  const std::uint8_t shape = in.byte();
  const std::size_t numDims = 1 + shape % 3;
  std::size_t dims[3];
  for (std::size_t i = 0; i < numDims; ++i) dims[i] = (shape >> (2 + 2 * i)) & 3u;
  const std::uint8_t kind = in.byte();
  const int classId = kind % 7;
  const int complexity = (kind & 0x10) ? vyCOMPLEX : vyREAL;
  const int withData = (kind & 0x20) == 0;
  vyArray* array = vyCreateArray(numDims, dims, classId, complexity, withData);
  if (double* pr = vyGetPr(array)) {
    const std::size_t n = vyGetNumberOfElements(array);
    for (std::size_t i = 0; i < n; ++i) pr[i] = interestingDouble(in);
  }
  return array;
}

// The FLAG argument: mostly a real double scalar holding an interesting value;
// otherwise any array, even one with elements but no data block.
vyArray* fuzzedFlag(FuzzInput& in) {
  if (in.byte() < 200) return vyCreateDoubleScalar(interestingDouble(in));
  return fuzzedArray(in);
}

bool isHandshake(const vyArray* array) {
  const double* pr = vyGetPr(array);
  return vyGetDimensions(array)[0] == 2 && pr != nullptr &&
         std::bit_cast<std::uint64_t>(pr[1]) == kHandshakeMarkBits;
}

std::string hexWord(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016llX",
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
  return text;
}

void checkSizesVector(const vyArray* sizes, const double (&want)[38], const char* path) {
  if (sizes == nullptr || vyGetDimensions(sizes)[0] != 38 || vyGetN(sizes) != 1 ||
      !vyIsDouble(sizes) || vyIsComplex(sizes) || vyGetPr(sizes) == nullptr)
    fail(std::string(path) + ": no 38 x 1 real sizes vector");
  const double* pr = vyGetPr(sizes);
  for (int i = 0; i < 38; ++i)
    if (std::bit_cast<std::uint64_t>(pr[i]) != std::bit_cast<std::uint64_t>(want[i]))
      fail(std::string(path) + ": sizes vector element " + std::to_string(i) + " is " +
           std::to_string(pr[i]) + " (" + hexWord(pr[i]) + "), want " + std::to_string(want[i]));
}

// What a method call with this flag leaves in errorStatus when the dispatcher
// itself answers, or null when it serves the call with a block method.
const char* dispatcherText(std::int32_t flag) {
  const model::Dispatch d = model::dispatch(flag);
  return d.reaches == model::Reaches::text ? d.text : nullptr;
}

// Method calls on the initialized host instance with fuzzed flags (any
// double) and arguments: the dispatcher's own answers must be exact, and
// whatever a served method leaves must be one of the module's texts.
void methodCalls(FuzzInput& in, sim::HostInstance& host) {
  BlockInstance* block = host.block();
  const std::int32_t width = in.byte() % 9;
  std::int32_t dims[2] = {width, 1};
  for (std::int32_t p = 0; p < 3; ++p) {
    host.input(p).width = width;
    std::int32_t* signal = host.giveInputSignal(p, width);
    for (std::int32_t i = 0; i < width; ++i) signal[i] = in.word();
  }
  for (std::int32_t p = 0; p < 2; ++p) {
    host.output(p).width = width;
    host.giveOutputSignal(p, width);
  }
  vyArray* flagArray = vyCreateDoubleScalar(0.0);
  for (int call = 0; call < 16 && in.remaining() != 0; ++call) {
    const std::uint8_t pick = in.byte();
    const double flag =
        pick < 200 ? 100.0 + pick % 35 + (pick & 0x40 ? 0.5 : 0.0) : interestingDouble(in);
    vyGetPr(flagArray)[0] = flag;
    const std::uint8_t arg = in.byte();
    // callArg: a port index, or -2 (the task argument of an outputs call).
    setSizesWord(block, SizesWord::callArg, (arg & 0x80) ? -2 : arg % 3);
    block->hostContext->intArg = (arg & 0x20) ? in.word() : arg % 12 - 1;
    const DimsInfo info{width, arg & 1 ? 2 : 1, dims};
    block->hostContext->dimsArg = &info;
    block->root->errorStatus = nullptr;
    vyArray* plhs[2] = {nullptr, reinterpret_cast<vyArray*>(block)};
    const vyArray* prhs[4] = {nullptr, nullptr, nullptr, flagArray};
    const std::int32_t converted = model::convertFlag(flag);
    const bool portMethod = converted == 113 || converted == 114 || converted == 126 ||
                            converted == 127 || converted == 128;
    if (callArg(block) == -2 && portMethod) continue;  // port methods need an existing port
    if ((converted == 114 || converted == 127) && callArg(block) == 2)
      setSizesWord(block, SizesWord::callArg, 1);  // the host passes existing ports only
    // A method call never ends by kivErrMsgTxt: it runs unguarded.
    kivFunction(-1, plhs, 4, prhs);
    const char* status = block->root->errorStatus;
    const char* want = dispatcherText(converted);
    if (want != nullptr) {
      if (status == nullptr || std::strcmp(status, want) != 0)
        fail("flag " + std::to_string(flag) + ": errorStatus \"" + (status ? status : "(null)") +
             "\", want \"" + want + "\"");
    } else if (status != nullptr && !known::isModuleErrorStatus(status)) {
      fail("flag " + std::to_string(flag) + ": unknown errorStatus \"" + status + "\"");
    }
    if (const std::string damage = host.guardDamage(); !damage.empty()) fail(damage);
  }
}

void runOne(FuzzInput& in) {
  // Counts: mostly small, now and then any non-negative word.
  const std::uint8_t countBits = in.byte();
  std::int32_t nlhs = countBits & 3;
  if (countBits >= 250) nlhs = static_cast<std::int32_t>(in.uword() & 0x7FFFFFFFu);
  const std::int32_t nrhs = (countBits >> 2) % 9;

  std::vector<const vyArray*> prhs(static_cast<std::size_t>(nrhs));
  std::unique_ptr<sim::HostInstance> host;
  std::string moduleName;
  std::unique_ptr<char[]> nameBuffer;  // exactly the name's size, so over-reads show
  for (std::int32_t i = 0; i < nrhs; ++i) {
    vyArray* arg = nullptr;
    if (i == 3) {
      arg = fuzzedFlag(in);
    } else if (i == 1 && in.byte() < 96) {
      // A true handshake announcing a host instance with a fuzzed module name.
      const std::uint8_t nameKind = in.byte();
      if (nameKind < 128) {
        moduleName = known::kBlockName;
      } else if (nameKind < 192) {
        static constexpr const char* kNames[] = {"",          "Brennoquax",  "brennoquax_",
                                                 "brennoqua", "brennoquaxx", "corvane_only_sfcn",
                                                 "b",         "BRENNOQUAX"};
        moduleName = kNames[nameKind % 8];
      } else {
        moduleName.assign(static_cast<std::size_t>(in.byte()) * 24 + in.byte() % 24, 'm');
        if (!moduleName.empty()) moduleName[0] = static_cast<char>('a' + nameKind % 26);
      }
      sim::InstanceOptions options;
      options.moduleName = moduleName;
      host = std::make_unique<sim::HostInstance>(options);
      nameBuffer = std::make_unique<char[]>(moduleName.size() + 1);
      std::memcpy(nameBuffer.get(), moduleName.c_str(), moduleName.size() + 1);
      host->block()->moduleName = nameBuffer.get();
      const auto address = reinterpret_cast<std::uintptr_t>(host->block());
      const double values[2] = {static_cast<double>(address), 5200229.0};
      arg = vyCreateDoubleFromValues(2, 1, values);
    } else {
      arg = fuzzedArray(in);
      // Only a host instance may be announced: keep a fuzzed array from
      // carrying the handshake mark.
      if (i == 1 && isHandshake(arg)) vyGetPr(arg)[1] = 5200229.5;
    }
    prhs[static_cast<std::size_t>(i)] = arg;
  }

  vyArray* plhs[1] = {nullptr};
  kivClearMessages();
  const int completed = kivGuarded([&] { kivFunction(nlhs, plhs, nrhs, prhs.data()); });

  // The first failing check decides the message.
  std::string want;
  bool hostInstance = false;
  if (nrhs < 4) {
    want = known::tooFewRightHand();
  } else if (nlhs > 1) {
    want = known::tooManyLeftHand();
  } else {
    const vyArray* flag = prhs[3];
    const bool scalar = vyGetDimensions(flag)[0] * vyGetN(flag) == 1;
    if (!scalar || !vyIsDouble(flag) || vyIsComplex(flag) || vyGetPr(flag) == nullptr) {
      want = known::flagNotInteger();
    } else {
      const double value = vyGetPr(flag)[0];
      const std::int32_t integer = model::convertFlag(value);
      if (static_cast<double>(integer) != value) {
        want = known::flagNotInteger();
      } else if (integer != 0) {
        want = known::invalidFlag();
      } else if (isHandshake(prhs[1])) {
        hostInstance = true;
        if (moduleName != known::kBlockName) want = known::nameMismatch(moduleName.c_str());
      }
    }
  }

  const std::string path = hostInstance ? "host instance" : "stand-alone";
  if (std::getenv("BQX_FUZZ_VERBOSE") != nullptr)
    std::fprintf(stderr, "nlhs %d nrhs %d, %s: %s\n", nlhs, nrhs, path.c_str(),
                 want.empty() ? "sizes vector" : want.c_str());
  if (!want.empty()) {
    if (completed) fail("completed, but the call should end in \"" + want + "\"");
    const char* got = kivLastError();
    const std::string text = got ? got : "";
    // A composed text longer than the 256-byte buffer arrives cut short.
    const bool cut = want.size() > 255 && text.size() == 255 && want.compare(0, 255, text) == 0;
    if (text != want && !cut) fail("message \"" + text + "\", want \"" + want + "\"");
    if (plhs[0] != nullptr) fail("a failed call stored a result");
    if (host && hostInstance && host->block()->sizesMethod != nullptr)
      fail("a failed name check registered methods");
    return;
  }
  if (!completed) fail(path + ": ended in \"" + std::string(kivLastError()) + "\"");

  double expected[38] = {};
  if (hostInstance) {
    const BlockInstance* b = host->block();
    for (int i = 0; i < 38; ++i)
      expected[i] = isUnsignedSizesWord(i)
                        ? static_cast<double>(b->sizes[i])
                        : static_cast<double>(static_cast<std::int32_t>(b->sizes[i]));
    if (b->sizes[19] != 5200229u || b->sizes[23] != 0x24202002u || (b->sizes[31] & 1u) == 0 ||
        b->outputsMethod == nullptr || b->sizesMethod == nullptr ||
        b->extMethods->inputPortFrameDataMethod == nullptr || b->workWidthsMethod != nullptr)
      fail("host instance not declared and registered as expected");
  } else if (nrhs == 4) {
    expected[2] = 2;
    expected[3] = 3;
    expected[6] = 1;
    expected[19] = 5200229;
    expected[23] = 606085122;
    expected[31] = 2;
  } else {
    expected[19] = 5200229;
    expected[23] = 8192;
  }
  checkSizesVector(plhs[0], expected, path.c_str());
  if (hostInstance) methodCalls(in, *host);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kivSetWarningEcho(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  runOne(in);
  vyFreeAll();
  return 0;
}
