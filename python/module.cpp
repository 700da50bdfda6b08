// The extension module brennoquax._brennoquax: the kernel's C API for NumPy.
#define BQX_PYTHON_IMPORT_ARRAY
#include "python/numpy_api.h"

#include "kernel/capi/bqx_kernel.h"
#include "python/conversions.h"
#include "python/docstrings.h"
#include "python/transforms.h"

#ifndef BQX_PYTHON_VERSION
#error "BQX_PYTHON_VERSION names the project's version"
#endif

namespace {

// A vectorcall function as the method table holds it.
template <PyObject* (*function)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*)>
PyCFunction fastCall() {
  // The step through void (*)() keeps compilers from warning about a cast between unlike function
  // types. The interpreter calls the pointer by its real signature, which it learns from the flags
  // in kFast.
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// These two flags together promise the signature (self, args, nargs, kwnames), the one fastCall's
// template parameter demands.
constexpr int kFast = METH_FASTCALL | METH_KEYWORDS;

// The entry of nulls ends the table; CPython reads up to it.
PyMethodDef methods[] = {
    {"inverse_park", fastCall<bqx_python::inversePark>(), kFast, bqx_python::kInverseParkDoc},
    {"sin_cos", fastCall<bqx_python::sinCos>(), kFast, bqx_python::kSinCosDoc},
    {"q_mul", fastCall<bqx_python::qMul>(), kFast, bqx_python::kQMulDoc},
    {"to_q", fastCall<bqx_python::toQ>(), kFast, bqx_python::kToQDoc},
    {"angle_to_q", fastCall<bqx_python::angleToQ>(), kFast, bqx_python::kAngleToQDoc},
    {"to_real", fastCall<bqx_python::toReal>(), kFast, bqx_python::kToRealDoc},
    {"kernel_path", fastCall<bqx_python::kernelPath>(), kFast, bqx_python::kKernelPathDoc},
    {"_kernel_seconds", fastCall<bqx_python::kernelSeconds>(), kFast,
     bqx_python::kKernelSecondsDoc},
    {nullptr, nullptr, 0, nullptr},
};

// The size of -1 says that the module keeps its state in globals, such as NumPy's function table,
// and so does not support several interpreters.
PyModuleDef moduleDef = {
    PyModuleDef_HEAD_INIT,
    "brennoquax._brennoquax",
    bqx_python::kModuleDoc,
    -1,
    methods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

// import_array must run before other NumPy calls, because it fills the shared function table; if
// it fails, the macro itself returns null with an exception set.
PyMODINIT_FUNC PyInit__brennoquax() {
  import_array();
  PyObject* module = PyModule_Create(&moduleDef);
  if (module == nullptr) return nullptr;
  if (PyModule_AddStringConstant(module, "__version__", BQX_PYTHON_VERSION) < 0 ||
      PyModule_AddIntConstant(module, "MIN_FRACTION_LENGTH", BQX_MIN_FRACTION_LENGTH) < 0 ||
      PyModule_AddIntConstant(module, "MAX_FRACTION_LENGTH", BQX_MAX_FRACTION_LENGTH) < 0) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
