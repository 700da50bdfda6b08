#include "tests/sessions/allocation_counter.h"

#include <atomic>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BQX_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BQX_ASAN 1
#endif

namespace {
std::atomic<bool> gCounting{false};
std::atomic<std::size_t> gCount{0};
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
void onFree(const volatile void*) {}
const bool gHooked = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
}  // namespace

namespace allocations {
bool available() noexcept {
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
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* pointer, std::size_t size) noexcept;
void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
void __libc_free(void* pointer) noexcept;
}

namespace {
std::atomic<long long> gLiveBytes{0};
void* held(void* p) noexcept {
  if (p != nullptr)
    gLiveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}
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
  released(pointer);
  void* p = __libc_realloc(pointer, size);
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
bool available() noexcept {
  return true;
}
long long liveBytes() noexcept {
  return gLiveBytes.load(std::memory_order_relaxed);
}
}  // namespace allocations

#else

namespace allocations {
bool available() noexcept {
  return false;
}
long long liveBytes() noexcept {
  return 0;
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
void start() noexcept {
  gCount.store(0, std::memory_order_relaxed);
  gCounting.store(true, std::memory_order_seq_cst);
}
std::size_t stop() noexcept {
  gCounting.store(false, std::memory_order_seq_cst);
  return gCount.load(std::memory_order_relaxed);
}
}  // namespace allocations
