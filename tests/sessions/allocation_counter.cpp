/*
 * Counts the allocation calls made between start and stop and reports the bytes currently held, so
 * that a test can check whether a module allocates. One of four branches is compiled: sanitizer
 * hooks, replacements of the C library's functions on Linux, patched import tables on Windows, or
 * a stub that reports failure. Each working branch feeds the shared count function, which adds to
 * the total only while counting is on. A module has to be passed to watchModule after it is loaded
 * and before start; selfTest runs the whole path once with known allocations.
 */
#include "tests/sessions/allocation_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The nested test keeps __has_feature away from preprocessors that lack it; those may announce the
// sanitizer through __SANITIZE_ADDRESS__ instead. If both apply, the identical second definition
// is allowed.
#define BQX_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BQX_ASAN 1
#endif

namespace {
// Both atomics are constant-initialized, so an allocation made before this file's dynamic
// initialization can already call count.
std::atomic<bool> gCounting{false};
std::atomic<std::size_t> gCount{0};
// Relaxed order is enough because the number guards no other data. The stub branch has no caller,
// hence maybe_unused.
[[maybe_unused]] void count() noexcept {
  if (gCounting.load(std::memory_order_relaxed)) gCount.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

#if defined(BQX_ASAN)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            std::size_t),
                                                         void (*freeHook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_current_allocated_bytes(void);

namespace {
void onMalloc(const volatile void*, std::size_t) {
  count();
}
// Releases are not counted, but the installation call takes a pair of hooks.
void onFree(const volatile void*) {}
// Installed during static initialization, so earlier allocations go unseen. The result is kept
// because watchModule can only report it later.
const bool gHooked = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
}  // namespace

namespace allocations {
bool watchModule(void*, std::string& error) {
  if (!gHooked) error = "the sanitizer's allocation hooks are taken";
  return gHooked;
}
long long liveBytes() noexcept {
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
}
}  // namespace allocations

#elif defined(__linux__)

#include <malloc.h>

// The C library's own entry points; the replacements below count and forward,
// and keep the bytes held (by the allocator's usable sizes) up to date.
extern "C" {
// Forwarding must use these names: calling malloc from the replacement below would call itself
// without end.
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* pointer, std::size_t size) noexcept;
void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
void __libc_free(void* pointer) noexcept;
}

namespace {
// Follows blocks whether or not counting is on; otherwise a block obtained before start and freed
// after it would leave the figure too low.
std::atomic<long long> gLiveBytes{0};
void* held(void* p) noexcept {
  if (p != nullptr)
    gLiveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}
// Has to run before the block is given back, since malloc_usable_size reads a live block. Using
// the usable size on both sides makes a block cancel out exactly.
void released(void* p) noexcept {
  if (p != nullptr)
    gLiveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(std::size_t size) noexcept {
  count();
  return held(__libc_malloc(size));
}
void* calloc(std::size_t n, std::size_t size) noexcept {
  count();
  return held(__libc_calloc(n, size));
}
void* realloc(void* pointer, std::size_t size) noexcept {
  count();
  // Taken off first because the old pointer may be invalid after the call. A block going from 24
  // to 40 usable bytes gives -24 and then +40, a net +16.
  released(pointer);
  void* p = __libc_realloc(pointer, size);
  // With size 0 a null result means the block was released, so nothing is added back.
  if (p == nullptr && size != 0) held(pointer);  // failed: the old block stays
  return held(p);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  count();
  return held(__libc_memalign(alignment, size));
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  count();
  return held(__libc_memalign(alignment, size));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  count();
  void* p = held(__libc_memalign(alignment, size));
  // The error is the return value, and the caller's pointer is left untouched.
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}
void free(void* pointer) noexcept {
  released(pointer);
  __libc_free(pointer);
}
}  // extern "C"

namespace allocations {
bool watchModule(void*, std::string&) {
  return true;  // the replacements see every module of the process
}
long long liveBytes() noexcept {
  return gLiveBytes.load(std::memory_order_relaxed);
}
}  // namespace allocations

#elif defined(_WIN32)

#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>

#include <cstring>
#include <vector>

namespace {

// The allocation functions a module of this build may import, each with a
// counting wrapper that forwards to the function the import resolved to.
// The C runtime's are cdecl, the system's WINAPI.
using MallocFn = void*(__cdecl*)(std::size_t);
using CallocFn = void*(__cdecl*)(std::size_t, std::size_t);
using ReallocFn = void*(__cdecl*)(void*, std::size_t);
using AlignedMallocFn = void*(__cdecl*)(std::size_t, std::size_t);
using AlignedReallocFn = void*(__cdecl*)(void*, std::size_t, std::size_t);
using RecallocFn = void*(__cdecl*)(void*, std::size_t, std::size_t);
using StrdupFn = char*(__cdecl*)(const char*);
using HeapAllocFn = LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T);
using HeapReAllocFn = LPVOID(WINAPI*)(HANDLE, DWORD, LPVOID, SIZE_T);
using LocalAllocFn = HLOCAL(WINAPI*)(UINT, SIZE_T);
using GlobalAllocFn = HGLOBAL(WINAPI*)(UINT, SIZE_T);
using VirtualAllocFn = LPVOID(WINAPI*)(LPVOID, SIZE_T, DWORD, DWORD);

// Each pointer stays null until routeImports finds an import of that name. It is filled before the
// slot is redirected, so a wrapper reached through a slot has a target.
MallocFn gMalloc;
CallocFn gCalloc;
ReallocFn gRealloc;
AlignedMallocFn gAlignedMalloc;
AlignedReallocFn gAlignedRealloc;
RecallocFn gRecalloc;
StrdupFn gStrdup;
StrdupFn gUnderscoreStrdup;
HeapAllocFn gHeapAlloc;
HeapReAllocFn gHeapReAlloc;
LocalAllocFn gLocalAlloc;
GlobalAllocFn gGlobalAlloc;
VirtualAllocFn gVirtualAlloc;

// The wrappers count before forwarding, so a request that fails counts too.
void* __cdecl countedMalloc(std::size_t n) {
  count();
  return gMalloc(n);
}
void* __cdecl countedCalloc(std::size_t n, std::size_t size) {
  count();
  return gCalloc(n, size);
}
// One call counts once, even if the block is resized in place.
void* __cdecl countedRealloc(void* p, std::size_t n) {
  count();
  return gRealloc(p, n);
}
void* __cdecl countedAlignedMalloc(std::size_t n, std::size_t alignment) {
  count();
  return gAlignedMalloc(n, alignment);
}
void* __cdecl countedAlignedRealloc(void* p, std::size_t n, std::size_t alignment) {
  count();
  return gAlignedRealloc(p, n, alignment);
}
void* __cdecl countedRecalloc(void* p, std::size_t n, std::size_t size) {
  count();
  return gRecalloc(p, n, size);
}
char* __cdecl countedStrdup(const char* text) {
  count();
  return gStrdup(text);
}
char* __cdecl countedUnderscoreStrdup(const char* text) {
  count();
  return gUnderscoreStrdup(text);
}
LPVOID WINAPI countedHeapAlloc(HANDLE heap, DWORD flags, SIZE_T n) {
  count();
  return gHeapAlloc(heap, flags, n);
}
LPVOID WINAPI countedHeapReAlloc(HANDLE heap, DWORD flags, LPVOID p, SIZE_T n) {
  count();
  return gHeapReAlloc(heap, flags, p, n);
}
HLOCAL WINAPI countedLocalAlloc(UINT flags, SIZE_T n) {
  count();
  return gLocalAlloc(flags, n);
}
HGLOBAL WINAPI countedGlobalAlloc(UINT flags, SIZE_T n) {
  count();
  return gGlobalAlloc(flags, n);
}
LPVOID WINAPI countedVirtualAlloc(LPVOID address, SIZE_T n, DWORD type, DWORD protect) {
  count();
  return gVirtualAlloc(address, n, type, protect);
}

// Ties an import name to its wrapper and to the address of the pointer that keeps the real
// function.
struct Hook {
  const char* name;
  void* wrapper;
  void** original;
};
// Wrapper and original share the one deduced type Fn, so a wrapper with a different signature does
// not compile, although the table stores plain void pointers.
template <typename Fn>
Hook hook(const char* name, Fn wrapper, Fn& original) {
  return {name, reinterpret_cast<void*>(wrapper), reinterpret_cast<void**>(&original)};
}
// The table is built on first use, which itself allocates; this happens inside watchModule and so
// before start.
const std::vector<Hook>& hooks() {
  static const std::vector<Hook> table = {
      hook("malloc", &countedMalloc, gMalloc),
      hook("calloc", &countedCalloc, gCalloc),
      hook("realloc", &countedRealloc, gRealloc),
      hook("_aligned_malloc", &countedAlignedMalloc, gAlignedMalloc),
      hook("_aligned_realloc", &countedAlignedRealloc, gAlignedRealloc),
      hook("_recalloc", &countedRecalloc, gRecalloc),
      hook("strdup", &countedStrdup, gStrdup),
      hook("_strdup", &countedUnderscoreStrdup, gUnderscoreStrdup),
      hook("HeapAlloc", &countedHeapAlloc, gHeapAlloc),
      hook("HeapReAlloc", &countedHeapReAlloc, gHeapReAlloc),
      hook("LocalAlloc", &countedLocalAlloc, gLocalAlloc),
      hook("GlobalAlloc", &countedGlobalAlloc, gGlobalAlloc),
      hook("VirtualAlloc", &countedVirtualAlloc, gVirtualAlloc),
  };
  return table;
}

// Points every allocation import of the module at its wrapper.
bool routeImports(HMODULE module, const char* name, std::string& error) {
  // A module handle is the address its image is loaded at, and the table offsets below are
  // relative to it.
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
    error = std::string(name) + ": no executable image at its handle";
    return false;
  }
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return true;  // imports nothing, allocates nothing
  for (auto* import =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       import->Name != 0; ++import) {
    // Once the module is loaded, the FirstThunk slots hold resolved addresses, so the names can
    // only be read from this second table.
    if (import->OriginalFirstThunk == 0) {
      error = std::string(name) + ": an import table without names";
      return false;
    }
    const auto* names =
        reinterpret_cast<const IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
    // The two arrays run in parallel: entry i of names describes the function whose address is in
    // slot i.
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal carries no name to compare and keeps its target.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      const char* function = reinterpret_cast<const char*>(byName->Name);
      for (const Hook& h : hooks()) {
        if (std::strcmp(function, h.name) != 0) continue;
        void** slot = reinterpret_cast<void**>(&slots->u1.Function);
        // Already routed by an earlier watchModule. Without this test the wrapper would be taken
        // for a second allocator below.
        if (*slot == h.wrapper) break;
        // A wrapper can forward to one function only. If two modules resolve malloc to different
        // runtimes, the second is refused, because its blocks would come from the wrong allocator.
        if (*h.original == nullptr) {
          *h.original = *slot;
        } else if (*h.original != *slot) {
          error = std::string(name) + ": " + function + " resolves to a second allocator";
          return false;
        }
        // Import slots are usually read-only after loading, so the page is opened for the write
        // and its former protection put back.
        DWORD protection = 0;
        if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) {
          error = std::string(name) + ": its import table cannot be written";
          return false;
        }
        *slot = h.wrapper;
        VirtualProtect(slot, sizeof *slot, protection, &protection);
        break;
      }
    }
  }
  return true;
}

// True for the system's own modules (the C runtime, kernel32...), whose
// inner calls are not this build's allocations.
bool isSystemModule(const char* path) {
  // For a Windows directory of C:\Windows, C:\Windows\System32\kernel32.dll matches, in any letter
  // case. If the directory cannot be read the answer is false, and the module is routed like the
  // build's own.
  char windows[MAX_PATH];
  const UINT n = GetSystemWindowsDirectoryA(windows, MAX_PATH);
  return n > 0 && n < MAX_PATH && _strnicmp(path, windows, n) == 0;
}

}  // namespace

namespace allocations {
// Covers the modules loaded at the time of the call; one loaded later needs another call. A null
// handle asks for the process as a whole. On failure, modules already routed stay routed.
bool watchModule(void* handle, std::string& error) {
  HMODULE modules[512];
  DWORD bytes = 0;
  // bytes receives the size needed for the full list, so a value above the array's size means that
  // modules were left out.
  if (!EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &bytes) ||
      bytes > sizeof modules) {
    error = "the process's modules cannot be listed";
    return false;
  }
  bool sawHandle = false;
  for (DWORD i = 0; i < bytes / sizeof(HMODULE); ++i) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(modules[i], path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
      error = "a module's file name cannot be read";
      return false;
    }
    const bool isHandle = modules[i] == static_cast<HMODULE>(handle);
    sawHandle = sawHandle || isHandle;
    // The module asked for is routed even if it lies in the system directory.
    if (!isHandle && isSystemModule(path)) continue;
    if (!routeImports(modules[i], path, error)) return false;
  }
  if (!sawHandle && handle != nullptr) {
    error = "the module is not loaded in this process";
    return false;
  }
  return true;
}

// Busy bytes over every heap of the process.
long long liveBytes() noexcept {
  // A count above 256 means the array was too small. Like the other failures here it gives -1,
  // never a partial sum.
  HANDLE heaps[256];
  const DWORD n = GetProcessHeaps(256, heaps);
  if (n == 0 || n > 256) return -1;
  long long total = 0;
  for (DWORD i = 0; i < n; ++i) {
    // The lock keeps other threads from changing the heap during the walk; the zeroed entry makes
    // HeapWalk start at the beginning.
    if (!HeapLock(heaps[i])) return -1;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry))
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) total += entry.cbData;
    // Read before HeapUnlock, which could overwrite it. HeapWalk also returns false at the normal
    // end, and only this code tells that from a failure.
    const DWORD reason = GetLastError();
    HeapUnlock(heaps[i]);
    if (reason != ERROR_NO_MORE_ITEMS) return -1;
  }
  return total;
}
}  // namespace allocations

#else

namespace allocations {
bool watchModule(void*, std::string& error) {
  error = "no allocation counter for this platform";
  return false;
}
long long liveBytes() noexcept {
  return -1;
}
}  // namespace allocations

#endif

namespace allocations {
#if defined(BQX_ASAN)
bool sanitizerRuntime() noexcept {
  return true;
}
#else
bool sanitizerRuntime() noexcept {
  return false;
}
#endif
// The total is cleared before counting is switched on; in the other order an allocation in between
// would be lost.
void start() noexcept {
  gCount.store(0, std::memory_order_relaxed);
  gCounting.store(true, std::memory_order_seq_cst);
}
// Counting ends before the total is read. The figure covers all threads of the process, not just
// the caller's.
std::size_t stop() noexcept {
  gCounting.store(false, std::memory_order_seq_cst);
  return gCount.load(std::memory_order_relaxed);
}

// Uses start and stop itself, so a call during a measurement would reset that measurement's count.
bool selfTest(std::string& error) {
  if (!watchModule(nullptr, error)) return false;
  start();
  // volatile keeps the compiler from removing the malloc and free pair, which would leave nothing
  // to count.
  void* volatile small = std::malloc(16);
  std::free(small);
  if (stop() == 0) {
    error = "the allocation counter missed an allocation";
    return false;
  }
  constexpr long long kHeld = 1 << 20;
  const long long before = liveBytes();
  char* volatile held = static_cast<char*>(std::malloc(kHeld));
  if (held == nullptr) {
    error = "no memory for the heap figure's probe";
    return false;
  }
  // Writing both ends puts the block to use, and the second figure is taken while it is still
  // held.
  held[0] = held[kHeld - 1] = 1;
  const long long during = liveBytes();
  std::free(held);
  // A minimum, not an equality, since allocators may round up: from 5000000 bytes, at least
  // 6048576 are expected. A second figure of -1 makes the difference negative and fails as well.
  if (before < 0 || during - before < kHeld) {
    error = "the heap figure missed a held allocation of 1 MiB (" + std::to_string(before) +
            " -> " + std::to_string(during) + " bytes)";
    return false;
  }
  return true;
}
}  // namespace allocations
