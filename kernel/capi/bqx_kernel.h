/* The kernel for C and C++ alike: the inverse Park transformation over arrays of Q-format words,
   the sine and cosine of one angle and the Q-format product, with 32-bit integer arithmetic.
   A word x with fraction length fl stands for x / 2^fl; angles are in revolutions (the word
   2^fl is one full turn). Nothing here allocates, reads anything but its arguments and the
   kernel's constant tables, writes anything but its outputs, or keeps state; every function
   may run on any thread or in an interrupt handler.
   C99 or later, C++11 or later; link the library brennoquax::kernel. */
#ifndef BQX_KERNEL_H
#define BQX_KERNEL_H

#include <stdint.h>

#ifdef __cplusplus
#define BQX_NOEXCEPT noexcept
extern "C" {
#else
#define BQX_NOEXCEPT
#endif

/* The fraction lengths bqx_inverse_park and bqx_sin_cos accept. */
#define BQX_MIN_FRACTION_LENGTH 0
#define BQX_MAX_FRACTION_LENGTH 30

/* Sine and cosine of one angle, in the angle's Q format. */
typedef struct bqx_sin_cos_t {
  int32_t sin;
  int32_t cos;
} bqx_sin_cos_t;

/* alpha and beta of one element. */
typedef struct bqx_alpha_beta_t {
  int32_t alpha;
  int32_t beta;
} bqx_alpha_beta_t;

/* floor(a*b / 2^q) modulo 2^32 for q in 0..32 (bits q..q+31 of the exact 64-bit product):
   rounds toward minus infinity, wraps on overflow, never saturates; any other q gives 0. */
int32_t bqx_q_mul(int32_t a, int32_t b, int32_t q) BQX_NOEXCEPT;

/* sin and cos of 2*pi*x/2^q for q in 0..30, both in Q(q): within 4 units of 2^-30 of the exact
   values before the final shift, which rounds toward minus infinity (the sine of -x may be one
   unit below minus the sine of x); results never exceed 2^q in magnitude, never overflow, and
   x = -2^31 is taken as -(2^31 - 1). Any other q gives 0 and 0. On a core with a 32x32->64-bit
   multiply it takes the inverse Park fast path's steps, with the same words. */
bqx_sin_cos_t bqx_sin_cos(int32_t x, int32_t q) BQX_NOEXCEPT;

/* For i in 0..count-1: alpha[i] = d*cos(theta) - q*sin(theta), beta[i] = q*cos(theta) +
   d*sin(theta), all five arrays in Q(fl), theta in revolutions, fl in 0..30: each product
   rounds toward minus infinity on its own (bqx_q_mul), the difference and sum wrap modulo 2^32
   and never saturate. Outputs may lie over the inputs (alpha over d, say). Returns 1; with fl
   outside 0..30 it writes nothing and returns 0, and a count of 0 or less writes nothing. */
int bqx_inverse_park(const int32_t* d, const int32_t* q, const int32_t* theta, int32_t* alpha,
                     int32_t* beta, int32_t count, int32_t fl) BQX_NOEXCEPT;

/* One element of bqx_inverse_park, the call a control loop makes once per period for one motor:
   the same words for d, q and theta in Q(fl), written to out->alpha and out->beta, with no
   loop or table of paths around them. Returns 1; with fl outside 0..30 it writes nothing and
   returns 0. out may point to a copy of the inputs (it is written after they are read). */
int bqx_inverse_park_one(int32_t d, int32_t q, int32_t theta, int32_t fl,
                         bqx_alpha_beta_t* out) BQX_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#undef BQX_NOEXCEPT

#endif
