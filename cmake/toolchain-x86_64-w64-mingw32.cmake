# Cross-compiles for 64-bit Windows with MinGW-w64 (x86_64-w64-mingw32), for
# hosts that run 64-bit. SSE2 is part of x86-64, so no baseline flags.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BQX_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
