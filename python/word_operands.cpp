/*
 * Turns Python objects into int32 words that loops can reach through plain pointers, and refuses
 * with an explanation what would need a hidden conversion. For one call, readWordOperand fills an
 * operand per input, broadcastShape merges their shapes, widenToOutputs lets out= enlarge the
 * result, prepareOutputs allocates or checks the output arrays, and separateInputs copies inputs
 * whose memory clashes with an output. Later steps rely on earlier ones: because accepted arrays
 * are C-contiguous, their elements form one run of bytes from the data pointer, which the overlap
 * test assumes. The steps that can fail return false with a Python exception set.
 */
#include "python/word_operands.h"

#include <cstdio>
#include <cstring>

namespace bqx_python {

namespace {

// Messages, formatted with the codes of PyErr_Format (%U a str, %R the repr of an object).
constexpr char kRealDtype[] =
    "%s: %s has dtype %U, not int32: real values become Q(fl) words with "
    "%s(%s, fl)";
constexpr char kByteOrder[] =
    "%s: %s holds int32 words in the other byte order (%U): pass "
    "%s.astype(np.int32)";
constexpr char kIntegerDtype[] =
    "%s: %s has dtype %U, not int32: pass %s.astype(np.int32) if it holds Q(fl) "
    "words (values beyond int32 would wrap)";
constexpr char kOtherDtype[] = "%s: %s has dtype %U, not int32: pass an int32 array of Q(fl) words";
constexpr char kNotContiguous[] =
    "%s: %s is not C-contiguous (Fortran order, a transpose or a slice with a "
    "step): pass np.ascontiguousarray(%s), which copies it once";
constexpr char kNotAligned[] = "%s: the words of %s are not aligned on 4 bytes: pass %s.copy()";
constexpr char kIntOutOfRange[] =
    "%s: %s = %R is outside the range of int32 words, -2147483648 to 2147483647";
// Used for a Python float, which has no dtype to name, unlike the NumPy values that kRealDtype
// reports.
constexpr char kFloatWord[] =
    "%s: %s is a float, not an int32 word: real values become Q(fl) words with "
    "%s(%s, fl)";
constexpr char kNotAnArray[] =
    "%s: %s is a %s, not a NumPy int32 array: pass np.asarray(%s, dtype=np.int32) "
    "if it holds Q(fl) words";
constexpr char kTwoShapes[] =
    "%s: the shapes of %s %s and %s %s do not broadcast together: give them "
    "equal shapes, or shapes NumPy broadcasts (along each axis, counted from "
    "the last, equal lengths or a length of 1)";
constexpr char kThreeShapes[] =
    "%s: the shapes of %s %s, %s %s and %s %s do not broadcast together: "
    "give them equal shapes, or shapes NumPy broadcasts (along each axis, "
    "counted from the last, equal lengths or a length of 1)";
constexpr char kOutNotAnArray[] =
    "%s: out %s is a %s, not a NumPy array: pass np.empty(%s, dtype=np.int32)";
constexpr char kOutDtype[] =
    "%s: out %s has dtype %U, not int32: pass np.empty(%s, dtype=np.int32)";
constexpr char kOutShape[] =
    "%s: out %s has shape %s, but the inputs broadcast to %s: pass "
    "np.empty(%s, dtype=np.int32)";
constexpr char kOutOrder[] =
    "%s: out %s is not a C-contiguous, aligned array: pass np.empty(%s, "
    "dtype=np.int32) and copy from it where the words should go";
constexpr char kOutReadOnly[] = "%s: out %s is read-only: pass a writeable array";
constexpr char kOutNotOneArray[] =
    "%s: out must be an int32 array (or a tuple of one) for %s, not %s";
constexpr char kOutNotTuple[] = "%s: out must be a tuple of two int32 arrays, (%s, %s), not %s";
constexpr char kOutsOverlap[] = "%s: out %s and out %s share memory: pass two separate arrays";

// How real values become words for this input: angles in revolutions reduce to one turn.
const char* conversionFor(const char* name) noexcept {
  // The choice rests on the parameter's spelling, so an angle input must be called exactly "theta"
  // in the tables of names for its message to suggest the right conversion.
  return std::strcmp(name, "theta") == 0 ? "brennoquax.angle_to_q" : "brennoquax.to_q";
}

// The refusal of a dtype other than native int32 (`descr` borrowed).
void refuseDtype(const char* function, const char* name, PyArray_Descr* descr) {
  PyObject* text = PyObject_Str(reinterpret_cast<PyObject*>(descr));
  // PyObject_Str has already set an exception, which then stands in for the refusal.
  if (text == nullptr) return;
  if (PyDataType_ISFLOAT(descr) || PyDataType_ISCOMPLEX(descr)) {
    PyErr_Format(PyExc_TypeError, kRealDtype, function, name, text, conversionFor(name), name);
  } else if (descr->type_num == NPY_INT32) {
    PyErr_Format(PyExc_TypeError, kByteOrder, function, name, text, name);
  } else if (PyDataType_ISINTEGER(descr) || PyDataType_ISBOOL(descr)) {
    PyErr_Format(PyExc_TypeError, kIntegerDtype, function, name, text, name);
  } else {
    PyErr_Format(PyExc_TypeError, kOtherDtype, function, name, text);
  }
  Py_DECREF(text);
}

bool nativeInt32(PyArray_Descr* descr) noexcept {
  return descr->type_num == NPY_INT32 && PyArray_ISNBO(descr->byteorder);
}

// Fills `op` only after all checks have passed, so a refused array leaves it untouched and takes
// no reference.
bool readArray(const char* function, const char* name, PyArrayObject* array, WordOperand* op) {
  if (!nativeInt32(PyArray_DESCR(array))) {
    refuseDtype(function, name, PyArray_DESCR(array));
    return false;
  }
  // A slice such as a[::2] or a transposed (2, 3) array stops here, since stepping a pointer word
  // by word would read the wrong elements.
  if (!PyArray_IS_C_CONTIGUOUS(array)) {
    PyErr_Format(PyExc_ValueError, kNotContiguous, function, name, name);
    return false;
  }
  if (!PyArray_ISALIGNED(array)) {
    PyErr_Format(PyExc_ValueError, kNotAligned, function, name, name);
    return false;
  }
  // The operand holds its own reference because data and dims point into the array and its buffer
  // and are not copies.
  Py_INCREF(array);
  op->array = array;
  op->data = static_cast<const std::int32_t*>(PyArray_DATA(array));
  op->ndim = PyArray_NDIM(array);
  op->dims = PyArray_DIMS(array);
  return true;
}

bool readScalar(WordOperand* op, std::int32_t value) {
  op->scalar = value;
  // The pointer leads into the operand itself, so a scalar operand must stay at its address while
  // data is in use; a plain copy would still point at the old one.
  op->data = &op->scalar;
  op->ndim = 0;
  op->dims = nullptr;
  return true;
}

}  // namespace

npy_intp Shape::size() const noexcept {
  // Starting from 1 gives a shape without axes one element; an axis of length 0 makes the whole
  // size 0.
  npy_intp n = 1;
  for (int i = 0; i < ndim; ++i) n *= dims[i];
  return n;
}

// The order of the tests matters. np.float64 is a subclass of Python's float, so NumPy scalars are
// handled before the float test and refused by dtype. On success `op` is filled; on failure an
// exception names the function and the parameter.
bool readWordOperand(const char* function, const char* name, PyObject* object, WordOperand* op) {
  if (PyArray_Check(object)) {
    return readArray(function, name, reinterpret_cast<PyArrayObject*>(object), op);
  }
  if (PyArray_IsScalar(object, Int32)) return readScalar(op, PyArrayScalar_VAL(object, Int32));
  if (PyArray_IsScalar(object, Generic)) {
    PyArray_Descr* descr = PyArray_DescrFromScalar(object);
    if (descr == nullptr) return false;
    refuseDtype(function, name, descr);
    Py_DECREF(descr);
    return false;
  }
  // bool is a subclass of int in Python; leaving it out here sends True and False to the last
  // refusal.
  if (PyLong_Check(object) && !PyBool_Check(object)) {
    int overflow = 0;
    // An int beyond long long sets overflow and returns -1 without an exception, so a -1 counts as
    // an error only when one is pending. A real -1 passes on as a word.
    const long long value = PyLong_AsLongLongAndOverflow(object, &overflow);
    if (value == -1 && PyErr_Occurred()) return false;
    if (overflow != 0 || value < INT32_MIN || value > INT32_MAX) {
      PyErr_Format(PyExc_ValueError, kIntOutOfRange, function, name, object);
      return false;
    }
    return readScalar(op, static_cast<std::int32_t>(value));
  }
  if (PyFloat_Check(object)) {
    PyErr_Format(PyExc_TypeError, kFloatWord, function, name, conversionFor(name), name);
    return false;
  }
  PyErr_Format(PyExc_TypeError, kNotAnArray, function, name, Py_TYPE(object)->tp_name, name);
  return false;
}

// Writes a shape as Python does: "()" without axes, "(3,)" for one axis, "(2, 5)" for two. The
// messages place it inside np.empty(...), so it has to read as a valid tuple. Returns `buffer`.
const char* shapeText(int ndim, const npy_intp* dims, char* buffer, std::size_t size) noexcept {
  if (size == 0) return buffer;
  std::size_t used = 0;
  // Appends a piece, cut off where the buffer ends (snprintf bounds every write).
  auto put = [&](const char* format, long long value) {
    if (used + 1 >= size) return;
    const int n = std::snprintf(buffer + used, size - used, format, value);
    if (n < 0) return;
    // snprintf returns the length it wanted, not what it stored. With size 8 and 5 used, a piece
    // of 6 characters stores 2, so used becomes 7, the place of the terminator, and later pieces
    // are skipped.
    used +=
        static_cast<std::size_t>(n) < size - used ? static_cast<std::size_t>(n) : size - used - 1;
  };
  buffer[0] = '\0';
  // The 0 only fills the lambda's value parameter; a format without a conversion ignores it.
  put("(", 0);
  for (int i = 0; i < ndim; ++i) put(i == 0 ? "%lld" : ", %lld", static_cast<long long>(dims[i]));
  put(ndim == 1 ? ",)" : ")", 0);
  return buffer;
}

// Aligns the shapes at their last axes and takes, for each axis, the one length that is not 1. For
// (3, 1) and (4,), the first result axis sees only the 3, since the second operand's axis is 0 -
// (2 - 1) = -1; the second axis skips the 1 and takes the 4, giving (3, 4).
bool broadcastShape(const char* function, const char* const* names, const WordOperand* ops,
                    int count, Shape* shape) {
  int ndim = 0;
  for (int i = 0; i < count; ++i) ndim = ops[i].ndim > ndim ? ops[i].ndim : ndim;
  shape->ndim = ndim;
  for (int k = 0; k < ndim; ++k) {
    npy_intp dim = 1;
    for (int i = 0; i < count; ++i) {
      const int axis = k - (ndim - ops[i].ndim);
      if (axis < 0) continue;
      const npy_intp own = ops[i].dims[axis];
      if (own == 1 || own == dim) continue;
      // dim leaves 1 at the first other length, so a second, different one is a conflict. A length
      // of 0 counts like any other: it goes with 0 or 1, not with 3.
      if (dim != 1) {
        char text[3][256];
        for (int j = 0; j < 3; ++j) text[j][0] = '\0';
        for (int j = 0; j < count && j < 3; ++j)
          shapeText(ops[j].ndim, ops[j].dims, text[j], sizeof text[j]);
        // A single input cannot disagree with itself, so a conflict involves at least two names.
        if (count == 2) {
          PyErr_Format(PyExc_ValueError, kTwoShapes, function, names[0], text[0], names[1],
                       text[1]);
        } else {
          PyErr_Format(PyExc_ValueError, kThreeShapes, function, names[0], text[0], names[1],
                       text[1], names[2], text[2]);
        }
        return false;
      }
      dim = own;
    }
    shape->dims[k] = dim;
  }
  return true;
}

namespace {

// Exact equality, without broadcasting: (4,) and (1, 4) differ.
bool sameShape(const PyArrayObject* array, const Shape& shape) noexcept {
  if (PyArray_NDIM(array) != shape.ndim) return false;
  for (int k = 0; k < shape.ndim; ++k) {
    if (PyArray_DIMS(const_cast<PyArrayObject*>(array))[k] != shape.dims[k]) return false;
  }
  return true;
}

// The bytes [first, last) an array's elements take; empty for an empty array.
struct Extent {
  const char* first;
  const char* last;
};

// Valid only for C-contiguous int32 data, whose elements leave no gaps.
Extent extentOf(const void* data, npy_intp elements) noexcept {
  const char* first = static_cast<const char*>(data);
  return {first, first + elements * static_cast<npy_intp>(sizeof(std::int32_t))};
}

// The ends are exclusive, so neighbouring ranges such as [0, 16) and [16, 32) do not overlap, and
// an empty range overlaps nothing.
bool overlap(Extent a, Extent b) noexcept {
  return a.first < a.last && b.first < b.last && a.first < b.last && b.first < a.last;
}

// Accepts an output only if the loop can write straight into it, since no temporary array is
// copied back. On success `*array` receives a new reference; on failure it is left as it was.
bool checkOutput(const char* function, const char* name, PyObject* object, const Shape& shape,
                 PyArrayObject** array) {
  char text[256];
  shapeText(shape.ndim, shape.dims, text, sizeof text);
  if (!PyArray_Check(object)) {
    PyErr_Format(PyExc_TypeError, kOutNotAnArray, function, name, Py_TYPE(object)->tp_name, text);
    return false;
  }
  PyArrayObject* out = reinterpret_cast<PyArrayObject*>(object);
  if (!nativeInt32(PyArray_DESCR(out))) {
    PyObject* dtype = PyObject_Str(reinterpret_cast<PyObject*>(PyArray_DESCR(out)));
    if (dtype == nullptr) return false;
    PyErr_Format(PyExc_TypeError, kOutDtype, function, name, dtype, text);
    Py_DECREF(dtype);
    return false;
  }
  if (!sameShape(out, shape)) {
    char own[256];
    shapeText(PyArray_NDIM(out), PyArray_DIMS(out), own, sizeof own);
    PyErr_Format(PyExc_ValueError, kOutShape, function, name, own, text, text);
    return false;
  }
  if (!PyArray_IS_C_CONTIGUOUS(out) || !PyArray_ISALIGNED(out)) {
    PyErr_Format(PyExc_ValueError, kOutOrder, function, name, text);
    return false;
  }
  if (!PyArray_ISWRITEABLE(out)) {
    PyErr_Format(PyExc_ValueError, kOutReadOnly, function, name);
    return false;
  }
  Py_INCREF(out);
  *array = out;
  return true;
}

}  // namespace

// Lets an output have more elements than the inputs broadcast to, as when scalars fill an array.
// Inputs of shape (3, 1) with an output of (2, 3, 4) compare 3 with 3, stretch the 1 to 4 and gain
// the leading 2. When the output does not fit, the shape stays unchanged and prepareOutputs
// reports the mismatch.
void widenToOutputs(PyObject* out, int count, Shape* shape) noexcept {
  PyObject* first = nullptr;
  if (count == 1 && out != nullptr && PyArray_Check(out)) {
    first = out;
  } else if (out != nullptr && PyTuple_Check(out) && PyTuple_GET_SIZE(out) == count) {
    // Only the first output sets the shape; prepareOutputs then holds the others to it.
    first = PyTuple_GET_ITEM(out, 0);
  }
  if (first == nullptr || !PyArray_Check(first)) return;
  PyArrayObject* array = reinterpret_cast<PyArrayObject*>(first);
  const int ndim = PyArray_NDIM(array);
  const npy_intp* dims = PyArray_DIMS(array);
  if (ndim < shape->ndim) return;
  for (int k = 0; k < shape->ndim; ++k) {
    const npy_intp own = shape->dims[k];
    if (own != 1 && own != dims[k + ndim - shape->ndim]) return;
  }
  shape->ndim = ndim;
  for (int k = 0; k < ndim; ++k) shape->dims[k] = dims[k];
}

// On success the caller owns one reference per entry of `arrays`, whether the array is new or was
// passed in. On failure the entries are null and nothing is left to release.
bool prepareOutputs(const char* function, const char* const* names, int count, PyObject* out,
                    const Shape& shape, PyArrayObject** arrays) {
  for (int i = 0; i < count; ++i) arrays[i] = nullptr;
  auto fail = [&] {
    for (int i = 0; i < count; ++i) Py_CLEAR(arrays[i]);
    return false;
  };
  if (out == nullptr || out == Py_None) {
    for (int i = 0; i < count; ++i) {
      // The memory of a new array is not initialised, so the loop has to write each element.
      arrays[i] = reinterpret_cast<PyArrayObject*>(
          PyArray_SimpleNew(shape.ndim, const_cast<npy_intp*>(shape.dims), NPY_INT32));
      if (arrays[i] == nullptr) return fail();
    }
    return true;
  }
  // With one output a bare array will do, and a tuple of one is also accepted below; two outputs
  // need a tuple.
  if (count == 1 && PyArray_Check(out)) {
    return checkOutput(function, names[0], out, shape, &arrays[0]) || fail();
  }
  if (!PyTuple_Check(out) || PyTuple_GET_SIZE(out) != count) {
    if (count == 1) {
      PyErr_Format(PyExc_TypeError, kOutNotOneArray, function, names[0], Py_TYPE(out)->tp_name);
    } else {
      PyErr_Format(PyExc_TypeError, kOutNotTuple, function, names[0], names[1],
                   Py_TYPE(out)->tp_name);
    }
    return false;
  }
  for (int i = 0; i < count; ++i) {
    if (!checkOutput(function, names[i], PyTuple_GET_ITEM(out, i), shape, &arrays[i]))
      return fail();
  }
  // Passing one array for both outputs gets through the checks above and is caught here, where the
  // second result would overwrite the first.
  const npy_intp elements = shape.size();
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      if (overlap(extentOf(PyArray_DATA(arrays[i]), elements),
                  extentOf(PyArray_DATA(arrays[j]), elements))) {
        PyErr_Format(PyExc_ValueError, kOutsOverlap, function, names[i], names[j]);
        return fail();
      }
    }
  }
  return true;
}

// Copies an input when writing an output could change words still to be read. With a[:-1] as input
// and a[1:] as output, writing the first result would replace the second input word.
bool separateInputs(WordOperand* ops, int count, PyArrayObject* const* outputs, int outputCount,
                    const Shape& shape) {
  for (int i = 0; i < count; ++i) {
    WordOperand& op = ops[i];
    if (op.isScalar()) continue;
    const Extent in = extentOf(op.data, PyArray_SIZE(op.array));
    bool copy = false;
    for (int j = 0; j < outputCount; ++j) {
      const void* outData = PyArray_DATA(outputs[j]);
      if (!overlap(in, extentOf(outData, shape.size()))) continue;
      // Input and output that coincide element for element may stay shared, as each word is read
      // before its own place is written. The shape must match too: an input (4,) that is the first
      // row of a (3, 4) output is read again for each row, after the first row has been
      // overwritten.
      if (op.data == outData && sameShape(op.array, shape)) continue;
      copy = true;
    }
    if (!copy) continue;
    // The copy is made before the old reference is dropped, so a failed allocation leaves the
    // operand intact. C order keeps the contiguity that readArray established.
    PyArrayObject* own = reinterpret_cast<PyArrayObject*>(PyArray_NewCopy(op.array, NPY_CORDER));
    if (own == nullptr) return false;
    Py_DECREF(op.array);
    op.array = own;
    op.data = static_cast<const std::int32_t*>(PyArray_DATA(own));
    // dims pointed into the array just released, so it must follow the copy; the number of axes is
    // unchanged.
    op.dims = PyArray_DIMS(own);
  }
  return true;
}

}  // namespace bqx_python
