// The kernel's functions over NumPy words: inverse_park, sin_cos and q_mul, each broadcasting
// its inputs and taking out=.
#pragma once

#include "python/numpy_api.h"

namespace bqx_python {

PyObject* inversePark(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* sinCos(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* qMul(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// The name of the kernel's path for a call of `count` elements (None: a long call).
PyObject* kernelPath(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// The benchmarks' reference: the best time of `repeats` calls of the C API's bqx_inverse_park
// over equal-shaped inputs, in seconds, without Python between the calls.
PyObject* kernelSeconds(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames);

}  // namespace bqx_python
