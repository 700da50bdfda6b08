// The operands of the kernel's functions as NumPy gives them: int32 words in C-contiguous arrays
// (taken as they are, never copied), NumPy int32 scalars and Python ints; their broadcast shape;
// and the output arrays, new or passed with out=. Every refusal says what to pass instead.
#pragma once

#include <cstdint>

#include "python/numpy_api.h"

namespace bqx_python {

// A shape of NumPy's, up to NumPy's number of axes.
struct Shape {
  int ndim = 0;
  npy_intp dims[NPY_MAXDIMS] = {};

  npy_intp size() const noexcept;
};

// One input of words: an array's data, or a scalar held here (then `data` points at `scalar`,
// so an operand stays where it was read).
struct WordOperand {
  PyArrayObject* array = nullptr;  // owned reference; null for a scalar
  std::int32_t scalar = 0;
  const std::int32_t* data = nullptr;
  int ndim = 0;
  const npy_intp* dims = nullptr;

  WordOperand() = default;
  WordOperand(const WordOperand&) = delete;
  WordOperand& operator=(const WordOperand&) = delete;
  ~WordOperand() { Py_XDECREF(array); }

  bool isScalar() const noexcept { return array == nullptr; }
};

// Reads `object` as the input `name` of `function`: a NumPy int32 array in native byte order,
// C-contiguous and aligned; a NumPy int32 scalar; or a Python int from -2^31 to 2^31 - 1.
// Returns false with a TypeError (another type or dtype) or a ValueError (another order, or an
// int out of range) set.
bool readWordOperand(const char* function, const char* name, PyObject* object, WordOperand* op);

// The shape the inputs broadcast to, as NumPy broadcasts. Returns false with a ValueError set
// when they do not broadcast.
bool broadcastShape(const char* function, const char* const* names, const WordOperand* ops,
                    int count, Shape* shape);

// Where `out` holds arrays into whose shape `shape` broadcasts (inputs of shape (3,) into
// outputs of (4, 3), as a ufunc writes them), that shape becomes `shape`.
void widenToOutputs(PyObject* out, int count, Shape* shape) noexcept;

// The outputs: `out` null or None gives new C-contiguous int32 arrays of `shape`; otherwise
// `out` is a tuple of `count` arrays (or, for one output, the array itself), each int32,
// C-contiguous, aligned, writeable, of exactly `shape` and sharing no memory with another.
// Fills arrays[0..count) with new references. Returns false with TypeError/ValueError set.
bool prepareOutputs(const char* function, const char* const* names, int count, PyObject* out,
                    const Shape& shape, PyArrayObject** arrays);

// Results as though every input were read before any output is written: an input array that
// shares memory with an output is replaced by a copy, unless it lies exactly over that output,
// element for element (an input of the full shape at the output's address). Returns false with
// MemoryError set when a copy fails.
bool separateInputs(WordOperand* ops, int count, PyArrayObject* const* outputs, int outputCount,
                    const Shape& shape);

// The text of a shape as NumPy prints it, "(3,)" or "(2, 4)", into buffer[0..size).
const char* shapeText(int ndim, const npy_intp* dims, char* buffer, std::size_t size) noexcept;

}  // namespace bqx_python
