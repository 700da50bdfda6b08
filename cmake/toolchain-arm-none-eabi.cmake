# Cross-compiles for an Arm Cortex-M core without an operating system (arm-none-eabi, newlib), as
# a firmware build does: Thumb code for the core BQX_ARM_CPU (-mcpu: cortex-m0, cortex-m3,
# cortex-m4, cortex-m7, cortex-m33, ...) with BQX_ARM_FLAGS added (a floating-point ABI, say).
# Nothing here runs a program, opens a semihosting channel or brings start-up code: the firmware
# has its own; the tests add theirs (tests/target).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(BQX_ARM_CPU cortex-m4 CACHE STRING "The Cortex-M core to build for (-mcpu)")
set(BQX_ARM_FLAGS "" CACHE STRING "Further code generation flags for every source")
# The compiler's checks are configured with the same core.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BQX_ARM_CPU BQX_ARM_FLAGS)

find_program(CMAKE_C_COMPILER NAMES arm-none-eabi-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES arm-none-eabi-g++ REQUIRED)
find_program(CMAKE_NM NAMES arm-none-eabi-nm REQUIRED)
find_program(CMAKE_SIZE NAMES arm-none-eabi-size REQUIRED)

# Every function and object in a section of its own, so that the linker keeps only what a
# program uses; C++ without exceptions and run-time type information, as the kernel needs.
set(CMAKE_C_FLAGS_INIT
    "-mcpu=${BQX_ARM_CPU} -mthumb ${BQX_ARM_FLAGS} -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT} -fno-exceptions -fno-rtti")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--gc-sections")
# No program of the compiler's checks can be linked without the firmware's linker script.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Libraries and packages built for one core live in lib/<core> (the kernel's Arm package):
# find_package and find_library look there first.
set(CMAKE_LIBRARY_ARCHITECTURE ${BQX_ARM_CPU})
