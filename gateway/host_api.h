// The host routines the module calls: the module library (libkiv), the array
// library (libvy) and the fixed-point library (libfixedpoint). All have C
// linkage and the C calling convention (HOST_CALL). The module only declares
// them; the host (here: the stand-in host in host/) defines them. This is the
// whole list of what the module imports; the host's further routines are not
// declared here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/calling_convention.h"
#include "gateway/host_records.h"

#if defined(_WIN32)
#define HOST_IMPORT __declspec(dllimport)
#define HOST_EXPORT __declspec(dllexport)
#else
#define HOST_IMPORT
#define HOST_EXPORT __attribute__((visibility("default")))
#endif

// Each host library defines its own *_BUILD macro while it is compiled, so
// that it exports what everyone else imports.
#if defined(KIV_BUILD)
#define KIV_API HOST_EXPORT
#else
#define KIV_API HOST_IMPORT
#endif
#if defined(VY_BUILD)
#define VY_API HOST_EXPORT
#else
#define VY_API HOST_IMPORT
#endif
#if defined(FIXEDPOINT_BUILD)
#define FIXEDPOINT_API HOST_EXPORT
#else
#define FIXEDPOINT_API HOST_IMPORT
#endif

extern "C" {

// ---- module library -------------------------------------------------------

// Reports the text as an error and ends the current call of kivFunction;
// control does not come back. Called only by the initialization call.
[[noreturn]] KIV_API void HOST_CALL kivErrMsgTxt(const char* message);
// Shows the text as a warning and returns.
KIV_API void HOST_CALL kivWarnMsgTxt(const char* message);

// ---- array library ----------------------------------------------------------

enum : int { vyREAL = 0, vyCOMPLEX = 1 };

// Zero-filled memory of count * size bytes owned by the host's allocator.
VY_API void* HOST_CALL vyCalloc(std::size_t count, std::size_t size);
// A new double matrix of rows x columns; complexity vyREAL or vyCOMPLEX.
VY_API vyArray* HOST_CALL vyCreateDoubleMatrix(std::size_t rows, std::size_t columns,
                                               int complexity);
// The dimension vector (first entry: rows) and the number of columns.
VY_API const std::size_t* HOST_CALL vyGetDimensions(const vyArray* array);
VY_API std::size_t HOST_CALL vyGetN(const vyArray* array);
// Class and complexity queries on the array's header.
VY_API bool HOST_CALL vyIsDouble(const vyArray* array);
VY_API bool HOST_CALL vyIsComplex(const vyArray* array);
// The real data block; null when the array has none.
VY_API double* HOST_CALL vyGetPr(const vyArray* array);

// ---- fixed-point library ----------------------------------------------------

// owner: the caller's automatic storage; when: filled by fxpBlockProp_SetSFun
// and handed to the registrations of the same call.
struct BlockPropertyRecord {
  const BlockInstance* block;
  const char* path;
  std::int32_t hostWords[4];
};

// Fills the record from the instance.
FIXEDPOINT_API int HOST_CALL fxpBlockProp_SetSFun(BlockPropertyRecord* record,
                                                  BlockInstance* block);

// Registers a fixed-point type. Answers null when the call went through (the
// id, or -10 on failure, is in *registeredId) and an error text otherwise.
FIXEDPOINT_API const char* HOST_CALL fxpDataTypeRegisterFullWithCheck(
    BlockPropertyRecord* record, std::int32_t reserved, std::int32_t wordLength,
    std::int32_t isSigned, std::int32_t fixedExponent, double slopeAdjustment, double bias,
    std::int32_t overrideHandling, std::int32_t* registeredId);

}  // extern "C"

// The id a registration delivers when it failed.
inline constexpr std::int32_t kRegistrationFailedId = -10;

// The override handlings a registration knows: whether the host's Data Type
// Override setting may replace the registered type.
inline constexpr std::int32_t kOverrideHandlingIgnore = 5;
inline constexpr std::int32_t kOverrideHandlingObey = 0;
