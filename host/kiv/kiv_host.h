// Host-side control of the module library: runs a call of the module guarded,
// so that kivErrMsgTxt can end it, and gives access to the recorded error and
// warnings. Plain C functions and C types only: each shared library may have
// its own runtime, so nothing of the C++ library crosses this boundary.
#pragma once

#include "gateway/host_api.h"

extern "C" {

using KivGuardedFn = void (*)(void* arg);

// Runs fn(arg). Answers 1 when fn returned normally and 0 when kivErrMsgTxt
// ended it (the text is then kivLastError()). Guarded calls may nest; an error
// ends the innermost one of its thread (threads may run guarded calls at the
// same time; the record of errors and warnings is shared by all of them). A
// null fn is misuse and aborts.
KIV_API int kivGuardedCall(KivGuardedFn fn, void* arg);
// 1 while a guarded call is running on the calling thread.
KIV_API int kivInGuardedCall(void);

// The text of the last kivErrMsgTxt, or null when none was recorded since the
// last clear. Valid until the next kivErrMsgTxt or kivClearMessages.
KIV_API const char* kivLastError(void);
// Number of kivErrMsgTxt calls since the last clear.
KIV_API int kivErrorCount(void);
// Number of warnings since the last clear, and the text of warning `index`
// (0 = oldest), or null when index is out of range.
KIV_API int kivWarningCount(void);
KIV_API const char* kivWarningText(int index);
// The address that warning `index` was handed in with, as a host that keeps
// the pointer instead of a copy would hold it; null when out of range. What
// it points to is the caller's and may have changed since.
KIV_API const char* kivWarningAddress(int index);
// Forgets the recorded error and warnings.
KIV_API void kivClearMessages(void);

// Warnings are printed to stderr as they arrive (on by default).
KIV_API void kivSetWarningEcho(int on);
// Traces every call of the library on stderr (off by default).
KIV_API void kivSetTracing(int on);

}  // extern "C"

// Runs a callable guarded; answers as kivGuardedCall. Whatever the callable
// holds must be trivially destructible: an error skips its frames.
template <typename F>
int kivGuarded(F&& f) {
  return kivGuardedCall([](void* p) { (*static_cast<decltype(&f)>(p))(); }, &f);
}
