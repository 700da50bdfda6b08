/*
 * Implements to_q, angle_to_q and to_real on top of the simhost conversions. The first two differ
 * only in their Conversion record and share convert, which turns a Python number directly into a
 * NumPy int32 scalar and sends anything else through a float64 array; toReal goes the opposite way
 * from a WordOperand. All three check the arguments, then the fraction length, then the data. A
 * value that is not finite ends the call with an error, while saturated values are counted and
 * reported in one warning.
 */
#include "python/conversions.h"

#include <cmath>
#include <cstdint>

#include "host/simhost/q_format.h"
#include "kernel/capi/bqx_kernel.h"
#include "python/arguments.h"
#include "python/word_operands.h"

namespace bqx_python {

namespace {

// Messages, formatted with the codes of PyErr_Format (%U a str, %R the repr of an object).
constexpr char kNotFiniteAt[] =
    "%s: %s%s%s is %R, not a finite number: only finite values have Q(fl) words";
constexpr char kSaturated[] =
    "%s: %zd of %zd values lie beyond the range of Q%d words and "
    "saturated to -2^31 or 2^31 - 1";
constexpr char kNotFinite[] =
    "%s: %s is %R, not a finite number: only finite values have Q(fl) words";

// One real value as a word, and whether it saturated.
using RealToWord = simhost::QWord (*)(double value, int fl);

// Gives angleToQ the RealToWord signature. The flag is fixed at false, so angle_to_q never warns
// of saturation.
simhost::QWord angleWord(double revolutions, int fl) {
  return {simhost::angleToQ(revolutions, fl), false};
}

struct Conversion {
  const char* function;
  const char* argument;
  RealToWord convert;
};

constexpr const char* kToQNames[] = {"x", "fl"};
constexpr const char* kAngleNames[] = {"revolutions", "fl"};
constexpr const char* kToRealNames[] = {"words", "fl"};

bool readFractionLength(const char* function, PyObject* value, int* fl) {
  return parseFractionLength(function, value, BQX_MIN_FRACTION_LENGTH, BQX_MAX_FRACTION_LENGTH, fl);
}

// Recovers the position on each axis from a C-order flat index, last axis first: flat 7 in shape
// (2,4) gives 7 % 4 = 3, then 7 / 4 = 1, so (1, 3). No dimension can be 0 here, since an element
// was found. An array without axes has no position, and the message leaves it out.
void refuseNonFinite(const Conversion& c, PyArrayObject* array, npy_intp flat, double value) {
  char where[256];
  npy_intp index[NPY_MAXDIMS] = {};
  const int ndim = PyArray_NDIM(array);
  for (int k = ndim - 1; k >= 0; --k) {
    const npy_intp dim = PyArray_DIMS(array)[k];
    index[k] = flat % dim;
    flat /= dim;
  }
  shapeText(ndim, index, where, sizeof where);
  PyObject* text = PyFloat_FromDouble(value);
  if (text == nullptr) return;
  PyErr_Format(PyExc_ValueError, kNotFiniteAt, c.function, c.argument, ndim == 0 ? "" : " at ",
               ndim == 0 ? "" : where, text);
  Py_DECREF(text);
}

// False means that the warning filters turned the warning into an exception, or that issuing it
// failed; the caller must then drop its result and return null.
bool warnSaturated(const Conversion& c, npy_intp saturated, npy_intp total, int fl) {
  if (saturated == 0) return true;
  return PyErr_WarnFormat(PyExc_RuntimeWarning, 1, kSaturated, c.function, saturated, total, fl) ==
         0;
}

// Null, with the exception set, if the allocation fails, so callers can return the result as it
// is.
PyObject* int32Scalar(std::int32_t value) {
  PyObject* scalar = PyArrayScalar_New(Int32);
  if (scalar != nullptr) PyArrayScalar_ASSIGN(scalar, Int32, value);
  return scalar;
}

PyObject* convert(const Conversion& c, const char* const* names, PyObject* const* args,
                  Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* values[2] = {};
  // Both parameters are required, so values[0] and values[1] are not null after this.
  if (!parseArguments({c.function, names, 2, 2, 2}, args, nargs, kwnames, values)) return nullptr;
  int fl = 0;
  if (!readFractionLength(c.function, values[1], &fl)) return nullptr;
  PyObject* x = values[0];

  // One Python number: no arrays at all.
  if (PyFloat_Check(x) || PyLong_CheckExact(x)) {
    // Float subclasses such as np.float64 also come this way, but bool and other int subclasses do
    // not, as the int check is exact. An int too large for a double fails here with OverflowError.
    const double value = PyFloat_AsDouble(x);
    if (value == -1.0 && PyErr_Occurred()) return nullptr;
    if (!std::isfinite(value)) {
      PyErr_Format(PyExc_ValueError, kNotFinite, c.function, c.argument, x);
      return nullptr;
    }
    const simhost::QWord w = c.convert(value, fl);
    if (!warnSaturated(c, w.saturated ? 1 : 0, 1, fl)) return nullptr;
    return int32Scalar(w.word);
  }

  PyArray_Descr* float64 = PyArray_DescrFromType(NPY_FLOAT64);
  PyArrayObject* in = reinterpret_cast<PyArrayObject*>(
      PyArray_FromAny(x, float64, 0, 0, NPY_ARRAY_CARRAY_RO, nullptr));  // steals float64
  if (in == nullptr) return nullptr;
  PyArrayObject* out = reinterpret_cast<PyArrayObject*>(
      PyArray_SimpleNew(PyArray_NDIM(in), PyArray_DIMS(in), NPY_INT32));
  if (out == nullptr) {
    Py_DECREF(in);
    return nullptr;
  }
  // The flags passed to PyArray_FromAny make in C-contiguous and out is newly created, so one flat
  // index walks both in the same order, the order refuseNonFinite decodes.
  const auto* from = static_cast<const double*>(PyArray_DATA(in));
  auto* to = static_cast<std::int32_t*>(PyArray_DATA(out));
  const npy_intp total = PyArray_SIZE(in);
  npy_intp saturated = 0;
  for (npy_intp i = 0; i < total; ++i) {
    if (!std::isfinite(from[i])) {
      // Reads the shape of in, so it has to run before the references are dropped. The first such
      // value ends the call, and the words already written go with out.
      refuseNonFinite(c, in, i, from[i]);
      Py_DECREF(in);
      Py_DECREF(out);
      return nullptr;
    }
    const simhost::QWord w = c.convert(from[i], fl);
    to[i] = w.word;
    saturated += w.saturated ? 1 : 0;
  }
  Py_DECREF(in);
  // Comes after the whole loop, so a large array yields one warning with the full count.
  if (!warnSaturated(c, saturated, total, fl)) {
    Py_DECREF(out);
    return nullptr;
  }
  // An array without axes becomes a NumPy scalar here, matching the result of the single-number
  // path.
  return PyArray_Return(out);
}

}  // namespace

PyObject* toQ(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Conversion c{"to_q", "x", simhost::realToQ};
  return convert(c, kToQNames, args, nargs, kwnames);
}

PyObject* angleToQ(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Conversion c{"angle_to_q", "revolutions", angleWord};
  return convert(c, kAngleNames, args, nargs, kwnames);
}

// Does not share convert: readWordOperand decides what is accepted as words, and this direction
// has neither a finiteness check nor a saturation warning.
PyObject* toReal(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* values[2] = {};
  if (!parseArguments({"to_real", kToRealNames, 2, 2, 2}, args, nargs, kwnames, values))
    return nullptr;
  int fl = 0;
  if (!readFractionLength("to_real", values[1], &fl)) return nullptr;
  WordOperand words;
  if (!readWordOperand("to_real", "words", values[0], &words)) return nullptr;
  if (words.isScalar()) {
    PyObject* scalar = PyArrayScalar_New(Double);
    if (scalar != nullptr) PyArrayScalar_ASSIGN(scalar, Double, simhost::qToReal(words.scalar, fl));
    return scalar;
  }
  // The cast is needed because the NumPy call takes a non-const pointer; it only reads the
  // dimensions.
  PyArrayObject* out = reinterpret_cast<PyArrayObject*>(
      PyArray_SimpleNew(words.ndim, const_cast<npy_intp*>(words.dims), NPY_FLOAT64));
  if (out == nullptr) return nullptr;
  auto* to = static_cast<double*>(PyArray_DATA(out));
  const npy_intp total = PyArray_SIZE(out);
  for (npy_intp i = 0; i < total; ++i) to[i] = simhost::qToReal(words.data[i], fl);
  return PyArray_Return(out);
}

}  // namespace bqx_python
