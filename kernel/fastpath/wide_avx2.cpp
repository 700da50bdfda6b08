// Eight elements per step in AVX2 registers: signed widening multiplies of the even lanes and,
// after a shift, of the odd lanes, merged back with a blend; the (sine, cosine) pairs of a step
// fetched by two 64-bit gathers. A call's last part-filled block of three or more elements is
// computed as the whole block that ends at its last element, from inputs read before any store. The
// functions carry the AVX2 target themselves, so this file builds with the baseline instruction set
// and the loop runs only where the processor has AVX2.
#include "kernel/fastpath/fast_paths.h"

#if BQX_WIDE_X86

#include <immintrin.h>

#include "kernel/fastpath/shift_registers.h"
#include "kernel/fastpath/sin_cos_pairs.h"
#include "kernel/fastpath/wide_scalar.h"

#define BQX_AVX2 __attribute__((target("avx2")))
#define BQX_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace bqx {

namespace {

// The odd lanes moved down to the even ones, where the multiply reads them.
BQX_AVX2_INLINE __m256i oddLanes(__m256i v) noexcept {
  return _mm256_srli_epi64(v, 32);
}

// floor(a*b / 2^32) of signed a and b per lane; aOdd is oddLanes(a).
BQX_AVX2_INLINE __m256i mulHigh(__m256i a, __m256i aOdd, __m256i b) noexcept {
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(a, b), 32);
  const __m256i odd = _mm256_mul_epi32(aOdd, oddLanes(b));
  return _mm256_blend_epi32(even, odd, 0xAA);
}

// floor(a*b / 2^32) of unsigned a and b per lane.
BQX_AVX2_INLINE __m256i mulHighUnsigned(__m256i a, __m256i b) noexcept {
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(a, b), 32);
  const __m256i odd = _mm256_mul_epu32(oddLanes(a), oddLanes(b));
  return _mm256_blend_epi32(even, odd, 0xAA);
}

// The inputs of one block of eight elements after the table reads, before the arithmetic.
struct Avx2Fetched {
  __m256i negative;  // all ones in the lanes of a negative angle
  __m256i delta;     // residual angle inside the step, radians in Q32
  __m256i s0, c0;    // sine and cosine at the start of the step, Q30
};

BQX_AVX2_INLINE Avx2Fetched avx2Fetch(const std::int32_t* tp,
                                      const WideShiftRegisters& s) noexcept {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tp));
  const __m256i negative = _mm256_srai_epi32(x, 31);
  // |x| with -2^31 saturated to 2^31 - 1.
  __m256i a = _mm256_abs_epi32(x);
  a = _mm256_sub_epi32(a, _mm256_srli_epi32(a, 31));
  const __m256i k = _mm256_and_si256(_mm256_srl_epi32(_mm256_sll_epi32(a, s.stepLeft), s.stepRight),
                                     _mm256_set1_epi32(0x1FF));
  const __m256i fraction = _mm256_sll_epi32(a, s.fractionLeft);
  const __m256i delta = mulHighUnsigned(fraction, _mm256_set1_epi32(kPiQ24));

  // Steps 0, 1, 4, 5 in one gather and 2, 3, 6, 7 in the other, so that one shuffle within each
  // 128-bit half brings the sines, and one the cosines, back into element order.
  const __m256i order = _mm256_permutevar8x32_epi32(k, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
  const auto* pairs = reinterpret_cast<const long long*>(kSinCosPairsQ30.data());
  const __m256 g0 =
      _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_castsi256_si128(order), 8));
  const __m256 g1 =
      _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_extracti128_si256(order, 1), 8));
  return {negative, delta, _mm256_castps_si256(_mm256_shuffle_ps(g0, g1, _MM_SHUFFLE(2, 0, 2, 0))),
          _mm256_castps_si256(_mm256_shuffle_ps(g0, g1, _MM_SHUFFLE(3, 1, 3, 1)))};
}

BQX_AVX2_INLINE void avx2Compute(const Avx2Fetched& f, __m256i d, __m256i q, std::int32_t* alphap,
                                 std::int32_t* betap, const WideShiftRegisters& s,
                                 __m256i productMask) noexcept {
  const __m256i delta = f.delta;
  const __m256i deltaOdd = oddLanes(delta);
  const __m256i s0 = f.s0;
  const __m256i c0 = f.c0;
  // (p >> 16) * sixth is one 16-bit multiply-add: |p| stays below delta * 2^30 / 2^32 < 2^24,
  // so p >> 16 and the sixth both fit a signed 16-bit low half, and the sixth's zero high half
  // adds nothing.
  const __m256i sixth = _mm256_set1_epi32(kOneSixthQ16);
  const auto mulSixth = [sixth](__m256i p)
                            BQX_AVX2 { return _mm256_madd_epi16(_mm256_srai_epi32(p, 16), sixth); };
  const __m256i zero = _mm256_setzero_si256();

  // The Taylor steps of qSin and qCos in Q30.
  const __m256i sinE3 = _mm256_sub_epi32(_mm256_srai_epi32(_mm256_sub_epi32(zero, s0), 1),
                                         mulSixth(mulHigh(delta, deltaOdd, c0)));
  const __m256i sinQ30 = _mm256_add_epi32(
      mulHigh(delta, deltaOdd, _mm256_add_epi32(mulHigh(delta, deltaOdd, sinE3), c0)), s0);
  const __m256i cosE3 = _mm256_add_epi32(_mm256_srai_epi32(_mm256_sub_epi32(zero, c0), 1),
                                         mulSixth(mulHigh(delta, deltaOdd, s0)));
  const __m256i cosQ30 = _mm256_add_epi32(
      mulHigh(delta, deltaOdd, _mm256_sub_epi32(mulHigh(delta, deltaOdd, cosE3), s0)), c0);
  const __m256i sine = _mm256_sra_epi32(
      _mm256_sub_epi32(_mm256_xor_si256(sinQ30, f.negative), f.negative), s.resultRight);
  const __m256i cosine = _mm256_sra_epi32(cosQ30, s.resultRight);

  const __m256i dOdd = oddLanes(d), qOdd = oddLanes(q);
  const __m256i sOdd = oddLanes(sine), cOdd = oddLanes(cosine);
  // Each product down to Q(fl) before the difference and the sum, which wrap: the second
  // product of each pair floored to a multiple of 2^fl first, so that one shift of the 64-bit
  // difference (or sum) serves both; even lanes' bits fl..fl+31 shifted down into the low word,
  // odd lanes' up into the high word.
  const auto floored = [productMask](__m256i p)
                           BQX_AVX2 { return _mm256_and_si256(p, productMask); };
  const __m256i alphaEven = _mm256_srl_epi64(
      _mm256_sub_epi64(_mm256_mul_epi32(d, cosine), floored(_mm256_mul_epi32(q, sine))),
      s.productRight);
  const __m256i alphaOdd = _mm256_sll_epi64(
      _mm256_sub_epi64(_mm256_mul_epi32(dOdd, cOdd), floored(_mm256_mul_epi32(qOdd, sOdd))),
      s.productLeft);
  const __m256i betaEven = _mm256_srl_epi64(
      _mm256_add_epi64(_mm256_mul_epi32(q, cosine), floored(_mm256_mul_epi32(d, sine))),
      s.productRight);
  const __m256i betaOdd = _mm256_sll_epi64(
      _mm256_add_epi64(_mm256_mul_epi32(qOdd, cOdd), floored(_mm256_mul_epi32(dOdd, sOdd))),
      s.productLeft);
  const __m256i alpha = _mm256_blend_epi32(alphaEven, alphaOdd, 0xAA);
  const __m256i beta = _mm256_blend_epi32(betaEven, betaOdd, 0xAA);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(alphap), alpha);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(betap), beta);
}

}  // namespace

BQX_AVX2 void wideAvx2Loop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                           std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                           std::int32_t fl) noexcept {
  if (count < 8 || !blocksMatchElementOrder(d, q, theta, alpha, beta, count)) {
    wideElements(d, q, theta, alpha, beta, 0, count, fl);
    return;
  }
  const WideShiftRegisters s = wideShiftRegisters(fl);
  const __m256i productMask = _mm256_set1_epi64x(static_cast<long long>(~std::uint64_t{0} << fl));
  // Three or more elements past the last whole block: the block that ends at the last element,
  // read before any store (an output that overlaps an input starts at or below it, so no earlier
  // block's store reaches its inputs, and the elements it shares with the block before it get
  // the same words again), its results stored last. One or two: one element at a time, which is
  // faster there (measured with the benchmarks' BM_Crossover).
  const std::int32_t rest = count % 8;
  const bool lastBlock = rest > 2;
  const std::int32_t end = lastBlock ? count - 8 : count - rest;
  Avx2Fetched lastFetched{};
  __m256i lastD{}, lastQ{};
  if (lastBlock) {
    lastFetched = avx2Fetch(theta + end, s);
    lastD = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + end));
    lastQ = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + end));
  }
  std::int32_t i = 0;
  if (end > 0) {
    // One block ahead: the next block's angle steps and gathers are issued before this block's
    // arithmetic, so that the gathers' latency overlaps it; two blocks a step while two fit.
    // For the same reason as above, a block's stores never reach a later block's angles.
    Avx2Fetched next = avx2Fetch(theta, s);
    for (; i + 16 < end; i += 16) {
      const Avx2Fetched current = next;
      const Avx2Fetched second = avx2Fetch(theta + i + 8, s);
      next = avx2Fetch(theta + i + 16, s);
      avx2Compute(current, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i)),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i)), alpha + i, beta + i,
                  s, productMask);
      avx2Compute(second, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i + 8)),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i + 8)), alpha + i + 8,
                  beta + i + 8, s, productMask);
    }
    for (; i + 8 < end; i += 8) {
      const Avx2Fetched current = next;
      next = avx2Fetch(theta + i + 8, s);
      avx2Compute(current, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i)),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i)), alpha + i, beta + i,
                  s, productMask);
    }
    avx2Compute(next, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i)), alpha + i, beta + i, s,
                productMask);
    i += 8;
  }
  if (lastBlock) {
    avx2Compute(lastFetched, lastD, lastQ, alpha + end, beta + end, s, productMask);
  } else {
    wideElements(d, q, theta, alpha, beta, i, count, fl);
  }
}

}  // namespace bqx

#endif
