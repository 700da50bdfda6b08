// The arguments of a call in the vectorcall form (positional arguments, then the values of the
// keywords that kwnames names), read without building a tuple or a dictionary: a call of one
// element costs little more than the work itself.
#pragma once

#include "python/numpy_api.h"

namespace bqx_python {

// A function's parameters: the first `positional` may come by position or by keyword, the rest
// by keyword alone; the first `required` must be given.
struct Signature {
  const char* function;  // the name messages give
  const char* const* names;
  int count;
  int positional;
  int required;
};

inline constexpr int kMaxParameters = 8;

// Fills values[0..count) with borrowed references, null for a parameter not given. Returns false
// with a TypeError set on too many positional arguments, an unknown or repeated keyword or a
// missing required argument.
bool parseArguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, PyObject** values);

// The fraction length `value` as an int from `min` to `max`. Returns false with a TypeError
// (not a whole number) or a ValueError (outside the range) set.
bool parseFractionLength(const char* function, PyObject* value, int min, int max, int* fl);

}  // namespace bqx_python
