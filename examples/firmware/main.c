/* A firmware's use of the kernel: a phasor d = 0.5, q = -0.25 in Q24 turned through one
   revolution in 16 steps by bqx_inverse_park, once into separate outputs and once in place
   over d and q, with a word after each output that nothing may write; then the words the
   kernel guarantees at a few angles. Prints the rows and exits 0 when every word is right. */
#include <stdint.h>
#include <stdio.h>

#include "kernel/capi/bqx_kernel.h"

#define STEPS 16
#define FL 24
#define GUARD ((int32_t)0x5A5A5A5A)

static int failures = 0;

static void expect(const char* what, int i, int32_t got, int32_t want) {
  if (got == want) return;
  ++failures;
  printf("%s[%d]: 0x%08lX, want 0x%08lX\n", what, i, (unsigned long)(uint32_t)got,
         (unsigned long)(uint32_t)want);
}

int main(void) {
  int32_t d[STEPS + 1], q[STEPS + 1], theta[STEPS];
  int32_t alpha[STEPS + 1], beta[STEPS + 1];
  int i;
  for (i = 0; i < STEPS; ++i) {
    d[i] = 1 << (FL - 1);
    q[i] = -(1 << (FL - 2));
    theta[i] = i << (FL - 4); /* i/16 of a revolution */
  }
  d[STEPS] = q[STEPS] = alpha[STEPS] = beta[STEPS] = GUARD;
  if (!bqx_inverse_park(d, q, theta, alpha, beta, STEPS, FL)) {
    printf("bqx_inverse_park refused fl %d\n", FL);
    return 1;
  }
  printf("step        alpha         beta\n");
  for (i = 0; i < STEPS; ++i) {
    printf("%4d  0x%08lX  0x%08lX\n", i, (unsigned long)(uint32_t)alpha[i],
           (unsigned long)(uint32_t)beta[i]);
  }
  /* theta 0: alpha = d, beta = q; a quarter turn: alpha = -q, beta = d; half a turn: -d, -q. */
  expect("alpha", 0, alpha[0], d[0]);
  expect("beta", 0, beta[0], q[0]);
  expect("alpha", 4, alpha[4], -q[4]);
  expect("beta", 4, beta[4], d[4]);
  expect("alpha", 8, alpha[8], -d[8]);
  expect("beta", 8, beta[8], -q[8]);
  expect("alpha guard", STEPS, alpha[STEPS], GUARD);
  expect("beta guard", STEPS, beta[STEPS], GUARD);

  /* In place: alpha over d, beta over q, the same words. */
  bqx_inverse_park(d, q, theta, d, q, STEPS, FL);
  for (i = 0; i < STEPS; ++i) {
    expect("alpha over d", i, d[i], alpha[i]);
    expect("beta over q", i, q[i], beta[i]);
  }
  expect("d guard", STEPS, d[STEPS], GUARD);
  expect("q guard", STEPS, q[STEPS], GUARD);

  /* Just under 30 degrees: the kernel's worked example. */
  d[0] = 1 << 23;
  q[0] = -(1 << 22);
  theta[0] = 1398101;
  bqx_inverse_park(d, q, theta, alpha, beta, 1, FL);
  expect("alpha at 1398101", 0, alpha[0], 9361900);
  expect("beta at 1398101", 0, beta[0], 561929);

  if (failures != 0) {
    printf("firmware: %d words differ\n", failures);
    return 1;
  }
  printf("firmware: every word as the kernel guarantees\n");
  return 0;
}
