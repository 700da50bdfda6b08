// The stand-in module library. kivErrMsgTxt records its text and ends the
// innermost guarded call with longjmp; kivWarnMsgTxt records, prints and
// returns.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "host/kiv/kiv_host.h"

namespace {

// One running guarded call; lives in kivGuardedCall's frame.
struct GuardFrame {
  std::jmp_buf buffer;
  GuardFrame* previous;
};

// Each thread has its own guarded calls: a jump never leaves its thread.
thread_local GuardFrame* gCurrent = nullptr;
// The record of errors and warnings is the process's, shared by its threads.
std::mutex gRecord;
bool gHasError = false;
std::string gLastError;
int gErrorCount = 0;
std::vector<std::string> gWarnings;
std::vector<const char*> gWarningAddresses;  // as handed in, for hosts that keep the pointer
bool gWarningEcho = true;
bool gTracing = false;

[[noreturn]] void misuse(const char* what, const char* text) {
  std::fprintf(stderr, "libkiv: misuse: %s%s%s\n", what, text ? ": " : "", text ? text : "");
  std::fflush(stderr);
  std::abort();
}

}  // namespace

extern "C" {

KIV_API void kivErrMsgTxt(const char* message) {
  if (message == nullptr) misuse("kivErrMsgTxt called with a null text", nullptr);
  if (gCurrent == nullptr) misuse("kivErrMsgTxt called outside a guarded call", message);
  // The text may live in the caller's frame, which the jump discards: copy
  // first. No lock may be held across the jump.
  gRecord.lock();
  gLastError.assign(message);
  gHasError = true;
  ++gErrorCount;
  gRecord.unlock();
  if (gTracing) std::fprintf(stderr, "kiv: kivErrMsgTxt(\"%s\") ends the call\n", message);
  std::longjmp(gCurrent->buffer, 1);
}

KIV_API void kivWarnMsgTxt(const char* message) {
  if (message == nullptr) misuse("kivWarnMsgTxt called with a null text", nullptr);
  const std::lock_guard<std::mutex> lock(gRecord);
  gWarnings.emplace_back(message);
  gWarningAddresses.push_back(message);
  if (gTracing) std::fprintf(stderr, "kiv: kivWarnMsgTxt(\"%s\")\n", message);
  if (gWarningEcho) std::fprintf(stderr, "Warning: %s\n", message);
}

KIV_API int kivGuardedCall(KivGuardedFn fn, void* arg) {
  if (fn == nullptr) misuse("kivGuardedCall called with a null function", nullptr);
  GuardFrame frame;
  frame.previous = gCurrent;
  gCurrent = &frame;
  if (gTracing) std::fprintf(stderr, "kiv: guarded call begins\n");
  if (setjmp(frame.buffer) == 0) {
    fn(arg);
    gCurrent = frame.previous;
    if (gTracing) std::fprintf(stderr, "kiv: guarded call returned\n");
    return 1;
  }
  gCurrent = frame.previous;
  return 0;
}

KIV_API int kivInGuardedCall(void) {
  return gCurrent != nullptr ? 1 : 0;
}

KIV_API const char* kivLastError(void) {
  const std::lock_guard<std::mutex> lock(gRecord);
  return gHasError ? gLastError.c_str() : nullptr;
}

KIV_API int kivErrorCount(void) {
  const std::lock_guard<std::mutex> lock(gRecord);
  return gErrorCount;
}

KIV_API int kivWarningCount(void) {
  const std::lock_guard<std::mutex> lock(gRecord);
  return static_cast<int>(gWarnings.size());
}

KIV_API const char* kivWarningText(int index) {
  const std::lock_guard<std::mutex> lock(gRecord);
  if (index < 0 || index >= static_cast<int>(gWarnings.size())) return nullptr;
  return gWarnings[static_cast<std::size_t>(index)].c_str();
}

KIV_API const char* kivWarningAddress(int index) {
  const std::lock_guard<std::mutex> lock(gRecord);
  if (index < 0 || index >= static_cast<int>(gWarningAddresses.size())) return nullptr;
  return gWarningAddresses[static_cast<std::size_t>(index)];
}

KIV_API void kivClearMessages(void) {
  const std::lock_guard<std::mutex> lock(gRecord);
  gHasError = false;
  gLastError.clear();
  gErrorCount = 0;
  gWarnings.clear();
  gWarningAddresses.clear();
}

KIV_API void kivSetWarningEcho(int on) {
  gWarningEcho = on != 0;
}

KIV_API void kivSetTracing(int on) {
  gTracing = on != 0;
}

}  // extern "C"
