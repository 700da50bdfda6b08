// The docstrings of the module and its functions: what each takes and gives, with the scaling,
// rounding and overflow of the kernel's C API (kernel/capi/bqx_kernel.h).
#pragma once

namespace bqx_python {

// CPython shows this text as the module's __doc__, through moduleDef. It fixes the conventions
// that the function docstrings build on. At fl 30, for example, the word 2**30 is 1.0 as a signal
// and one full turn as an angle, and int32 then covers -2.0 up to 2.0 - 2**-30.
inline constexpr char kModuleDoc[] =
    "The fixed-point inverse Park transformation of the firmware, over NumPy arrays.\n"
    "\n"
    "Every signal is int32 Q-format words: a word x with fraction length fl stands for\n"
    "x / 2**fl; angles are in revolutions (the word 2**fl is one full turn). The words are\n"
    "those of the firmware's kernel and of `simhost run`, computed with 32-bit integer\n"
    "arithmetic: products round toward minus infinity, sums and differences wrap modulo\n"
    "2**32, nothing saturates. to_q, angle_to_q and to_real convert between real values and\n"
    "words as `simhost run --real` does.\n";

// The first line, followed by "--" and an empty line, is the form from which CPython cuts
// __text_signature__, so the name must equal the one in the method table and the rest must stay a
// valid Python signature. In the example, the beta word would be 5.657 * 2**29, about 3.04e9,
// beyond 2**31 - 1. Wrapping takes 2**32 off, which reads as 5.657 - 8 = -2.343.
inline constexpr char kInverseParkDoc[] =
    "inverse_park(d, q, theta, fl, *, out=None)\n"
    "--\n"
    "\n"
    "alpha = d*cos(theta) - q*sin(theta), beta = q*cos(theta) + d*sin(theta), element by\n"
    "element, all five signals int32 words in Q(fl), theta in revolutions, fl from 0 to 30.\n"
    "\n"
    "Each of the four products rounds toward minus infinity on its own (q_mul); the\n"
    "difference and the sum wrap modulo 2**32 and never saturate (d = q = 4.0 - 2**-29 at\n"
    "fl 29 and 1/8 turn gives 5.657, which has no Q29 word and wraps). Sine and cosine are\n"
    "those of sin_cos.\n"
    "\n"
    "d, q and theta are NumPy int32 arrays in C order (taken without a copy), NumPy int32\n"
    "scalars or Python ints, of one shape or of shapes NumPy broadcasts. out=(alpha, beta)\n"
    "writes into two C-contiguous int32 arrays of the broadcast shape and returns them; an\n"
    "output may be an input (out=(d, q)). Inputs of other dtypes, byte orders or memory\n"
    "orders raise TypeError or ValueError with the call that fixes them. Scalar inputs give\n"
    "NumPy int32 scalars. Calls of 8192 elements or more release the global interpreter\n"
    "lock.\n";

// Rounding toward minus infinity is what makes the sine asymmetric: 0.3 of a unit becomes 0, while
// -0.3 of a unit becomes -1. The bound of 2**fl is at most 2**30, so both results fit int32 at
// each allowed fl.
inline constexpr char kSinCosDoc[] =
    "sin_cos(theta, fl, *, out=None)\n"
    "--\n"
    "\n"
    "Sine and cosine of 2*pi*theta/2**fl, both int32 words in Q(fl), fl from 0 to 30.\n"
    "\n"
    "From a 512-step Q30 table refined by a third-order Taylor expansion: within 4 units of\n"
    "2**-30 of the exact values before the final shift to Q(fl), which rounds toward minus\n"
    "infinity (so the sine of -theta may lie one unit below minus the sine of theta).\n"
    "Results never exceed 2**fl in magnitude; theta = -2**31 is taken as -(2**31 - 1).\n"
    "Inputs and out= as for inverse_park.\n";

// In words, a = -3, b = 1 and fl = 1 give -1.5, hence -2. The overflow example is 2**30 * 2**30 =
// 2**60, shifted right by 29 to 2**31, which wraps to -2**31, or -4.0 in Q29. At fl 32 the result
// is the upper half of the 64-bit product.
inline constexpr char kQMulDoc[] =
    "q_mul(a, b, fl, *, out=None)\n"
    "--\n"
    "\n"
    "floor(a*b / 2**fl) modulo 2**32, as int32 words, for fl from 0 to 32: bits fl..fl+31\n"
    "of the exact 64-bit product. Rounds toward minus infinity (-1.5 becomes -2), wraps on\n"
    "overflow (2.0 * 2.0 at fl 29 gives -4.0), never saturates. Inputs and out= as for\n"
    "inverse_park.\n";

// At fl 1, 0.25 scales to 0.5 and becomes 1, and -0.25 becomes -1. At fl 30, 2.0 scales to 2**31,
// one past the largest word, and saturates to 2**31 - 1.
inline constexpr char kToQDoc[] =
    "to_q(x, fl)\n"
    "--\n"
    "\n"
    "Real values as Q(fl) int32 words, fl from 0 to 30, as `simhost run --real` reads d and\n"
    "q: x * 2**fl rounded to the nearest word, halves away from zero. Values beyond the\n"
    "range of int32 saturate to -2**31 or 2**31 - 1 and raise a RuntimeWarning that counts\n"
    "them; a value that is not finite (nan, inf) raises ValueError. x is a number or\n"
    "anything NumPy takes as an array of real numbers; a number gives a NumPy int32 scalar.\n";

// After the reduction the magnitude is below one turn, so the word is at most 2**30 in magnitude,
// which int32 holds. At fl 30, 4.25 turns reduce to 0.25 and give 2**28.
inline constexpr char kAngleToQDoc[] =
    "angle_to_q(revolutions, fl)\n"
    "--\n"
    "\n"
    "Angles in revolutions as Q(fl) int32 words, fl from 0 to 30, as `simhost run --real`\n"
    "reads theta: reduced modulo one revolution first, exactly and keeping the sign (4.25\n"
    "is 0.25, -4.25 is -0.25), then rounded as to_q rounds. It never saturates; a value\n"
    "that is not finite raises ValueError.\n";

// The result is exact because float64 carries 53 significant bits, more than an int32 word needs,
// and dividing by a power of two changes only the exponent.
inline constexpr char kToRealDoc[] =
    "to_real(words, fl)\n"
    "--\n"
    "\n"
    "The exact real values of Q(fl) int32 words, words / 2**fl, as float64, fl from 0 to\n"
    "30. words as the inputs of inverse_park; a scalar gives a NumPy float64 scalar.\n";

// kernelPath treats None, and counts above INT32_MAX, as INT32_MAX. The names listed here are the
// strings it gets from inverseParkPathName, so the two must agree.
inline constexpr char kKernelPathDoc[] =
    "kernel_path(count=None)\n"
    "--\n"
    "\n"
    "The name of the kernel's path that runs a call of `count` elements on this processor\n"
    "(None: a long call), as the kernel's benchmarks name it: wideAvx512, wideAvx2,\n"
    "wideSse41, wideSse2, wideScalar, avx2, portable or scalar. Every path gives the same\n"
    "words.\n";

// There is no out= here: kernelSeconds allocates the outputs itself and drops them after timing.
inline constexpr char kKernelSecondsDoc[] =
    "_kernel_seconds(d, q, theta, fl, repeats)\n"
    "--\n"
    "\n"
    "The best of `repeats` timed calls of the C kernel over arrays of one shape, in seconds,\n"
    "with no Python between them: the reference of the benchmarks.\n";

}  // namespace bqx_python
