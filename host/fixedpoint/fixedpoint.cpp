// The stand-in fixed-point library: registers fixed-point types, applies the
// host's Data Type Override setting, describes types through the data type
// property service, and lets tests inject faults.
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/host_api.h"
#include "gateway/host_record_access.h"
#include "host/fixedpoint/fixedpoint_host.h"

// The service answers a pointer to the struct itself, without converting its bytes.
static_assert(std::endian::native == std::endian::little,
              "FixedPointProperties is delivered in the machine's byte order");

namespace {

// Marks a BlockPropertyRecord that fxpBlockProp_SetSFun has filled.
constexpr std::int32_t kFilledRecordMark = 0x46585042;

// What makes two registrations the same type. Comparing the doubles as numbers would give a NaN
// slope a new id each time, since NaN never equals itself.
struct TypeKey {
  std::int32_t wordLength;
  std::int32_t isSigned;
  std::int32_t fixedExponent;
  std::uint64_t slopeBits;  // compared by bit pattern: -0.0, 0.0 and NaNs are distinct keys
  std::uint64_t biasBits;
  bool operator==(const TypeKey&) const = default;
};

struct RegisteredType {
  TypeKey key;
  FixedPointProperties properties;
};

// Nothing in here is locked: registration, fault set-up and reset must not overlap with type
// queries on other threads.
struct Library {
  // A deque, because push_back leaves its elements in place and the service hands out pointers to
  // them.
  std::deque<RegisteredType> registered;  // id = kFxpFirstRegisteredId + index
  // Descriptions set through fxpHostDescribeType; looked up before the registered types.
  std::map<std::int32_t, FixedPointProperties> described;
  std::int32_t overrideSetting = kFxpOverrideOff;
  bool trace = false;

  std::int32_t failPropertiesRequestAt = 0;  // absolute request number; 0 = none

  std::int32_t setSFunCalls = 0;
  // Log of the calls in order; its size also numbers them, so it must grow by exactly one per
  // call.
  std::vector<FxpRegistrationCall> registrationCalls;
  std::int32_t failWithTextAt = 0;  // absolute registration call number; 0 = none
  const char* failText = nullptr;
  std::int32_t failWithIdAt = 0;

  DataTypeAccess access{};
};

// Built on first use. Its address also serves as the context that getDataTypeProperties checks.
Library& library() {
  static Library instance;
  return instance;
}

// getDataTypeProperties requests, counted per thread in a cache line of each
// thread's own, so that blocks on several threads query types at once
// without contending for one counter. A thread's count outlives it.
struct alignas(64) RequestCount {
  // Atomic because totalRequests and resetRequests reach it from other threads.
  std::atomic<std::int32_t> n{0};
};
// The mutex guards the list's structure and walks over it; a thread increments its own entry
// without it.
struct RequestCounts {
  std::mutex mutex;
  std::list<RequestCount> perThread;  // addresses stay
};
RequestCounts& requestCounts() {
  static RequestCounts counts;
  return counts;
}
// The lambda runs once per thread, so only a thread's first request takes the lock. Entries are
// never erased, which keeps the pointer valid.
RequestCount& threadRequestCount() {
  thread_local RequestCount* const mine = [] {
    RequestCounts& counts = requestCounts();
    const std::lock_guard<std::mutex> lock(counts.mutex);
    return &counts.perThread.emplace_back();
  }();
  return *mine;
}
// Exact only while no other thread is querying; a concurrent increment may or may not be included.
std::int32_t totalRequests() {
  RequestCounts& counts = requestCounts();
  const std::lock_guard<std::mutex> lock(counts.mutex);
  std::int32_t total = 0;
  for (const RequestCount& c : counts.perThread) total += c.n.load(std::memory_order_relaxed);
  return total;
}
// Zeroes the entries instead of clearing the list, because running threads still hold pointers to
// them.
void resetRequests() {
  RequestCounts& counts = requestCounts();
  const std::lock_guard<std::mutex> lock(counts.mutex);
  for (RequestCount& c : counts.perThread) c.n.store(0, std::memory_order_relaxed);
}

// Error texts handed out; kept until the process ends or the caller releases
// them, since the module keeps the pointer in errorStatus.
std::list<std::string>& errorTexts() {
  // A list, so that adding a text does not move earlier strings and their c_str() pointers stay
  // good.
  static std::list<std::string> texts;
  return texts;
}

#if defined(__GNUC__)
// Lets the compiler check the arguments from the second on against the format in the first.
#define FXP_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define FXP_PRINTF_FORMAT
#endif

// One line on stderr: the library's name, the kind, then the formatted text.
void printLine(const char* kind, const char* format, std::va_list args) {
  std::fprintf(stderr, "libfixedpoint: %s", kind);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

// For broken calling rules, as opposed to injected faults, which come back as ordinary answers.
// Callers go on to use the checked values, so this must not return.
[[noreturn]] FXP_PRINTF_FORMAT void misuse(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  printLine("misuse: ", format, args);
  va_end(args);
  std::abort();
}

// The arguments are evaluated even with tracing off, so they must be valid in either case.
FXP_PRINTF_FORMAT void trace(const char* format, ...) {
  if (!library().trace) return;
  std::va_list args;
  va_start(args, format);
  printLine("", format, args);
  va_end(args);
}

// Counts the request, then tries the injected fault, the described types and the registered types
// in that order; null means none matched. The pointer leads into the library's own storage and
// registered ones end with fxpHostReset.
const void* getDataTypeProperties(void* context, const char* blockPath, std::int32_t id,
                                  std::int32_t selector) {
  Library& lib = library();
  if (context != &lib) misuse("getDataTypeProperties: context %p is not the library's", context);
  if (blockPath == nullptr) misuse("getDataTypeProperties: null block path");
  if (selector != kFixedPointPropertiesSelector) {
    misuse("getDataTypeProperties: selector %d, expected %d", selector,
           kFixedPointPropertiesSelector);
  }
  // Relaxed is enough: the count orders no other memory.
  threadRequestCount().n.fetch_add(1, std::memory_order_relaxed);
  // The request's number across threads, where a trace or a fault needs it.
  const std::int32_t request = lib.trace || lib.failPropertiesRequestAt != 0 ? totalRequests() : 0;
  const FixedPointProperties* answer = nullptr;
  if (lib.failPropertiesRequestAt != 0 && lib.failPropertiesRequestAt == request) {
    // Disarmed on firing, so later requests are answered normally.
    lib.failPropertiesRequestAt = 0;
    trace("getDataTypeProperties #%d '%s' id %d -> null (injected)", request, blockPath, id);
    return nullptr;
  }
  if (auto it = lib.described.find(id); it != lib.described.end()) {
    answer = &it->second;
  } else if (id >= kFxpFirstRegisteredId &&
             static_cast<std::size_t>(id - kFxpFirstRegisteredId) < lib.registered.size()) {
    // The lower bound was tested first, so the difference is not negative when it is cast to an
    // unsigned index.
    answer = &lib.registered[static_cast<std::size_t>(id - kFxpFirstRegisteredId)].properties;
  }
  trace("getDataTypeProperties #%d '%s' id %d -> %s", request, blockPath, id,
        answer != nullptr ? "described" : "null");
  return answer;
}

// Equal keys share one id. The third distinct type gets kFxpFirstRegisteredId + 2, and registering
// it again returns that id without adding an entry.
std::int32_t registerType(const TypeKey& key) {
  Library& lib = library();
  for (std::size_t i = 0; i < lib.registered.size(); ++i) {
    if (lib.registered[i].key == key) return kFxpFirstRegisteredId + static_cast<std::int32_t>(i);
  }
  FixedPointProperties properties{};
  // For a signed 16-bit type, the sign adds 0x00008000 and the length 0x00100000, giving
  // 0x00108000 plus the class code in the low 15 bits.
  properties.packedWord = setField(kPropClassCode, 0, kFxpRegisteredClassCode);
  properties.packedWord =
      setField(kPropIsSigned, properties.packedWord, key.isSigned != 0 ? 1u : 0u);
  properties.packedWord =
      setField(kPropWordLength, properties.packedWord, static_cast<std::uint32_t>(key.wordLength));
  properties.fixedExponent = key.fixedExponent;
  properties.slopeAdjustment = std::bit_cast<double>(key.slopeBits);
  properties.bias = std::bit_cast<double>(key.biasBits);
  lib.registered.push_back({key, properties});
  return kFxpFirstRegisteredId + static_cast<std::int32_t>(lib.registered.size() - 1);
}

}  // namespace

extern "C" {

// Keeps pointers to the instance and its path, not copies, so both must outlive the record's use.
FIXEDPOINT_API int fxpBlockProp_SetSFun(BlockPropertyRecord* record, BlockInstance* block) {
  if (record == nullptr) misuse("fxpBlockProp_SetSFun: null record");
  if (block == nullptr) misuse("fxpBlockProp_SetSFun: null instance");
  ++library().setSFunCalls;
  *record = BlockPropertyRecord{};
  record->block = block;
  record->path = block->path;
  // Registration looks for this mark to tell a filled record from untouched automatic storage.
  record->hostWords[0] = kFilledRecordMark;
  trace("fxpBlockProp_SetSFun '%s'", block->path != nullptr ? block->path : "(null)");
  return 1;
}

// Checks the arguments, then lets an injected fault, the override setting or a real registration
// decide the result, and logs the call. A null answer does not mean success: the id may still be
// kRegistrationFailedId.
FIXEDPOINT_API const char* fxpDataTypeRegisterFullWithCheck(
    BlockPropertyRecord* record, std::int32_t reserved, std::int32_t wordLength,
    std::int32_t isSigned, std::int32_t fixedExponent, double slopeAdjustment, double bias,
    std::int32_t overrideHandling, std::int32_t* registeredId) {
  Library& lib = library();
  if (record == nullptr) misuse("fxpDataTypeRegisterFullWithCheck: null record");
  if (record->hostWords[0] != kFilledRecordMark || record->block == nullptr) {
    misuse("fxpDataTypeRegisterFullWithCheck: record not filled by fxpBlockProp_SetSFun");
  }
  if (registeredId == nullptr) misuse("fxpDataTypeRegisterFullWithCheck: null out-argument");
  if (reserved != 0) misuse("fxpDataTypeRegisterFullWithCheck: argument 2 is %d, not 0", reserved);
  // The upper limit also keeps the length within the 16 bits of kPropWordLength.
  if (wordLength < 2 || wordLength > 128) {
    misuse("fxpDataTypeRegisterFullWithCheck: word length %d outside 2 to 128", wordLength);
  }
  if (isSigned != 0 && isSigned != 1) {
    misuse("fxpDataTypeRegisterFullWithCheck: signedness %d, not 0 or 1", isSigned);
  }
  // An unknown value would otherwise pass the override branches and register as if overrides were
  // ignored.
  if (overrideHandling != kOverrideHandlingIgnore && overrideHandling != kOverrideHandlingObey) {
    misuse("fxpDataTypeRegisterFullWithCheck: unknown override handling %d", overrideHandling);
  }

  // Numbers start at 1, so 0 can mean that no fault is armed.
  const std::int32_t callNumber = static_cast<std::int32_t>(lib.registrationCalls.size()) + 1;
  // The values are positional and must follow the field order of FxpRegistrationCall. The error
  // text or the id is filled in before the record is logged.
  FxpRegistrationCall call{
      record,          record->block, reserved,         wordLength, isSigned, fixedExponent,
      slopeAdjustment, bias,          overrideHandling, nullptr,    0,        registeredId};

  // Tested before the id fault, so the text wins if both name this call. *registeredId is left
  // unwritten.
  if (lib.failWithTextAt == callNumber) {
    lib.failWithTextAt = 0;
    call.errorText = lib.failText;
    lib.registrationCalls.push_back(call);
    trace("fxpDataTypeRegisterFullWithCheck #%d -> error text (injected) \"%s\"", callNumber,
          lib.failText);
    return lib.failText;
  }

  std::int32_t id = 0;
  // Tested before the override, so the fault also fires while an override is active.
  if (lib.failWithIdAt == callNumber) {
    lib.failWithIdAt = 0;
    id = kRegistrationFailedId;
  } else if (overrideHandling == kOverrideHandlingObey &&
             lib.overrideSetting == kFxpOverrideDouble) {
    // An overridden type is not registered, so the type count stays as it was.
    id = 0;
  } else if (overrideHandling == kOverrideHandlingObey &&
             lib.overrideSetting == kFxpOverrideSingle) {
    id = 1;
  } else {
    id = registerType({wordLength, isSigned, fixedExponent,
                       std::bit_cast<std::uint64_t>(slopeAdjustment),
                       std::bit_cast<std::uint64_t>(bias)});
  }
  *registeredId = id;
  // Set before push_back, which stores a copy.
  call.registeredId = id;
  lib.registrationCalls.push_back(call);
  trace(
      "fxpDataTypeRegisterFullWithCheck #%d '%s' wl %d signed %d exp %d slope %.17g bias %.17g "
      "override %d -> id %d",
      callNumber, record->path != nullptr ? record->path : "(null)", wordLength, isSigned,
      fixedExponent, slopeAdjustment, bias, overrideHandling, id);
  return nullptr;
}

// Call numbering restarts here, so armed faults, held as absolute numbers, are dropped too. Error
// texts survive, since an errorStatus may still point to one; fxpHostReleaseErrorTexts frees them.
FIXEDPOINT_API void fxpHostReset(void) {
  Library& lib = library();
  lib.registered.clear();
  lib.described.clear();
  lib.overrideSetting = kFxpOverrideOff;
  lib.trace = false;
  resetRequests();
  lib.failPropertiesRequestAt = 0;
  lib.setSFunCalls = 0;
  lib.registrationCalls.clear();
  lib.failWithTextAt = 0;
  lib.failText = nullptr;
  lib.failWithIdAt = 0;
}

// Counts distinct types, not calls: repeats, overridden types and injected failures add nothing.
FIXEDPOINT_API std::int32_t fxpHostRegisteredTypeCount(void) {
  return static_cast<std::int32_t>(library().registered.size());
}

// Affects later registrations only; ids already handed out keep their meaning.
FIXEDPOINT_API void fxpHostSetDataTypeOverride(std::int32_t setting) {
  if (setting != kFxpOverrideOff && setting != kFxpOverrideDouble &&
      setting != kFxpOverrideSingle) {
    misuse("fxpHostSetDataTypeOverride: unknown setting %d", setting);
  }
  library().overrideSetting = setting;
  trace("Data Type Override set to %d", setting);
}

// The same static record on each call, owned by the library.
FIXEDPOINT_API DataTypeAccess* fxpHostDataTypeAccess(void) {
  Library& lib = library();
  lib.access.context = &lib;
  lib.access.getDataTypeProperties = &getDataTypeProperties;
  return &lib.access;
}

// Copies the description, replacing an earlier one for the id and hiding a registered type with
// that id.
FIXEDPOINT_API void fxpHostDescribeType(std::int32_t id, const FixedPointProperties* properties) {
  if (properties == nullptr) misuse("fxpHostDescribeType: null description");
  library().described[id] = *properties;
}

// Includes requests answered with null, injected or not.
FIXEDPOINT_API std::int32_t fxpHostPropertiesRequestCount(void) {
  return totalRequests();
}

FIXEDPOINT_API void fxpHostFailPropertiesRequest(std::int32_t nth) {
  if (nth < 1) misuse("fxpHostFailPropertiesRequest: nth %d, expected 1 or more", nth);
  Library& lib = library();
  // Counted from now: after 4 requests, nth 2 arms request 6. Arming again replaces a pending
  // fault.
  lib.failPropertiesRequestAt = totalRequests() + nth;
}

// Copies the text and answers the very pointer that the failing registration will return.
FIXEDPOINT_API const char* fxpHostFailRegistrationWithText(std::int32_t nth, const char* text) {
  if (nth < 1) misuse("fxpHostFailRegistrationWithText: nth %d, expected 1 or more", nth);
  if (text == nullptr) misuse("fxpHostFailRegistrationWithText: null text");
  Library& lib = library();
  errorTexts().emplace_back(text);
  lib.failText = errorTexts().back().c_str();
  lib.failWithTextAt = static_cast<std::int32_t>(lib.registrationCalls.size()) + nth;
  return lib.failText;
}

// Disarms the pending text fault first, as its text is about to go. Pointers handed out earlier
// must not be read afterwards.
FIXEDPOINT_API void fxpHostReleaseErrorTexts(void) {
  Library& lib = library();
  lib.failWithTextAt = 0;
  lib.failText = nullptr;
  errorTexts().clear();
}

FIXEDPOINT_API void fxpHostFailRegistrationWithId(std::int32_t nth) {
  if (nth < 1) misuse("fxpHostFailRegistrationWithId: nth %d, expected 1 or more", nth);
  Library& lib = library();
  // After 3 logged calls, nth 1 makes call 4 deliver kRegistrationFailedId.
  lib.failWithIdAt = static_cast<std::int32_t>(lib.registrationCalls.size()) + nth;
}

FIXEDPOINT_API std::int32_t fxpHostSetSFunCount(void) {
  return library().setSFunCalls;
}

// Includes calls that an injected fault made fail.
FIXEDPOINT_API std::int32_t fxpHostRegistrationCallCount(void) {
  return static_cast<std::int32_t>(library().registrationCalls.size());
}

// The index starts at 0, so call number 1 is at index 0. Outside the log the answer is 0 and *call
// stays unchanged.
FIXEDPOINT_API std::int32_t fxpHostRegistrationCallAt(std::int32_t index,
                                                      FxpRegistrationCall* call) {
  const auto& calls = library().registrationCalls;
  if (call == nullptr) misuse("fxpHostRegistrationCallAt: null call record");
  if (index < 0 || static_cast<std::size_t>(index) >= calls.size()) return 0;
  *call = calls[static_cast<std::size_t>(index)];
  return 1;
}

FIXEDPOINT_API void fxpHostSetTrace(std::int32_t on) {
  library().trace = on != 0;
}

}  // extern "C"
