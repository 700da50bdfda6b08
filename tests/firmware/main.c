/* A control loop's use of the kernel, with nothing around it: the array call and the
   one-element call on the same words, and sine and cosine, against the words the kernel
   guarantees. No global variable: the firmware's RAM is its stack alone. Exits through
   semihosting, status 0 when every word is right. */
#include <stdint.h>

#include <brennoquax/kernel/capi/bqx_kernel.h>

void resetHandler(void);

/* The reset vector; the linker script puts the initial stack pointer before it. */
__attribute__((section(".vectors"), used)) static void (*const vectors[1])(void) = {resetHandler};

/* SYS_EXIT: application exit (status 0) or a run-time error (status 1). */
static void semihostingExit(int ok) {
  register uint32_t operation __asm__("r0") = 0x18;
  register uint32_t reason __asm__("r1") = ok ? 0x20026 : 0x20023;
  __asm__ volatile("bkpt 0xAB" : : "r"(operation), "r"(reason) : "memory");
  for (;;) {
  }
}

static int check(void) {
  const int32_t d[2] = {1 << 23, -5};
  const int32_t q[2] = {-(1 << 22), 3};
  const int32_t theta[2] = {1398101, 1398101}; /* just under 30 degrees in Q24 */
  const int32_t wantAlpha[2] = {9361900, -6};
  const int32_t wantBeta[2] = {561929, -1};
  int32_t alpha[2], beta[2];
  bqx_alpha_beta_t one;
  bqx_sin_cos_t sc;
  int ok = 1;
  int i;
  ok &= bqx_inverse_park(d, q, theta, alpha, beta, 2, 24) == 1;
  for (i = 0; i < 2; ++i) {
    ok &= alpha[i] == wantAlpha[i] && beta[i] == wantBeta[i];
    ok &= bqx_inverse_park_one(d[i], q[i], theta[i], 24, &one) == 1;
    ok &= one.alpha == wantAlpha[i] && one.beta == wantBeta[i];
  }
  ok &= bqx_inverse_park_one(d[0], q[0], theta[0], 31, &one) == 0;
  sc = bqx_sin_cos(1398101, 24);
  ok &= sc.sin == 8388606 && sc.cos == 14529496;
  return ok;
}

void resetHandler(void) {
  semihostingExit(check());
}
