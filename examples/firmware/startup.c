/* Start-up of the firmware on a Cortex-M board: the vector table at the start of code memory
   and the reset handler, which copies .data into RAM, clears .bss, turns the floating-point
   unit on in a hard-float build, opens newlib's semihosting channel and runs main; its result ends the emulation as the exit status. A fault ends it too,
   with status 3. */
#include <stdint.h>
#include <unistd.h>

extern uint32_t __data_load__[], __data_start__[], __data_end__[];
extern uint32_t __bss_start__[], __bss_end__[], __stack_top__[];

void initialise_monitor_handles(void);
int main(void);

void resetHandler(void);
void faultHandler(void);

void resetHandler(void) {
  const uint32_t* from = __data_load__;
  uint32_t* to;
  for (to = __data_start__; to < __data_end__;) *to++ = *from++;
  for (to = __bss_start__; to < __bss_end__;) *to++ = 0;
#if defined(__ARM_FP)
  /* Full access to coprocessors 10 and 11, the floating-point unit (CPACR). */
  *(volatile uint32_t*)0xE000ED88u |= 0xFu << 20;
  __asm__ volatile("dsb\n\tisb");
#endif
  initialise_monitor_handles();
  _exit(main());
}

void faultHandler(void) {
  static const char message[] = "firmware: fault\n";
  write(2, message, sizeof message - 1);
  _exit(3);
}

/* The initial stack pointer, the reset handler and the other system exceptions; the firmware
   enables no interrupt. */
struct VectorTable {
  uint32_t* stackTop;
  void (*handlers[15])(void);
};

__attribute__((section(".vectors"), used)) static const struct VectorTable vectors = {
    __stack_top__,
    {resetHandler, faultHandler, faultHandler, faultHandler, faultHandler, faultHandler, 0, 0, 0, 0,
     faultHandler, faultHandler, 0, faultHandler, faultHandler}};
