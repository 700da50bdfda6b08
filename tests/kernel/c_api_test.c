/* The C header as a C99 program sees it (built with -std=c99 -pedantic -Werror), and the words
   of the C API against the kernel's worked examples: the Q-format product, sine and cosine of
   one angle, the inverse Park loop into separate outputs and in place, with guard words after
   every output, the one-element call, and fraction lengths outside the loop's range refused
   without a write. */
#include <stdio.h>

#include "kernel/capi/bqx_kernel.h"

#define GUARD ((int32_t)0x5A5A5A5A)

static int failures = 0;

static void expectWord(const char* what, int32_t got, int32_t want) {
  if (got == want) return;
  ++failures;
  printf("%s: 0x%08lX (%ld), want 0x%08lX (%ld)\n", what, (unsigned long)(uint32_t)got, (long)got,
         (unsigned long)(uint32_t)want, (long)want);
}

struct Product {
  int32_t a, b, q, want;
};

static void products(void) {
  static const struct Product table[] = {
      {3 << 23, 1 << 24, 24, 3 << 23},     /* 1.5 * 1.0 in Q24 */
      {-3, 1, 1, -2},                      /* -1.5 goes down */
      {3, 1, 1, 1},                        /* 1.5 goes down */
      {1 << 30, 1 << 30, 29, INT32_MIN},   /* 4.0 has no Q29 form: wraps */
      {INT32_MIN, INT32_MIN, 32, 1 << 30}, /* the high word */
      {INT32_MIN, INT32_MIN, 0, 0},        /* the low word */
      {5, 7, 33, 0},                       /* outside 0..32 */
      {5, 7, -1, 0},
  };
  size_t i;
  for (i = 0; i < sizeof table / sizeof table[0]; ++i) {
    char what[64];
    snprintf(what, sizeof what, "bqx_q_mul(%ld, %ld, %ld)", (long)table[i].a, (long)table[i].b,
             (long)table[i].q);
    expectWord(what, bqx_q_mul(table[i].a, table[i].b, table[i].q), table[i].want);
  }
}

static void sinesAndCosines(void) {
  bqx_sin_cos_t sc = bqx_sin_cos(1398101, 24); /* just under 30 degrees */
  expectWord("sin(1398101) Q24", sc.sin, 8388606);
  expectWord("cos(1398101) Q24", sc.cos, 14529496);
  sc = bqx_sin_cos(-1398101, 24);
  expectWord("sin(-1398101) Q24", sc.sin, -8388607);
  sc = bqx_sin_cos(1 << 28, 30); /* a quarter turn */
  expectWord("sin(quarter turn) Q30", sc.sin, 1 << 30);
  sc = bqx_sin_cos(1, 31);
  expectWord("sin at fl 31", sc.sin, 0);
  expectWord("cos at fl 31", sc.cos, 0);
}

static void inversePark(void) {
  const int32_t d[2] = {1 << 23, -5};
  const int32_t q[2] = {-(1 << 22), 3};
  const int32_t theta[2] = {1398101, 1398101};
  int32_t alpha[3] = {GUARD, GUARD, GUARD};
  int32_t beta[3] = {GUARD, GUARD, GUARD};
  int32_t dq[2][3];
  int i;
  expectWord("bqx_inverse_park result", bqx_inverse_park(d, q, theta, alpha, beta, 2, 24), 1);
  expectWord("alpha[0]", alpha[0], 9361900);
  expectWord("beta[0]", beta[0], 561929);
  expectWord("alpha[1]", alpha[1], -6); /* each product goes down before the sum */
  expectWord("beta[1]", beta[1], -1);
  expectWord("alpha guard", alpha[2], GUARD);
  expectWord("beta guard", beta[2], GUARD);

  for (i = 0; i < 2; ++i) {
    dq[0][i] = d[i];
    dq[1][i] = q[i];
  }
  dq[0][2] = dq[1][2] = GUARD;
  bqx_inverse_park(dq[0], dq[1], theta, dq[0], dq[1], 2, 24);
  for (i = 0; i < 2; ++i) {
    expectWord("alpha over d", dq[0][i], alpha[i]);
    expectWord("beta over q", dq[1][i], beta[i]);
  }
  expectWord("alpha over d guard", dq[0][2], GUARD);

  alpha[0] = beta[0] = GUARD;
  expectWord("fl 31 result", bqx_inverse_park(d, q, theta, alpha, beta, 1, 31), 0);
  expectWord("fl -1 result", bqx_inverse_park(d, q, theta, alpha, beta, 1, -1), 0);
  expectWord("count 0 result", bqx_inverse_park(d, q, theta, alpha, beta, 0, 24), 1);
  expectWord("alpha after refused calls", alpha[0], GUARD);
  expectWord("beta after refused calls", beta[0], GUARD);
}

/* The one-element call gives the words of the array call, over a copy of its inputs too, and
   refuses fraction lengths outside 0..30 without a write. */
static void oneElement(void) {
  const int32_t d[3] = {1 << 23, -5, INT32_MIN};
  const int32_t q[3] = {-(1 << 22), 3, INT32_MAX};
  const int32_t theta[3] = {1398101, 1398101, INT32_MIN};
  int32_t alpha[3], beta[3];
  bqx_alpha_beta_t ab;
  int i;
  bqx_inverse_park(d, q, theta, alpha, beta, 3, 24);
  for (i = 0; i < 3; ++i) {
    ab.alpha = ab.beta = GUARD;
    expectWord("bqx_inverse_park_one result", bqx_inverse_park_one(d[i], q[i], theta[i], 24, &ab),
               1);
    expectWord("bqx_inverse_park_one alpha", ab.alpha, alpha[i]);
    expectWord("bqx_inverse_park_one beta", ab.beta, beta[i]);
  }
  ab.alpha = d[0];
  ab.beta = q[0];
  bqx_inverse_park_one(ab.alpha, ab.beta, theta[0], 24, &ab);
  expectWord("alpha over d", ab.alpha, alpha[0]);
  expectWord("beta over q", ab.beta, beta[0]);
  ab.alpha = ab.beta = GUARD;
  expectWord("one at fl 31", bqx_inverse_park_one(d[0], q[0], theta[0], 31, &ab), 0);
  expectWord("one at fl -1", bqx_inverse_park_one(d[0], q[0], theta[0], -1, &ab), 0);
  expectWord("alpha after refused one-element calls", ab.alpha, GUARD);
  expectWord("beta after refused one-element calls", ab.beta, GUARD);
}

int main(void) {
  products();
  oneElement();
  sinesAndCosines();
  inversePark();
  if (failures != 0) {
    printf("%d words differ\n", failures);
    return 1;
  }
  printf("C API: every word as expected\n");
  return 0;
}
