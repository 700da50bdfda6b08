// Host-side control of the array library: arrays of any class, shape and
// complexity, with or without a data block, and the end of a session, which
// frees every array and every vyCalloc block. Plain C functions and C types
// only, as for every host library.
#pragma once

#include <cstddef>

#include "gateway/host_api.h"

extern "C" {

// The classes an array can have; element sizes in bytes in brackets.
enum vyClassId : int {
  vyDOUBLE_CLASS = 0,   // [8]
  vySINGLE_CLASS = 1,   // [4]
  vyINT32_CLASS = 2,    // [4]
  vyUINT32_CLASS = 3,   // [4]
  vyINT8_CLASS = 4,     // [1]
  vyCHAR_CLASS = 5,     // [2]
  vyLOGICAL_CLASS = 6,  // [1]
};

// A new array with numDims >= 1 entries in dims, of the given class and
// complexity (vyREAL or vyCOMPLEX). With withData, zero-filled real (and, when
// complex, imaginary) data blocks of one element per entry of the product of
// dims; without, both data pointers are null. An array with no elements has
// no data blocks either way. Misuse (bad class, complexity or shape) aborts.
VY_API vyArray* vyCreateArray(std::size_t numDims, const std::size_t* dims, int classId,
                              int complexity, int withData);
// A real double 1 x 1 array holding value.
VY_API vyArray* vyCreateDoubleScalar(double value);
// A real double rows x columns array holding values[0 .. rows*columns) in
// storage order (values may be null for zeros).
VY_API vyArray* vyCreateDoubleFromValues(std::size_t rows, std::size_t columns,
                                         const double* values);

// The number of dimensions and of elements (the product of the dimensions).
VY_API std::size_t vyGetNumberOfDimensions(const vyArray* array);
VY_API std::size_t vyGetNumberOfElements(const vyArray* array);
VY_API int vyGetClassId(const vyArray* array);
// The real and imaginary data blocks of any class; null when absent.
VY_API void* vyGetData(const vyArray* array);
VY_API void* vyGetImagData(const vyArray* array);
VY_API double* vyGetPi(const vyArray* array);

// Number of live arrays and vyCalloc blocks of the session.
VY_API std::size_t vyLiveArrayCount(void);
VY_API std::size_t vyLiveBlockCount(void);
// Ends the session: frees every array and every vyCalloc block. Pointers into
// them are dangling afterwards.
VY_API void vyFreeAll(void);

// Traces every call of the library on stderr (off by default).
VY_API void vySetTracing(int on);

}  // extern "C"
