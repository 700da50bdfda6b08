// Real values and Q(fl) words, converted by the rules of simhost's --real (host/simhost/
// q_format.h, the one home of those rules): to_q rounds to the nearest word, halves away from
// zero, and saturates at the ends of int32; angle_to_q reduces an angle in revolutions to one
// turn first, exactly, and so never saturates; to_real gives the exact value word / 2^fl.
#pragma once

#include "python/numpy_api.h"

namespace bqx_python {

PyObject* toQ(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* angleToQ(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* toReal(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace bqx_python
