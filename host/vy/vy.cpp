// The stand-in array library. Every array and every vyCalloc block belongs to
// the library until vyFreeAll ends the session; queries check that the array
// is one of the session's live arrays and abort otherwise.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/vy/vy_host.h"

namespace {

struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};
using Block = std::unique_ptr<void, FreeDeleter>;

}  // namespace

struct vyArray {
  int classId;
  bool complex;
  std::vector<std::size_t> dims;
  Block real;  // null when the array has no data
  Block imag;  // null unless complex with data
};

namespace {

struct Session {
  std::unordered_map<const vyArray*, std::unique_ptr<vyArray>> arrays;
  std::unordered_map<const void*, Block> blocks;  // the vyCalloc blocks
  // Arrays a check found, in slots chosen by address: a host asks about the same arrays (the
  // flag of every method call) again and again, and a live array stays live until vyFreeAll,
  // which empties the slots. Threads with a block each check their own arrays at the same time:
  // each slot is atomic and on a cache line of its own, so that their arrays, mostly in
  // different slots, do not make the threads take one line from each other on every call.
  struct alignas(64) CheckedSlot {
    std::atomic<const vyArray*> array{nullptr};
  };
  static constexpr std::size_t kCheckedSlots = 64;
  CheckedSlot checked[kCheckedSlots];

  std::atomic<const vyArray*>& checkedSlot(const vyArray* array) {
    const auto address = reinterpret_cast<std::uintptr_t>(array);
    return checked[((address >> 4) ^ (address >> 10)) % kCheckedSlots].array;
  }
};

Session& session() {
  static Session s;
  return s;
}

bool gTracing = false;

[[noreturn]] void misuse(const char* routine, const char* what) {
  std::fprintf(stderr, "libvy: misuse: %s: %s\n", routine, what);
  std::fflush(stderr);
  std::abort();
}

const vyArray& checked(const vyArray* array, const char* routine) {
  if (array == nullptr) misuse(routine, "null array");
  Session& s = session();
  std::atomic<const vyArray*>& slot = s.checkedSlot(array);
  if (array != slot.load(std::memory_order_relaxed)) {
    if (s.arrays.find(array) == s.arrays.end()) misuse(routine, "not a live array of this session");
    slot.store(array, std::memory_order_relaxed);
  }
  if (gTracing) std::fprintf(stderr, "vy: %s(%p)\n", routine, static_cast<const void*>(array));
  return *array;  // the session's own array: its key is its address
}

std::size_t elementSize(int classId) {
  switch (classId) {
    case vyDOUBLE_CLASS:
      return 8;
    case vySINGLE_CLASS:
    case vyINT32_CLASS:
    case vyUINT32_CLASS:
      return 4;
    case vyCHAR_CLASS:
      return 2;
    case vyINT8_CLASS:
    case vyLOGICAL_CLASS:
      return 1;
    default:
      return 0;
  }
}

// count * size zero-filled bytes (at least one byte, so that every block has
// its own address).
Block allocate(std::size_t count, std::size_t size, const char* routine) {
  if (size != 0 && count > SIZE_MAX / size) misuse(routine, "count * size overflows");
  std::size_t bytes = count * size;
  void* p = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (p == nullptr) misuse(routine, "out of memory");
  return Block(p);
}

std::size_t product(const std::vector<std::size_t>& dims, std::size_t from) {
  std::size_t n = 1;
  for (std::size_t i = from; i < dims.size(); ++i) {
    if (dims[i] != 0 && n > SIZE_MAX / dims[i]) misuse("vyCreateArray", "element count overflows");
    n *= dims[i];
  }
  return n;
}

}  // namespace

extern "C" {

VY_API void* vyCalloc(std::size_t count, std::size_t size) {
  if (gTracing) {
    std::fprintf(stderr, "vy: vyCalloc(%lu, %lu)\n", static_cast<unsigned long>(count),
                 static_cast<unsigned long>(size));
  }
  Block block = allocate(count, size, "vyCalloc");
  void* p = block.get();
  session().blocks.emplace(p, std::move(block));
  return p;
}

VY_API vyArray* vyCreateArray(std::size_t numDims, const std::size_t* dims, int classId,
                              int complexity, int withData) {
  if (numDims == 0 || dims == nullptr) misuse("vyCreateArray", "needs at least one dimension");
  if (elementSize(classId) == 0) misuse("vyCreateArray", "unknown class");
  if (complexity != vyREAL && complexity != vyCOMPLEX) misuse("vyCreateArray", "bad complexity");
  auto array = std::make_unique<vyArray>();
  array->classId = classId;
  array->complex = complexity == vyCOMPLEX;
  array->dims.assign(dims, dims + numDims);
  std::size_t count = product(array->dims, 0);
  if (withData && count > 0) {
    array->real = allocate(count, elementSize(classId), "vyCreateArray");
    if (array->complex) array->imag = allocate(count, elementSize(classId), "vyCreateArray");
  }
  vyArray* result = array.get();
  session().arrays.emplace(result, std::move(array));
  if (gTracing) std::fprintf(stderr, "vy: vyCreateArray -> %p\n", static_cast<void*>(result));
  return result;
}

VY_API vyArray* vyCreateDoubleMatrix(std::size_t rows, std::size_t columns, int complexity) {
  const std::size_t dims[2] = {rows, columns};
  return vyCreateArray(2, dims, vyDOUBLE_CLASS, complexity, 1);
}

VY_API vyArray* vyCreateDoubleScalar(double value) {
  vyArray* array = vyCreateDoubleMatrix(1, 1, vyREAL);
  *static_cast<double*>(array->real.get()) = value;
  return array;
}

VY_API vyArray* vyCreateDoubleFromValues(std::size_t rows, std::size_t columns,
                                         const double* values) {
  vyArray* array = vyCreateDoubleMatrix(rows, columns, vyREAL);
  if (values != nullptr && array->real != nullptr) {
    double* data = static_cast<double*>(array->real.get());
    for (std::size_t i = 0; i < rows * columns; ++i) data[i] = values[i];
  }
  return array;
}

VY_API const std::size_t* vyGetDimensions(const vyArray* array) {
  return checked(array, "vyGetDimensions").dims.data();
}

VY_API std::size_t vyGetNumberOfDimensions(const vyArray* array) {
  return checked(array, "vyGetNumberOfDimensions").dims.size();
}

// Columns: the product of every dimension after the first.
VY_API std::size_t vyGetN(const vyArray* array) {
  return product(checked(array, "vyGetN").dims, 1);
}

VY_API std::size_t vyGetNumberOfElements(const vyArray* array) {
  return product(checked(array, "vyGetNumberOfElements").dims, 0);
}

VY_API bool vyIsDouble(const vyArray* array) {
  return checked(array, "vyIsDouble").classId == vyDOUBLE_CLASS;
}

VY_API bool vyIsComplex(const vyArray* array) {
  return checked(array, "vyIsComplex").complex;
}

// Only a double array has a block of doubles; any other class answers null,
// so that no caller reads its elements as doubles.
VY_API double* vyGetPr(const vyArray* array) {
  const vyArray& a = checked(array, "vyGetPr");
  return a.classId == vyDOUBLE_CLASS ? static_cast<double*>(a.real.get()) : nullptr;
}

VY_API double* vyGetPi(const vyArray* array) {
  const vyArray& a = checked(array, "vyGetPi");
  return a.classId == vyDOUBLE_CLASS ? static_cast<double*>(a.imag.get()) : nullptr;
}

VY_API int vyGetClassId(const vyArray* array) {
  return checked(array, "vyGetClassId").classId;
}

VY_API void* vyGetData(const vyArray* array) {
  return checked(array, "vyGetData").real.get();
}

VY_API void* vyGetImagData(const vyArray* array) {
  return checked(array, "vyGetImagData").imag.get();
}

VY_API std::size_t vyLiveArrayCount(void) {
  return session().arrays.size();
}

VY_API std::size_t vyLiveBlockCount(void) {
  return session().blocks.size();
}

VY_API void vyFreeAll(void) {
  if (gTracing) std::fprintf(stderr, "vy: vyFreeAll\n");
  session().arrays.clear();
  session().blocks.clear();
  for (Session::CheckedSlot& slot : session().checked) {
    slot.array.store(nullptr, std::memory_order_relaxed);
  }
}

VY_API void vySetTracing(int on) {
  gTracing = on != 0;
}

}  // extern "C"
