# What both MinGW-w64 toolchains share; BQX_MINGW_TRIPLE names the target.
# The posix thread model comes first (std::thread and friends); win32 works too.
find_program(CMAKE_C_COMPILER NAMES ${BQX_MINGW_TRIPLE}-gcc-posix ${BQX_MINGW_TRIPLE}-gcc
  ${BQX_MINGW_TRIPLE}-gcc-win32 REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${BQX_MINGW_TRIPLE}-g++-posix ${BQX_MINGW_TRIPLE}-g++
  ${BQX_MINGW_TRIPLE}-g++-win32 REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${BQX_MINGW_TRIPLE}-windres)
find_program(CMAKE_OBJDUMP NAMES ${BQX_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${BQX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's runtime (libgcc, libstdc++, winpthread) goes into every binary,
# so that each imports only system DLLs and the libraries of this build.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
