// Start-up of a test program on the emulated Cortex-M board: the vector table at the start of flash
// and the reset handler, which copies .data from flash into RAM, clears .bss, opens the
// semihosting channel, runs the static constructors and then the program, and ends the
// emulation with the program's result as the exit status. Every fault ends it too, with a
// message and a status of its own, so that a failing program never hangs its test.
#include <cstdint>

#include <unistd.h>

extern "C" {
// From the linker script.
extern std::uint32_t __data_load__[];
extern std::uint32_t __data_start__[];
extern std::uint32_t __data_end__[];
extern std::uint32_t __bss_start__[];
extern std::uint32_t __bss_end__[];
extern std::uint32_t __stack_top__[];

extern void (*__init_array_start[])();
extern void (*__init_array_end[])();

// From newlib: opens the semihosting file handles.
void initialise_monitor_handles();

[[noreturn]] void resetHandler();
[[noreturn]] void faultHandler();
}

// The program's body, defined by each program: its result is the exit status.
int targetMain();

// The exit status of a program that took a fault or an unexpected interrupt.
constexpr int kFaultStatus = 3;

[[noreturn]] void resetHandler() {
#if defined(__ARM_FP) || defined(__ARM_FEATURE_MVE)
  // The floating-point unit, and with it Helium, is off after reset: full access to CP10, CP11.
  *reinterpret_cast<volatile std::uint32_t*>(0xE000ED88u) |= 0xFu << 20;
  asm volatile("dsb\n\tisb" ::: "memory");
#endif
  const std::uint32_t* from = __data_load__;
  for (std::uint32_t* to = __data_start__; to < __data_end__;) *to++ = *from++;
  for (std::uint32_t* to = __bss_start__; to < __bss_end__;) *to++ = 0;
  initialise_monitor_handles();
  for (void (**init)() = __init_array_start; init < __init_array_end; ++init) (*init)();
  // The program writes unbuffered and registers nothing to run at exit.
  _exit(targetMain());
}

[[noreturn]] void faultHandler() {
  static const char message[] = "target: fault or unexpected interrupt\n";
  write(2, message, sizeof message - 1);
  _exit(kFaultStatus);
}

namespace {

using Handler = void (*)();

// The initial stack pointer, the reset handler, then the thirteen system exceptions and the
// board's interrupts; the program enables none of the latter.
constexpr int kSystemVectors = 15;
constexpr int kInterruptVectors = 32;

struct VectorTable {
  std::uint32_t* stackTop;
  Handler handlers[kSystemVectors + kInterruptVectors];
};

constexpr VectorTable makeVectorTable() {
  VectorTable table{__stack_top__, {}};
  table.handlers[0] = resetHandler;
  for (int i = 1; i < kSystemVectors + kInterruptVectors; ++i) table.handlers[i] = faultHandler;
  return table;
}

}  // namespace

[[gnu::section(".vectors"), gnu::used]] const VectorTable kVectorTable = makeVectorTable();
