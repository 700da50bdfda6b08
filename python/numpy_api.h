// Python's and NumPy's C API for every file of the extension. NumPy's function table is one
// symbol of the extension, filled once by module.cpp (the only file that defines
// BQX_PYTHON_IMPORT_ARRAY before including this header).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL bqx_python_ARRAY_API
#ifndef BQX_PYTHON_IMPORT_ARRAY
#define NO_IMPORT_ARRAY
#endif
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>
