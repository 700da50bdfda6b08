/*
 * Sorts the arguments of a vectorcall into one slot per parameter and turns a slot into a bounded
 * int. parseArguments stores the positional values first, then matches keyword names to slots, so
 * a slot that is already filled exposes an argument given twice; missing ones are looked for last.
 * parseFractionLength then works on a single slot and writes its result only on success.
 */
#include "python/arguments.h"

namespace bqx_python {

namespace {

// Messages, formatted with the codes of PyErr_Format (%U a str, %R the repr of an object).
constexpr char kTooManyPositional[] = "%s() takes at most %d positional arguments (%zd given)";
constexpr char kUnexpectedKeyword[] = "%s() got an unexpected keyword argument '%U'";
constexpr char kRepeatedArgument[] = "%s() got multiple values for argument '%s'";
constexpr char kMissingArgument[] = "%s() missing required argument '%s' (pos %d)";
constexpr char kFractionLengthType[] =
    "%s: fl must be a whole number, the fraction length from %d to %d, not %s";
constexpr char kFractionLengthRange[] =
    "%s: fl = %U is outside %d to %d, the fraction lengths the kernel takes";

// The index doubles as the slot in values; -1 means no parameter has this name.
int parameterIndex(const Signature& signature, PyObject* name) {
  for (int i = 0; i < signature.count; ++i) {
    if (PyUnicode_CompareWithASCIIString(name, signature.names[i]) == 0) return i;
  }
  return -1;
}

}  // namespace

bool parseArguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, PyObject** values) {
  if (nargs > signature.positional) {
    PyErr_Format(PyExc_TypeError, kTooManyPositional, signature.function, signature.positional,
                 nargs);
    return false;
  }
  // Null marks a free slot for the keyword loop and a missing one for the required check, so every
  // slot is set before either runs.
  for (int i = 0; i < signature.count; ++i) values[i] = i < nargs ? args[i] : nullptr;
  const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* name = PyTuple_GET_ITEM(kwnames, k);
    const int i = parameterIndex(signature, name);
    if (i < 0) {
      PyErr_Format(PyExc_TypeError, kUnexpectedKeyword, signature.function, name);
      return false;
    }
    if (values[i] != nullptr) {
      PyErr_Format(PyExc_TypeError, kRepeatedArgument, signature.function, signature.names[i]);
      return false;
    }
    // Keyword values follow the positional ones in args, in the order of kwnames: with nargs = 1
    // the first keyword's value is args[1].
    values[i] = args[nargs + k];
  }
  for (int i = 0; i < signature.required; ++i) {
    if (values[i] == nullptr) {
      PyErr_Format(PyExc_TypeError, kMissingArgument, signature.function, signature.names[i],
                   i + 1);
      return false;
    }
  }
  return true;
}

bool parseFractionLength(const char* function, PyObject* value, int min, int max, int* fl) {
  // bool is a subclass of int and would pass the index check, so it is refused by name. A float
  // such as 3.0 has no __index__ and is refused too.
  if (PyBool_Check(value) || !PyIndex_Check(value)) {
    PyErr_Format(PyExc_TypeError, kFractionLengthType, function, min, max, Py_TYPE(value)->tp_name);
    return false;
  }
  PyObject* index = PyNumber_Index(value);
  if (index == nullptr) return false;
  int overflow = 0;
  const long number = PyLong_AsLongAndOverflow(index, &overflow);
  Py_DECREF(index);
  // -1 is also a legal long, so only a pending exception means failure. Overflow returns -1
  // without one and falls to the range check.
  if (number == -1 && PyErr_Occurred()) return false;
  if (overflow != 0 || number < min || number > max) {
    PyObject* text = PyObject_Repr(value);
    if (text == nullptr) return false;
    PyErr_Format(PyExc_ValueError, kFractionLengthRange, function, text, min, max);
    Py_DECREF(text);
    return false;
  }
  *fl = static_cast<int>(number);
  return true;
}

}  // namespace bqx_python
