// The calling convention of every call between the host and the module: the C
// convention. Every function pointer type of the interface, the module's
// export and the host routines carry this marker; the methods and services
// stored in those pointers use the compiler's default, which is the C
// convention on every target the module is built for.
#pragma once

#if defined(_WIN32)
#define HOST_CALL __cdecl
#else
#define HOST_CALL
#endif
