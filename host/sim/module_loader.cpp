#include "host/sim/module_loader.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gateway/call_layout.h"
#include "gateway/host_api.h"
#include "gateway/host_record_access.h"
#include "host/kiv/kiv_host.h"
#include "host/vy/vy_host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace sim {
namespace {

// ---- the operating system's loader ----------------------------------------
// Three calls and their error text; everything else is the same on every system.
#if defined(_WIN32)
void* openLibrary(const std::string& path, std::string& error) {
  HMODULE handle = LoadLibraryA(path.c_str());
  if (handle == nullptr) {
    // The system's own text for the reason, as dlerror gives it elsewhere.
    const DWORD code = GetLastError();
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, text, sizeof text, nullptr);
    std::string reason(text, n);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.'))
      reason.pop_back();
    error = path + ": " + (reason.empty() ? "LoadLibrary failed" : reason) + " (error " +
            std::to_string(code) + ")";
  }
  return reinterpret_cast<void*>(handle);
}

void* findSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void closeLibrary(void* handle) {
  FreeLibrary(static_cast<HMODULE>(handle));
}
#else
void* openLibrary(const std::string& path, std::string& error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : "dlopen failed";
  }
  return handle;
}

void* findSymbol(void* handle, const char* name) {
  dlerror();
  return dlsym(handle, name);
}

void closeLibrary(void* handle) {
  dlclose(handle);
}
#endif

// ---- calls ------------------------------------------------------------------

// A double array with no elements, for the arguments the module does not read.
vyArray* emptyArray() {
  return vyCreateDoubleMatrix(0, 0, vyREAL);
}

InitOutcome initialize(const LoadedModule& module, const vyArray* handshake,
                       std::span<const vyArray* const> params) {
  const vyArray* unread = emptyArray();
  std::vector<const vyArray*> prhs{unread, handshake, unread, vyCreateDoubleScalar(0.0)};
  prhs.insert(prhs.end(), params.begin(), params.end());
  vyArray* plhs[1] = {nullptr};
  InitOutcome outcome;
  outcome.call = callModule(module, 1, plhs, static_cast<std::int32_t>(prhs.size()), prhs.data());
  if (outcome.call.completed) outcome.sizesVector = plhs[call_layout::kSizesVector];
  return outcome;
}

}  // namespace

std::string moduleNameFromPath(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  if (dot != std::string_view::npos && dot > 0) file = file.substr(0, dot);
  return std::string(file);
}

bool loadModule(const std::string& path, LoadedModule& module, std::string& error) {
  module = LoadedModule{};
  void* handle = openLibrary(path, error);
  if (handle == nullptr) return false;
  void* entry = findSymbol(handle, kEntryPointName);
  if (entry == nullptr) {
    error = path + ": no " + kEntryPointName;
    closeLibrary(handle);
    return false;
  }
  module.handle = handle;
  module.kivFunction = reinterpret_cast<KivFunctionFn>(entry);
  module.path = path;
  module.moduleName = moduleNameFromPath(path);
  return true;
}

void unloadModule(LoadedModule& module) {
  if (module.handle != nullptr) closeLibrary(module.handle);
  module = LoadedModule{};
}

CallOutcome callModule(const LoadedModule& module, std::int32_t nlhs, vyArray** plhs,
                       std::int32_t nrhs, const vyArray** prhs) {
  // Only pointers and integers live in the guarded frame: kivErrMsgTxt skips it.
  KivFunctionFn entry = module.kivFunction;
  CallOutcome outcome;
  outcome.completed =
      kivGuarded([entry, nlhs, plhs, nrhs, prhs] { entry(nlhs, plhs, nrhs, prhs); }) != 0;
  if (!outcome.completed) {
    const char* text = kivLastError();
    outcome.error = text != nullptr ? text : "";
  }
  return outcome;
}

vyArray* makeHandshake(const BlockInstance* block) {
  // A double holds every integer below 2^53 exactly, which covers user-space
  // addresses; an address beyond that cannot be announced.
  const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block));
  if (address >= (std::uint64_t{1} << 53)) {
    std::fprintf(stderr, "module_loader: instance address %p does not fit a double\n",
                 static_cast<const void*>(block));
    std::abort();
  }
  const double values[2] = {static_cast<double>(address),
                            static_cast<double>(BLOCK_INSTANCE_VERSION)};
  return vyCreateDoubleFromValues(2, 1, values);
}

InitOutcome initializeInstance(const LoadedModule& module, BlockInstance* block,
                               std::span<const vyArray* const> params) {
  return initialize(module, makeHandshake(block), params);
}

InitOutcome initializeStandAlone(const LoadedModule& module,
                                 std::span<const vyArray* const> params) {
  return initialize(module, emptyArray(), params);
}

void setMethodArgs(BlockInstance* block, const MethodArgs& args) {
  setSizesWord(block, SizesWord::callArg, args.callArg);
  HostContext* context = block->hostContext;
  context->intArg = args.intArg;
  context->dimsArg = args.dimsArg;
  context->sampleTimeArg = args.sampleTimeArg;
  context->offsetTimeArg = args.offsetTimeArg;
}

CallOutcome methodCall(const LoadedModule& module, BlockInstance* block, double flag,
                       const MethodArgs& args) {
  return methodCall(module, block, vyCreateDoubleScalar(flag), args);
}

CallOutcome methodCall(const LoadedModule& module, BlockInstance* block, const vyArray* flagArray,
                       const MethodArgs& args) {
  setMethodArgs(block, args);
  vyArray* plhs[2] = {nullptr, reinterpret_cast<vyArray*>(block)};
  const vyArray* prhs[4] = {nullptr, nullptr, nullptr, flagArray};
  return callModule(module, -1, plhs, 4, prhs);
}

}  // namespace sim
