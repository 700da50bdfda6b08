# Cross-compiles for an Arm Cortex-M0 without an operating system (arm-none-eabi, newlib):
# Thumb code with a 32x32->32 multiply only, no divide and no floating-point unit. Programs
# run under QEMU on its Cortex-M0 board "microbit" (256 KB flash, 16 KB RAM) and talk to the
# build machine through semihosting: output and exit status.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

find_program(CMAKE_C_COMPILER NAMES arm-none-eabi-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES arm-none-eabi-g++ REQUIRED)
find_program(CMAKE_NM NAMES arm-none-eabi-nm REQUIRED)
find_program(CMAKE_SIZE NAMES arm-none-eabi-size REQUIRED)

# Every function and object in a section of its own, so that the linker keeps only what a
# program uses; C++ without exceptions and run-time type information, as the kernel needs.
set(CMAKE_C_FLAGS_INIT "-mcpu=cortex-m0 -mthumb -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT} -fno-exceptions -fno-rtti")
# A bare-metal program links newlib with its semihosting system calls (librdimon, in one group
# with the C library that calls them); the program brings its own start-up code and linker
# script.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostartfiles -Wl,--gc-sections")
set(CMAKE_C_STANDARD_LIBRARIES_INIT "-Wl,--start-group -lc -lrdimon -Wl,--end-group")
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT "${CMAKE_C_STANDARD_LIBRARIES_INIT}")
# No program of the compiler's checks can be linked without a linker script.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# ctest starts each test program as the board's firmware: QEMU loads the ELF file named last.
find_program(BQX_QEMU_SYSTEM_ARM NAMES qemu-system-arm REQUIRED)
set(BQX_QEMU_BOARD ${BQX_QEMU_SYSTEM_ARM} -M microbit
    -semihosting-config enable=on,target=native -display none -monitor none -serial null)
set(CMAKE_CROSSCOMPILING_EMULATOR ${BQX_QEMU_BOARD} -kernel)
