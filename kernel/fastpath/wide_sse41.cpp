// One element at a time in SSE4.1 registers: the sine's and the cosine's Taylor steps side by
// side in two 64-bit lanes, each of their three products by delta one signed widening multiply
// (pmuldq) for both, and the four products with d and q two more. The work leaves the integer
// multiplier and most integer ports to the vector units, so that a short signal, the common
// case of one element per time step, costs less than with native 64-bit products. The functions
// carry the SSE4.1 target themselves, so this file builds with the baseline instruction set and
// the loop runs only where the processor has SSE4.1.
#include "kernel/fastpath/fast_paths.h"

#if BQX_WIDE_X86

#include <immintrin.h>

#include "kernel/fastpath/sin_cos_pairs.h"

#define BQX_SSE41 __attribute__((target("sse4.1")))
#define BQX_SSE41_INLINE __attribute__((target("sse4.1"), always_inline)) inline

namespace bqx {

namespace {

// alpha and beta of one element, all Q(fl) (fl 0..30): the words of inverseParkScalar. Lane 0
// (words 0 and 1) carries the sine's steps, lane 1 (words 2 and 3) the cosine's; every value sits
// in the low word of its lane, where pmuldq reads it, and the high word of a 64-bit product
// comes down to it by a logical shift (its bits are the signed high word's).
BQX_SSE41_INLINE void sse41Element(std::int32_t d, std::int32_t q, std::int32_t theta,
                                   std::int32_t& alpha, std::int32_t& beta,
                                   std::int32_t fl) noexcept {
  const std::int32_t a = satAbs32(theta);
  // |angle| * 2^41: table steps above bit 32, the fraction of a step below.
  const std::uint64_t scaled = static_cast<std::uint64_t>(a) << (41 - fl);
  const auto k = static_cast<std::uint32_t>(scaled >> 32) & 0x1FFu;
  const auto delta = static_cast<std::int32_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(scaled)) * kPiQ24) >> 32);
  const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kSinCosPairsQ30[k]));
  const __m128i own = _mm_shuffle_epi32(pair, _MM_SHUFFLE(1, 1, 0, 0));    // s0, c0
  const __m128i other = _mm_shuffle_epi32(pair, _MM_SHUFFLE(0, 0, 1, 1));  // c0, s0
  const __m128i d64 = _mm_set1_epi32(delta);
  // All ones in the sine's lane: there e3 = e1 - e2 and e4 = p2 + c0; in the cosine's lane
  // e3 = e1 + e2 and e4 = p2 - s0.
  const __m128i sineLane = _mm_set_epi32(0, 0, -1, -1);
  const __m128i cosineLane = _mm_set_epi32(-1, -1, 0, 0);
  const auto negateIn = [](__m128i v, __m128i lanes)
                            BQX_SSE41 { return _mm_sub_epi32(_mm_xor_si128(v, lanes), lanes); };
  const auto high = [](__m128i product) BQX_SSE41 { return _mm_srli_epi64(product, 32); };
  const __m128i e1 = _mm_srai_epi32(_mm_sub_epi32(_mm_setzero_si128(), own), 1);
  // (p1 >> 16) * sixth as one 16-bit multiply-add, as in the vector loops: p1 >> 16 fits a
  // signed 16-bit low half and the sixth's zero high half adds nothing.
  const __m128i e2 = _mm_madd_epi16(_mm_srai_epi32(high(_mm_mul_epi32(d64, other)), 16),
                                    _mm_set1_epi32(kOneSixthQ16));
  const __m128i e3 = _mm_add_epi32(e1, negateIn(e2, sineLane));
  const __m128i e4 = _mm_add_epi32(high(_mm_mul_epi32(d64, e3)), negateIn(other, cosineLane));
  __m128i r = _mm_add_epi32(high(_mm_mul_epi32(d64, e4)), own);  // sine, cosine in Q30
  // A negative angle negates the sine before the final shift, as in qSin.
  r = negateIn(r, _mm_and_si128(_mm_set1_epi32(theta >> 31), sineLane));
  const __m128i sc = _mm_sra_epi32(r, _mm_cvtsi32_si128(30 - fl));
  const __m128i cs = _mm_shuffle_epi32(sc, _MM_SHUFFLE(1, 0, 3, 2));  // cosine, sine
  // d*c, q*s and q*c, d*s, each brought down to Q(fl) on its own: bits fl..fl+31 of the exact
  // product land in the low word of its lane.
  const __m128i count = _mm_cvtsi32_si128(fl);
  const __m128i dq = _mm_set_epi32(0, q, 0, d);
  const __m128i qd = _mm_shuffle_epi32(dq, _MM_SHUFFLE(1, 0, 3, 2));
  const __m128i dcQs = _mm_srl_epi64(_mm_mul_epi32(dq, cs), count);
  const __m128i qcDs = _mm_srl_epi64(_mm_mul_epi32(qd, cs), count);
  // The difference and the sum wrap, modulo 2^32.
  alpha = _mm_cvtsi128_si32(_mm_sub_epi32(dcQs, _mm_shuffle_epi32(dcQs, _MM_SHUFFLE(3, 2, 3, 2))));
  beta = _mm_cvtsi128_si32(_mm_add_epi32(qcDs, _mm_shuffle_epi32(qcDs, _MM_SHUFFLE(3, 2, 3, 2))));
}

}  // namespace

bool processorRunsSse41() noexcept {
  // Asked each time: the dispatch asks once and keeps the answer.
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1") != 0;
}

BQX_SSE41 void wideSse41Loop(const std::int32_t* d, const std::int32_t* q,
                             const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                             std::int32_t count, std::int32_t fl) noexcept {
  for (std::int32_t i = 0; i < count; ++i) {
    // All three inputs are read before either output is written.
    const std::int32_t di = d[i];
    const std::int32_t qi = q[i];
    sse41Element(di, qi, theta[i], alpha[i], beta[i], fl);
  }
}

}  // namespace bqx

#endif
