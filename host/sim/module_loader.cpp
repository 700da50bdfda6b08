/*
 * Opens a block module, keeps its entry point in a LoadedModule, and builds the argument arrays
 * for initialization and method calls. Both kinds of call end in callModule, which runs the entry
 * point under kivGuarded and turns the result into a CallOutcome. The library functions and
 * versionOf have one definition per system behind the same signatures, so the code after them is
 * shared. loadModule must succeed before any call is made, and unloadModule ends the use of the
 * entry point.
 */
#include "host/sim/module_loader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "gateway/call_layout.h"
#include "gateway/host_api.h"
#include "gateway/host_record_access.h"
#include "host/kiv/kiv_host.h"
#include "host/vy/vy_host.h"

#include "gateway/version_note.h"
#include "host/sim/file_names.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace sim {
namespace {

// ---- the operating system's loader ----------------------------------------
// Three calls and their error text; everything else is the same on every system.
#if defined(_WIN32)
void* openLibrary(const std::string& path, std::string& error) {
  HMODULE handle = LoadLibraryW(wideFromUtf8(path).c_str());
  if (handle == nullptr) {
    // The system's own text for the reason, as dlerror gives it elsewhere.
    const DWORD code = GetLastError();
    wchar_t text[512] = {};
    // The return value is the number of characters written, 0 on failure; the reason is then empty
    // and the fixed text below takes its place.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, text, DWORD(std::size(text)), nullptr);
    std::string reason = utf8FromWide(std::wstring_view(text, n));
    // System messages usually end in a full stop and a line break. Trimming them lets the error
    // number follow on the same line, as in "... could not be found (error 126)".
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
  // RTLD_NOW makes an unresolved function fail here instead of in the middle of a later call;
  // RTLD_LOCAL keeps the module's symbols from resolving references in libraries loaded
  // afterwards.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror clears its text as it returns it, so it is called once and the pointer kept.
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

// ---- what kind of file a module is ------------------------------------------

// The width in bits of the code in an ELF or PE file, 0 when the file is
// neither; `windows` tells which of the two it is.
int codeWidth(const std::string& path, bool& windows) {
  // Only the first 512 bytes are examined; n tells how many of them the file really has.
  unsigned char head[512] = {};
  std::FILE* f = openFile(path, "rb");
  if (f == nullptr) return 0;
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  const auto le16 = [&](std::size_t at) {
    return unsigned(head[at]) | unsigned(head[at + 1]) << 8;
  };
  // The literal is in two pieces because E is a hex digit: written as one, the escape would
  // swallow it. Byte 4 is the ELF class, 1 for 32-bit and 2 for 64-bit.
  if (n >= 5 && std::memcmp(head,
                            "\x7F"
                            "ELF",
                            4) == 0) {
    windows = false;
    return head[4] == 1 ? 32 : head[4] == 2 ? 64 : 0;
  }
  // The DOS header takes 0x40 bytes and holds the PE offset in its last four, so a shorter file
  // cannot be read further.
  if (n < 0x40 || head[0] != 'M' || head[1] != 'Z') return 0;
  // The PE header's offset, then the optional header's magic after the
  // 4-byte signature and the 20-byte file header.
  const std::size_t pe = le16(0x3C) | std::size_t(le16(0x3E)) << 16;
  // The magic occupies bytes pe + 24 and pe + 25, hence 26. With all 512 bytes read, the largest
  // offset accepted is 486; a header further on gives 0, the same as an unknown file.
  if (pe + 26 > n || std::memcmp(head + pe, "PE\0\0", 4) != 0) return 0;
  windows = true;
  const unsigned magic = le16(pe + 24);
  return magic == 0x10B ? 32 : magic == 0x20B ? 64 : 0;
}

// Why a module that the loader refused cannot run in this process, when the
// file shows it: built for a different width or for a different system.
std::string mismatch(const std::string& path) {
  bool windows = false;
  const int width = codeWidth(path, windows);
  // Width 0 must be tested first, since `windows` has no meaning then. The empty answer makes
  // loadModule keep the loader's own text.
  if (width == 0) return {};
#if defined(_WIN32)
  constexpr bool kWindows = true;
#else
  constexpr bool kWindows = false;
#endif
  // The system is compared before the width: a 32-bit DLL given to a 64-bit ELF host is reported
  // as a Windows module, because changing to a 32-bit host would not help.
  if (windows != kWindows)
    return windows ? "a Windows module; this simhost loads ELF shared objects"
                   : "an ELF shared object; this simhost loads Windows modules";
  constexpr int kWidth = int(sizeof(void*) * 8);
  if (width == kWidth) return {};
  const std::string bits = std::to_string(width) + "-bit";
  return bits + " module; use the " + bits + " simhost (this simhost is " + std::to_string(kWidth) +
         "-bit)";
}

// ---- the module's version -----------------------------------------------------

#if defined(_WIN32)
// FILEVERSION of the module's version resource: its fixed file information
// starts with the signature 0xFEEF04BD, the version's 16-bit parts follow.
std::string versionOf(void* handle) {
  const auto module = static_cast<HMODULE>(handle);
  // 16 is the number of RT_VERSION, written out in wide form to suit the W function.
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
  if (info == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, info);
  const auto* data = static_cast<const unsigned char*>(loaded ? LockResource(loaded) : nullptr);
  const DWORD size = SizeofResource(module, info);
  if (data == nullptr) return {};
  const auto le32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, data + at, 4);
    return v;
  };
  // The fixed information is aligned to 32 bits, so steps of 4 find it. The bound covers the last
  // read, le32(at + 12); a resource under 16 bytes skips the loop.
  for (std::size_t at = 0; at + 16 <= size; at += 4) {
    if (le32(at) != 0xFEEF04BDu) continue;
    const std::uint32_t ms = le32(at + 8), ls = le32(at + 12);
    std::string v = std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." +
                    std::to_string(ls >> 16);
    if ((ls & 0xFFFF) != 0) v += "." + std::to_string(ls & 0xFFFF);
    return v;
  }
  return {};
}
#else
// The version note of the module's image: a note of owner kVersionNoteOwner
// and type kVersionNoteType in one of its PT_NOTE segments.
struct NoteSearch {
  ElfW(Addr) base;
  std::string version;
};

// Callback for dl_iterate_phdr: 0 moves on to the next loaded image, anything else ends the
// iteration. Images are told apart by load address, so only the module's own notes are read.
int searchNotes(dl_phdr_info* info, std::size_t, void* data) {
  auto* search = static_cast<NoteSearch*>(data);
  if (info->dlpi_addr != search->base) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_NOTE) continue;
    const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr);
    const unsigned char* end = p + segment.p_memsz;
    // Name and descriptor are each padded to a multiple of 4: a size of 5 takes 8 bytes, a size of
    // 8 stays 8.
    const auto padded = [](std::uint32_t n) { return (std::size_t(n) + 3) & ~std::size_t{3}; };
    while (p + 12 <= end) {
      std::uint32_t nameSize, descSize, type;
      std::memcpy(&nameSize, p, 4);
      std::memcpy(&descSize, p + 4, 4);
      std::memcpy(&type, p + 8, 4);
      const unsigned char* name = p + 12;
      const unsigned char* desc = name + padded(nameSize);
      // A note running past its segment ends the walk of this segment only; the outer loop goes on
      // to the next one.
      if (desc + padded(descSize) > end) break;
      if (type == kVersionNoteType && nameSize == sizeof kVersionNoteOwner &&
          std::memcmp(name, kVersionNoteOwner, nameSize) == 0) {
        const auto* text = reinterpret_cast<const char*>(desc);
        // The text ends at the first zero byte or at the descriptor's size, so it needs no
        // terminator.
        search->version.assign(text, strnlen(text, descSize));
        return 1;
      }
      p = desc + padded(descSize);
    }
  }
  // The module's image has been searched without a match; stopping here leaves the version empty.
  return 1;
}

std::string versionOf(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return {};
  // l_addr is the same load address that dl_iterate_phdr reports as dlpi_addr, which is what lets
  // searchNotes recognize the image.
  NoteSearch search{map->l_addr, {}};
  dl_iterate_phdr(searchNotes, &search);
  return search.version;
}
#endif

// ---- calls ------------------------------------------------------------------

// A double array with no elements, for the arguments the module does not read.
vyArray* emptyArray() {
  return vyCreateDoubleMatrix(0, 0, vyREAL);
}

// Shared by both kinds of initialization, which differ only in the handshake. The four fixed
// arguments come first, so params[0] reaches the module as prhs[4].
InitOutcome initialize(const LoadedModule& module, const vyArray* handshake,
                       std::span<const vyArray* const> params) {
  const vyArray* unread = emptyArray();
  std::vector<const vyArray*> prhs{unread, handshake, unread, vyCreateDoubleScalar(0.0)};
  prhs.insert(prhs.end(), params.begin(), params.end());
  vyArray* plhs[1] = {nullptr};
  InitOutcome outcome;
  outcome.call = callModule(module, 1, plhs, static_cast<std::int32_t>(prhs.size()), prhs.data());
  // plhs is read only after a completed call; one ended by an error leaves sizesVector null.
  if (outcome.call.completed) outcome.sizesVector = plhs[call_layout::kSizesVector];
  return outcome;
}

}  // namespace

// Both separators count on every system. Only the last extension goes: "out/park.v2.so" gives
// "park.v2", and a leading dot is kept, so ".so" stays ".so".
std::string moduleNameFromPath(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  if (dot != std::string_view::npos && dot > 0) file = file.substr(0, dot);
  return std::string(file);
}

bool loadModule(const std::string& path, LoadedModule& module, std::string& error) {
  // The reset drops any handle already held without closing it, so unload a loaded module first.
  // `path` must not refer to module.path, which is emptied here.
  module = LoadedModule{};
  void* handle = openLibrary(path, error);
  if (handle == nullptr) {
    const std::string reason = mismatch(path);
    if (!reason.empty()) error = path + ": " + reason;
    return false;
  }
  void* entry = findSymbol(handle, kEntryPointName);
  if (entry == nullptr) {
    error = path + ": no " + kEntryPointName;
    closeLibrary(handle);
    return false;
  }
  // The fields are filled only once the library and its entry point are both there, so a failure
  // leaves the module in its reset state.
  module.handle = handle;
  module.kivFunction = reinterpret_cast<KivFunctionFn>(entry);
  module.path = path;
  module.moduleName = moduleNameFromPath(path);
  return true;
}

std::string moduleVersion(const LoadedModule& module) {
  return module.handle != nullptr ? versionOf(module.handle) : std::string();
}

void unloadModule(LoadedModule& module) {
  if (module.handle != nullptr) closeLibrary(module.handle);
  // Clearing the handle makes a second unload do nothing. Copies of the LoadedModule still hold
  // the old pointers and must not be used.
  module = LoadedModule{};
}

CallOutcome callModule(const LoadedModule& module, std::int32_t nlhs, vyArray** plhs,
                       std::int32_t nrhs, const vyArray** prhs) {
  // Only pointers and integers live in the guarded frame: kivErrMsgTxt skips it.
  KivFunctionFn entry = module.kivFunction;
  CallOutcome outcome;
  outcome.completed =
      kivGuarded([entry, nlhs, plhs, nrhs, prhs] { entry(nlhs, plhs, nrhs, prhs); }) != 0;
  // The message is copied into the outcome, so a later call's error does not alter it.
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
  // 2^53 itself is already refused. Rounding an address would send the module to the wrong memory,
  // so the process stops instead.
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

// Needs block->hostContext to be set. Every argument is written, defaults included, so no value
// from an earlier call remains for the next method.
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
  // The instance travels in an output slot, cast to vyArray* though it is no array. The FLAG sits
  // at index 3, as in an initialization call.
  vyArray* plhs[2] = {nullptr, reinterpret_cast<vyArray*>(block)};
  const vyArray* prhs[4] = {nullptr, nullptr, nullptr, flagArray};
  return callModule(module, -1, plhs, 4, prhs);
}

}  // namespace sim
