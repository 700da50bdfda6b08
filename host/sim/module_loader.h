// The stand-in host as a host of the module: loads it by path with the
// operating system's loader, looks up kivFunction, and drives it with
// initialization calls and method calls the way the host does. Every call of
// the module runs guarded, so that kivErrMsgTxt can end it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gateway/host_records.h"

namespace sim {

// owner: the caller (unloadModule closes it); when: between loadModule and unloadModule.
struct LoadedModule {
  void* handle = nullptr;               // the loader's handle; null when not loaded
  KivFunctionFn kivFunction = nullptr;  // the module's entry point
  std::string path;                     // as given to loadModule
  std::string moduleName;               // file name without its extension
};

// The file name of path without directories and without its extension.
std::string moduleNameFromPath(std::string_view path);

// Loads the module (a UTF-8 path) with immediate binding and finds
// kivFunction in it. On failure answers false, leaves `module` unloaded and
// puts the reason in `error`, naming a module of the other width or system as
// such.
bool loadModule(const std::string& path, LoadedModule& module, std::string& error);
// The version the loaded module carries: the version resource of a DLL, the
// version note of an ELF module (gateway/version_note.h); empty without one.
std::string moduleVersion(const LoadedModule& module);
// Closes the module; a module that is not loaded is left alone.
void unloadModule(LoadedModule& module);

// The outcome of one guarded call of the module.
struct CallOutcome {
  bool completed = false;  // false: kivErrMsgTxt ended the call
  std::string error;       // the text passed to kivErrMsgTxt, when it did
};

// One raw call of kivFunction, guarded.
CallOutcome callModule(const LoadedModule& module, std::int32_t nlhs, vyArray** plhs,
                       std::int32_t nrhs, const vyArray** prhs);

// The handshake array [instance address, 5200229.0] announcing `block`.
vyArray* makeHandshake(const BlockInstance* block);

// An initialization call and its SizesVector (null unless it completed).
struct InitOutcome {
  CallOutcome call;
  const vyArray* sizesVector = nullptr;
};
// Initialization call on the host's instance: right-hand arguments
// [empty, handshake, empty, FLAG 0, params...], one result. The host's
// moduleName is the module's: set it from module.moduleName beforehand.
InitOutcome initializeInstance(const LoadedModule& module, BlockInstance* block,
                               std::span<const vyArray* const> params = {});
// Initialization call without an instance: the handshake argument is an
// empty array, so the module builds a stand-alone instance.
InitOutcome initializeStandAlone(const LoadedModule& module,
                                 std::span<const vyArray* const> params = {});

// The per-call arguments of a method, as the host passes them: callArg in
// sizes word 4, the others in the instance's HostContext.
struct MethodArgs {
  std::int32_t callArg = 0;  // port index; -2 selects task -2 in an outputs call
  std::int32_t intArg = 0;   // width, data type id, complex or frame setting
  const DimsInfo* dimsArg = nullptr;
  double sampleTimeArg = 0.0;
  double offsetTimeArg = 0.0;
};
// Writes the arguments into the instance, ready for a direct slot call too.
void setMethodArgs(BlockInstance* block, const MethodArgs& args);

// A method call: sets the arguments, then kivFunction(-1, [null, instance],
// 4, [null, null, null, FLAG]). The FLAG array is created per call from the
// session's arrays; the overload taking flagArray reuses the caller's.
CallOutcome methodCall(const LoadedModule& module, BlockInstance* block, double flag,
                       const MethodArgs& args = {});
CallOutcome methodCall(const LoadedModule& module, BlockInstance* block, const vyArray* flagArray,
                       const MethodArgs& args = {});

}  // namespace sim
