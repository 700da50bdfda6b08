// The calling convention of every call between the host and the module: the C
// convention, whatever the compiler's default for C++ code. Every function
// pointer type of the interface, and every function the host or the module
// calls through one, carries this marker.
#pragma once

#if defined(_WIN32)
#define HOST_CALL __cdecl
#else
#define HOST_CALL
#endif
