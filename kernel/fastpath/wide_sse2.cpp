// Four elements per step in SSE2 registers. SSE2 multiplies two unsigned 32-bit words into their
// exact 64-bit product (two per instruction, from the even lanes); a signed product differs from
// the unsigned one of the same bits by a correction of its high word only, which is subtracted
// in 32-bit lanes. Every step otherwise is the 32-bit word step of qSinCos and qMul.
#include "kernel/fastpath/fast_paths.h"

#if BQX_WIDE_X86

#include <emmintrin.h>

#include "kernel/fastpath/shift_registers.h"
#include "kernel/fastpath/sin_cos_pairs.h"
#include "kernel/fastpath/wide_scalar.h"

namespace bqx {

namespace {

// All ones in the even lanes: the low word of each 64-bit half.
inline __m128i lowWords() noexcept {
  return _mm_set_epi32(0, -1, 0, -1);
}

// The odd lanes moved down to the even ones, where the multiply reads them.
inline __m128i oddLanes(__m128i v) noexcept {
  return _mm_srli_epi64(v, 32);
}

// Even lanes of `even` and odd lanes of `odd`.
inline __m128i mergeLanes(__m128i even, __m128i odd) noexcept {
  return _mm_or_si128(_mm_and_si128(even, lowWords()), _mm_andnot_si128(lowWords(), odd));
}

// floor(a*b / 2^32) of unsigned a and b, per lane.
inline __m128i mulHighUnsigned(__m128i a, __m128i b) noexcept {
  const __m128i even = _mm_srli_epi64(_mm_mul_epu32(a, b), 32);
  const __m128i odd = _mm_mul_epu32(oddLanes(a), oddLanes(b));
  return _mm_or_si128(even, _mm_andnot_si128(lowWords(), odd));
}

// floor(delta*b / 2^32) of a non-negative delta and a signed b, per lane: the unsigned product's
// high word less delta where b is negative (b read unsigned is b + 2^32).
inline __m128i mulHighDelta(__m128i delta, __m128i deltaOdd, __m128i b) noexcept {
  const __m128i even = _mm_srli_epi64(_mm_mul_epu32(delta, b), 32);
  const __m128i odd = _mm_mul_epu32(deltaOdd, oddLanes(b));
  const __m128i high = _mm_or_si128(even, _mm_andnot_si128(lowWords(), odd));
  return _mm_sub_epi32(high, _mm_and_si128(_mm_srai_epi32(b, 31), delta));
}

// How much the high word of the signed product a*b lies below that of the unsigned product of
// the same bits: b where a is negative plus a where b is negative, modulo 2^32.
inline __m128i signCorrection(__m128i a, __m128i b) noexcept {
  return _mm_add_epi32(_mm_and_si128(_mm_srai_epi32(a, 31), b),
                       _mm_and_si128(_mm_srai_epi32(b, 31), a));
}

// The unsigned product a*b brought down to Q(fl), per lane: even lanes hold bits fl..fl+31 in
// their low word, odd lanes in their high word; the other word of each is not used.
struct ShiftedProduct {
  __m128i even, odd;
};

inline ShiftedProduct shiftedProduct(__m128i a, __m128i aOdd, __m128i b, __m128i bOdd,
                                     const WideShiftRegisters& s) noexcept {
  return {_mm_srl_epi64(_mm_mul_epu32(a, b), s.productRight),
          _mm_sll_epi64(_mm_mul_epu32(aOdd, bOdd), s.productLeft)};
}

// floor(x*y/2^fl) - floor(u*v/2^fl) modulo 2^32 of signed words (sign < 0) or the sum (sign > 0).
// The sign corrections are whole multiples of 2^32 in the product, so they come off after the
// shift, as multiples of 2^(32-fl).
template <int sign>
inline __m128i combine(const ShiftedProduct& xy, __m128i corrXY, const ShiftedProduct& uv,
                       __m128i corrUV, const WideShiftRegisters& s) noexcept {
  __m128i even, odd, corr;
  if constexpr (sign < 0) {
    even = _mm_sub_epi32(xy.even, uv.even);
    odd = _mm_sub_epi32(xy.odd, uv.odd);
    corr = _mm_sub_epi32(corrXY, corrUV);
  } else {
    even = _mm_add_epi32(xy.even, uv.even);
    odd = _mm_add_epi32(xy.odd, uv.odd);
    corr = _mm_add_epi32(corrXY, corrUV);
  }
  return _mm_sub_epi32(mergeLanes(even, odd), _mm_sll_epi32(corr, s.productLeft));
}

inline void sse2Block(const std::int32_t* dp, const std::int32_t* qp, const std::int32_t* tp,
                      std::int32_t* alphap, std::int32_t* betap,
                      const WideShiftRegisters& s) noexcept {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tp));
  const __m128i negative = _mm_srai_epi32(x, 31);
  // |x| with -2^31 saturated to 2^31 - 1.
  __m128i a = _mm_sub_epi32(_mm_xor_si128(x, negative), negative);
  a = _mm_sub_epi32(a, _mm_srli_epi32(a, 31));
  const __m128i k = _mm_and_si128(_mm_srl_epi32(_mm_sll_epi32(a, s.stepLeft), s.stepRight),
                                  _mm_set1_epi32(0x1FF));
  const __m128i fraction = _mm_sll_epi32(a, s.fractionLeft);
  const __m128i delta = mulHighUnsigned(fraction, _mm_set1_epi32(kPiQ24));
  const __m128i deltaOdd = oddLanes(delta);

  // The four (sine, cosine) pairs, one 64-bit load each, split into a sine and a cosine vector.
  alignas(16) std::uint32_t steps[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(steps), k);
  const auto pair = [](std::uint32_t step) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kSinCosPairsQ30[step]));
  };
  const __m128 p01 = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(steps[0]), pair(steps[1])));
  const __m128 p23 = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(steps[2]), pair(steps[3])));
  const __m128i s0 = _mm_castps_si128(_mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i c0 = _mm_castps_si128(_mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1)));
  const __m128i sixth = _mm_set1_epi32(kOneSixthQ16);

  // The Taylor steps of qSin and qCos. (p >> 16) * sixth is one 16-bit multiply-add: |p| stays
  // below delta * 2^30 / 2^32 < 2^24, so p >> 16 and the sixth both fit a signed 16-bit low half,
  // and the sixth's zero high half adds nothing.
  const auto mulSixth = [sixth](__m128i p) { return _mm_madd_epi16(_mm_srai_epi32(p, 16), sixth); };
  const __m128i sinE3 = _mm_sub_epi32(_mm_srai_epi32(_mm_sub_epi32(_mm_setzero_si128(), s0), 1),
                                      mulSixth(mulHighDelta(delta, deltaOdd, c0)));
  const __m128i sinQ30 = _mm_add_epi32(
      mulHighDelta(delta, deltaOdd, _mm_add_epi32(mulHighDelta(delta, deltaOdd, sinE3), c0)), s0);
  const __m128i cosE3 = _mm_add_epi32(_mm_srai_epi32(_mm_sub_epi32(_mm_setzero_si128(), c0), 1),
                                      mulSixth(mulHighDelta(delta, deltaOdd, s0)));
  const __m128i cosQ30 = _mm_add_epi32(
      mulHighDelta(delta, deltaOdd, _mm_sub_epi32(mulHighDelta(delta, deltaOdd, cosE3), s0)), c0);
  const __m128i sine =
      _mm_sra_epi32(_mm_sub_epi32(_mm_xor_si128(sinQ30, negative), negative), s.resultRight);
  const __m128i cosine = _mm_sra_epi32(cosQ30, s.resultRight);

  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp));
  const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(qp));
  const __m128i dOdd = oddLanes(d), qOdd = oddLanes(q);
  const __m128i sOdd = oddLanes(sine), cOdd = oddLanes(cosine);
  const ShiftedProduct dc = shiftedProduct(d, dOdd, cosine, cOdd, s);
  const ShiftedProduct qs = shiftedProduct(q, qOdd, sine, sOdd, s);
  const ShiftedProduct qc = shiftedProduct(q, qOdd, cosine, cOdd, s);
  const ShiftedProduct ds = shiftedProduct(d, dOdd, sine, sOdd, s);
  const __m128i alpha = combine<-1>(dc, signCorrection(d, cosine), qs, signCorrection(q, sine), s);
  const __m128i beta = combine<1>(qc, signCorrection(q, cosine), ds, signCorrection(d, sine), s);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(alphap), alpha);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(betap), beta);
}

}  // namespace

void wideSse2Loop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                  std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                  std::int32_t fl) noexcept {
  if (count <= 0) return;
  if (!blocksMatchElementOrder(d, q, theta, alpha, beta, count)) {
    wideElements(d, q, theta, alpha, beta, 0, count, fl);
    return;
  }
  const WideShiftRegisters s = wideShiftRegisters(fl);
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) sse2Block(d + i, q + i, theta + i, alpha + i, beta + i, s);
  wideElements(d, q, theta, alpha, beta, i, count, fl);
}

}  // namespace bqx

#endif
