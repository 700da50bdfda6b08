// A test module that allocates when asked, for the allocation counter's own
// test: a method call's left-hand count chooses what it does.
//   -1  malloc and free a small block        -2  new and delete an object
//   -3  allocate 256 KiB and keep it         -4  free the kept block
//   any other count: nothing
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gateway/host_api.h"
#include "gateway/host_records.h"

namespace {
char* gKept = nullptr;
constexpr std::size_t kKeptBytes = 256 * 1024;
}  // namespace

extern "C" HOST_EXPORT void kivFunction(std::int32_t nlhs, vyArray**, std::int32_t,
                                        const vyArray**) {
  switch (nlhs) {
    case -1: {
      void* volatile p = std::malloc(24);
      std::free(p);
      break;
    }
    case -2: {
      auto object = std::make_unique<std::int64_t[]>(6);
      std::int64_t* volatile keep = object.get();
      (void)keep;
      break;
    }
    case -3:
      if (gKept == nullptr) {
        gKept = static_cast<char*>(std::malloc(kKeptBytes));
        if (gKept != nullptr) std::memset(gKept, 1, kKeptBytes);
      }
      break;
    case -4:
      std::free(gKept);
      gKept = nullptr;
      break;
    default:
      break;
  }
}
