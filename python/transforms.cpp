/*
 * Runs the kernel's arithmetic for Python callers. A public transform describes itself in a static
 * Transform and passes it to call(), which parses the arguments, checks the fraction length and
 * reads the inputs as word operands. Inputs that are all scalars, without out=, run the loop once
 * over words on the stack; the rest go through broadcasting, output preparation, the separation of
 * overlapping memory and runBroadcast, in that order, since overlap can be judged only when the
 * outputs exist. kernelPath and kernelSeconds bypass call(): one reports which path a length
 * selects, the other times the C function directly.
 */
#include "python/transforms.h"

#include <chrono>
#include <cstdint>

#include "kernel/capi/bqx_kernel.h"
#include "kernel/fastpath/inverse_park_paths.h"
#include "python/arguments.h"
#include "python/broadcast_loop.h"
#include "python/word_operands.h"

namespace bqx_python {

namespace {

// Messages.
constexpr char kNegativeCount[] = "kernel_path: count must be 0 or more";
constexpr char kTimedShapes[] = "_kernel_seconds: d, q and theta must be arrays of one shape";

// Hands the whole run to the kernel in one call. The indices of `in` follow the order of
// kInverseParkParameters.
void inverseParkLoop(const std::int32_t* const* in, std::int32_t* const* out, std::int32_t count,
                     std::int32_t fl) {
  bqx_inverse_park(in[0], in[1], in[2], out[0], out[1], count, fl);
}

void sinCosLoop(const std::int32_t* const* in, std::int32_t* const* out, std::int32_t count,
                std::int32_t fl) {
  // Both results are held in sc before either is written, so an output may be the very array that
  // theta is read from.
  for (std::int32_t i = 0; i < count; ++i) {
    const bqx_sin_cos_t sc = bqx_sin_cos(in[0][i], fl);
    out[0][i] = sc.sin;
    out[1][i] = sc.cos;
  }
}

void qMulLoop(const std::int32_t* const* in, std::int32_t* const* out, std::int32_t count,
              std::int32_t fl) {
  for (std::int32_t i = 0; i < count; ++i) out[0][i] = bqx_q_mul(in[0][i], in[1][i], fl);
}

// bqx_q_mul takes every q whose bits q..q+31 of the product exist, one more than the others.
constexpr int kMaxProductFractionLength = 32;

// A function of the kernel as Python sees it: its inputs, then fl, then out=.
struct Transform {
  const char* function;
  // The order is fixed: call() finds fl at index inputCount and out at inputCount + 1, and the
  // loop numbers its inputs the same way.
  const char* const* parameters;  // the inputs' names, "fl", "out"
  int inputCount;
  const char* const* outputs;
  int outputCount;
  int maxFractionLength;
  ElementLoop loop;
};

PyObject* int32Scalar(std::int32_t value) {
  PyObject* scalar = PyArrayScalar_New(Int32);
  if (scalar != nullptr) PyArrayScalar_ASSIGN(scalar, Int32, value);
  return scalar;
}

// The results: the one output, or a tuple of them; 0-d results as NumPy scalars, as a ufunc
// gives them, unless they were passed with out=. Takes the references of `arrays`.
PyObject* results(PyArrayObject** arrays, int count, bool given) {
  PyObject* items[kMaxOutputs] = {};
  for (int j = 0; j < count; ++j) {
    items[j] = given ? reinterpret_cast<PyObject*>(arrays[j]) : PyArray_Return(arrays[j]);
    arrays[j] = nullptr;
  }
  if (count == 1) return items[0];
  // The tuple takes references of its own, so the two held here are dropped whether or not it was
  // made. Either item may be null if its conversion failed.
  PyObject* tuple =
      items[0] != nullptr && items[1] != nullptr ? PyTuple_Pack(2, items[0], items[1]) : nullptr;
  Py_XDECREF(items[0]);
  Py_XDECREF(items[1]);
  return tuple;
}

// Returns a new reference, or null with a Python exception set by the step that failed.
PyObject* call(const Transform& t, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const int parameterCount = t.inputCount + 2;
  // For inverse_park this means five names, of which the first four (d, q, theta, fl) may be
  // positional and are required; out is left as an optional keyword.
  const Signature signature{t.function, t.parameters, parameterCount, t.inputCount + 1,
                            t.inputCount + 1};
  PyObject* values[kMaxParameters] = {};
  if (!parseArguments(signature, args, nargs, kwnames, values)) return nullptr;
  int fl = 0;
  if (!parseFractionLength(t.function, values[t.inputCount], BQX_MIN_FRACTION_LENGTH,
                           t.maxFractionLength, &fl))
    return nullptr;
  WordOperand ins[kMaxInputs];
  for (int i = 0; i < t.inputCount; ++i) {
    if (!readWordOperand(t.function, t.parameters[i], values[i], &ins[i])) return nullptr;
  }
  PyObject* out = values[t.inputCount + 1];
  // out=None means the same as leaving it out.
  const bool given = out != nullptr && out != Py_None;

  // One element of scalars: no arrays at all.
  bool scalars = !given;
  for (int i = 0; i < t.inputCount; ++i) scalars = scalars && ins[i].isScalar();
  if (scalars) {
    const std::int32_t* in[kMaxInputs] = {};
    for (int i = 0; i < t.inputCount; ++i) in[i] = ins[i].data;
    std::int32_t words[kMaxOutputs] = {};
    // Both pointers are set even for a transform with one output, whose loop leaves the second
    // word alone.
    std::int32_t* outWords[kMaxOutputs] = {&words[0], &words[1]};
    t.loop(in, outWords, 1, fl);
    if (t.outputCount == 1) return int32Scalar(words[0]);
    PyObject* first = int32Scalar(words[0]);
    // After a first failure the second scalar is not tried, so the pending exception stays as it
    // is.
    PyObject* second = first == nullptr ? nullptr : int32Scalar(words[1]);
    if (second == nullptr) {
      Py_XDECREF(first);
      return nullptr;
    }
    PyObject* tuple = PyTuple_Pack(2, first, second);
    Py_DECREF(first);
    Py_DECREF(second);
    return tuple;
  }

  Shape shape;
  if (!broadcastShape(t.function, t.parameters, ins, t.inputCount, &shape)) return nullptr;
  // Must come before prepareOutputs, which demands that each output has exactly this shape.
  if (given) widenToOutputs(out, t.outputCount, &shape);
  PyArrayObject* arrays[kMaxOutputs] = {};
  if (!prepareOutputs(t.function, t.outputs, t.outputCount, out, shape, arrays)) return nullptr;
  // Separation has to precede the loop, as the loop's first writes could change input words it has
  // yet to read. Both steps leave the output references to the caller, so a failure of either
  // drops them here.
  if (!separateInputs(ins, t.inputCount, arrays, t.outputCount, shape) ||
      !runBroadcast(t.loop, ins, t.inputCount, arrays, t.outputCount, shape, fl)) {
    for (int j = 0; j < t.outputCount; ++j) Py_XDECREF(arrays[j]);
    return nullptr;
  }
  return results(arrays, t.outputCount, given);
}

// The best time of `repeats` calls of the kernel, in seconds.
double bestSeconds(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                   std::int32_t* alpha, std::int32_t* beta, std::int32_t count, int fl,
                   long repeats) {
  // The minimum is the run least disturbed by other work. The first round sets it whatever its
  // time, and without any round the result stays 0.
  double best = 0;
  for (long r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    bqx_inverse_park(d, q, theta, alpha, beta, count, fl);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r == 0 || seconds < best) best = seconds;
  }
  return best;
}

constexpr const char* kInverseParkParameters[] = {"d", "q", "theta", "fl", "out"};
constexpr const char* kInverseParkOutputs[] = {"alpha", "beta"};
constexpr const char* kSinCosParameters[] = {"theta", "fl", "out"};
constexpr const char* kSinCosOutputs[] = {"sin", "cos"};
constexpr const char* kQMulParameters[] = {"a", "b", "fl", "out"};
constexpr const char* kQMulOutputs[] = {"product"};

}  // namespace

PyObject* inversePark(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Transform t{
      "inverse_park",          kInverseParkParameters, 3, kInverseParkOutputs, 2,
      BQX_MAX_FRACTION_LENGTH, inverseParkLoop};
  return call(t, args, nargs, kwnames);
}

PyObject* sinCos(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Transform t{"sin_cos", kSinCosParameters,       1,         kSinCosOutputs,
                               2,         BQX_MAX_FRACTION_LENGTH, sinCosLoop};
  return call(t, args, nargs, kwnames);
}

PyObject* qMul(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Transform t{"q_mul", kQMulParameters,           2,       kQMulOutputs,
                               1,       kMaxProductFractionLength, qMulLoop};
  return call(t, args, nargs, kwnames);
}

PyObject* kernelPath(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr const char* names[] = {"count"};
  PyObject* values[1] = {};
  // The numbers say one name, which may be positional, and none required.
  if (!parseArguments({"kernel_path", names, 1, 1, 0}, args, nargs, kwnames, values))
    return nullptr;
  std::int32_t count = INT32_MAX;
  if (values[0] != nullptr && values[0] != Py_None) {
    // A result of -1 may be a real -1 or an error, hence the check of the pending exception. A
    // huge negative int clamps to a negative value and is still refused below.
    const Py_ssize_t n = PyNumber_AsSsize_t(values[0], nullptr);  // clamps to Py_ssize_t
    if (n == -1 && PyErr_Occurred()) return nullptr;
    if (n < 0) {
      PyErr_SetString(PyExc_ValueError, kNegativeCount);
      return nullptr;
    }
    count = n > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(n);
  }
  return PyUnicode_FromString(bqx::inverseParkPathName(bqx::inverseParkPathFor(count)));
}

PyObject* kernelSeconds(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr const char* names[] = {"d", "q", "theta", "fl", "repeats"};
  PyObject* values[5] = {};
  if (!parseArguments({"_kernel_seconds", names, 5, 5, 5}, args, nargs, kwnames, values))
    return nullptr;
  int fl = 0;
  if (!parseFractionLength("_kernel_seconds", values[3], BQX_MIN_FRACTION_LENGTH,
                           BQX_MAX_FRACTION_LENGTH, &fl))
    return nullptr;
  const long repeats = PyLong_AsLong(values[4]);
  if (repeats == -1 && PyErr_Occurred()) return nullptr;
  WordOperand ins[3];
  for (int i = 0; i < 3; ++i) {
    if (!readWordOperand("_kernel_seconds", names[i], values[i], &ins[i])) return nullptr;
  }
  Shape shape;
  if (!broadcastShape("_kernel_seconds", names, ins, 3, &shape)) return nullptr;
  const npy_intp count = shape.size();
  for (int i = 0; i < 3; ++i) {
    // Scalars are ruled out first because they hold no array to measure. Comparing sizes then
    // shows that nothing was stretched: shapes (3, 1) and (1, 3) broadcast to 9 elements, but each
    // holds 3 and is refused. The count must fit the kernel's int32 parameter.
    if (ins[i].isScalar() || PyArray_SIZE(ins[i].array) != count || count > INT32_MAX) {
      PyErr_SetString(PyExc_ValueError, kTimedShapes);
      return nullptr;
    }
  }
  // With no out given the outputs are new arrays, so they share no memory with the inputs.
  PyArrayObject* outs[2] = {};
  if (!prepareOutputs("_kernel_seconds", kInverseParkOutputs, 2, nullptr, shape, outs))
    return nullptr;
  auto* alpha = static_cast<std::int32_t*>(PyArray_DATA(outs[0]));
  auto* beta = static_cast<std::int32_t*>(PyArray_DATA(outs[1]));
  // Other Python threads may run from here until the restore, so nothing between may touch Python
  // objects; bestSeconds works only on raw pointers fetched beforehand, and the array references
  // held here keep that memory alive.
  PyThreadState* thread = PyEval_SaveThread();
  const double best = bestSeconds(ins[0].data, ins[1].data, ins[2].data, alpha, beta,
                                  static_cast<std::int32_t>(count), fl, repeats);
  PyEval_RestoreThread(thread);
  Py_DECREF(outs[0]);
  Py_DECREF(outs[1]);
  return PyFloat_FromDouble(best);
}

}  // namespace bqx_python
