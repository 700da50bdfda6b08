// The module's one export, and the gateway's side of it for any block.
#pragma once

#include <cstdint>

#include "gateway/block_descriptor.h"
#include "gateway/host_records.h"

#if defined(_WIN32)
#define BQX_MODULE_EXPORT __declspec(dllexport)
#else
#define BQX_MODULE_EXPORT __attribute__((visibility("default")))
#endif

// A left-hand count of 0 or more makes an initialization call. A negative
// count makes a method call: plhs[1] holds the instance, the first element of
// prhs[3] the flag; nothing else is read.
void serveCall(const BlockDescriptor& descriptor, std::int32_t nlhs, vyArray** plhs,
               std::int32_t nrhs, const vyArray** prhs);

// Defined once per module (module_entry.cpp, built with the module's block):
// serveCall for that block.
extern "C" BQX_MODULE_EXPORT void HOST_CALL kivFunction(std::int32_t nlhs, vyArray** plhs,
                                                        std::int32_t nrhs, const vyArray** prhs);
