// Sixteen elements per step in AVX-512 registers: the 32-bit word steps on 16 lanes, the signed
// widening multiply on the even lanes and, after a shift, on the odd lanes, merged back by a
// masked shuffle; the (sine, cosine) pairs of a step fetched by two 64-bit gathers and split by
// two two-register permutes. The last part-filled block runs under a lane mask (masked loads,
// stores and the same arithmetic) instead of one element at a time. The functions carry the
// AVX-512 target themselves, so this file builds with the baseline instruction set and the loop
// runs only where the processor has AVX-512 and the system saves its registers.
#include "kernel/fastpath/fast_paths.h"

#if BQX_WIDE_AVX512

// GCC 12 reads the deliberately undefined pass-through operand of the unmasked AVX-512
// intrinsics as a possibly uninitialized variable; the warning points into its header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "kernel/fastpath/shift_registers.h"
#include "kernel/fastpath/sin_cos_pairs.h"
#include "kernel/fastpath/wide_scalar.h"

#define BQX_AVX512_TARGET "avx512f,avx512vl,avx512bw,avx512dq"
#define BQX_AVX512 __attribute__((target(BQX_AVX512_TARGET)))
#define BQX_AVX512_INLINE __attribute__((target(BQX_AVX512_TARGET), always_inline)) inline

namespace bqx {

namespace {

constexpr std::int32_t kLanes = 16;

// The odd lanes moved down to the even ones, where the multiply reads them.
BQX_AVX512_INLINE __m512i oddLanes(__m512i v) noexcept {
  return _mm512_srli_epi64(v, 32);
}

// The high words of two sets of 64-bit products back in lane order: even lanes from the high
// word of `even`, odd lanes from the high word of `odd` (where they already sit).
BQX_AVX512_INLINE __m512i highWords(__m512i even, __m512i odd) noexcept {
  return _mm512_mask_shuffle_epi32(odd, 0x5555, even, _MM_PERM_DDBB);
}

// floor(a*b / 2^32) of signed a and b per lane; aOdd is oddLanes(a).
BQX_AVX512_INLINE __m512i mulHigh(__m512i a, __m512i aOdd, __m512i b) noexcept {
  return highWords(_mm512_mul_epi32(a, b), _mm512_mul_epi32(aOdd, oddLanes(b)));
}

// floor(a*b / 2^32) of unsigned a and b per lane.
BQX_AVX512_INLINE __m512i mulHighUnsigned(__m512i a, __m512i b) noexcept {
  return highWords(_mm512_mul_epu32(a, b), _mm512_mul_epu32(oddLanes(a), oddLanes(b)));
}

// The signed product a*b brought down to Q(fl): even lanes hold bits fl..fl+31 in their low
// word, odd lanes in their high word; the other word of each is not used.
struct ShiftedProduct {
  __m512i even, odd;
};

BQX_AVX512_INLINE ShiftedProduct shiftedProduct(__m512i a, __m512i aOdd, __m512i b, __m512i bOdd,
                                                const WideShiftRegisters& s) noexcept {
  return {_mm512_srl_epi64(_mm512_mul_epi32(a, b), s.productRight),
          _mm512_sll_epi64(_mm512_mul_epi32(aOdd, bOdd), s.productLeft)};
}

// The inputs of one block of sixteen elements after the table reads, before the arithmetic.
struct Avx512Fetched {
  __mmask16 negative;  // the lanes of a negative angle
  __m512i delta;       // residual angle inside the step, radians in Q32
  __m512i s0, c0;      // sine and cosine at the start of the step, Q30
};

// With `upperHalf` false the elements 8..15 are not needed (a last block of at most 8): their
// gather is left out and their steps read as zero.
BQX_AVX512_INLINE Avx512Fetched avx512Fetch(__m512i x, const WideShiftRegisters& s,
                                            bool upperHalf = true) noexcept {
  const __mmask16 negative = _mm512_movepi32_mask(x);
  // |x| with -2^31 (0x80000000 after the absolute value) saturated to 2^31 - 1.
  const __m512i a = _mm512_min_epu32(_mm512_abs_epi32(x), _mm512_set1_epi32(INT32_MAX));
  const __m512i k = _mm512_and_si512(_mm512_srl_epi32(_mm512_sll_epi32(a, s.stepLeft), s.stepRight),
                                     _mm512_set1_epi32(0x1FF));
  const __m512i fraction = _mm512_sll_epi32(a, s.fractionLeft);
  const __m512i delta = mulHighUnsigned(fraction, _mm512_set1_epi32(kPiQ24));

  // Steps 0..7 in one gather and 8..15 in the other; a permute across both picks the sines
  // (the even words) and one the cosines (the odd words) in element order.
  const auto* pairs = reinterpret_cast<const long long*>(kSinCosPairsQ30.data());
  const __m512i g0 = _mm512_i32gather_epi64(_mm512_castsi512_si256(k), pairs, 8);
  const __m512i g1 = upperHalf ? _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(k, 1), pairs, 8)
                               : _mm512_setzero_si512();
  const __m512i sines =
      _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i cosines = _mm512_add_epi32(sines, _mm512_set1_epi32(1));
  return {negative, delta, _mm512_permutex2var_epi32(g0, sines, g1),
          _mm512_permutex2var_epi32(g0, cosines, g1)};
}

// alpha and beta of one block from its fetched angles and its d and q.
struct AlphaBeta {
  __m512i alpha, beta;
};

BQX_AVX512_INLINE AlphaBeta avx512Compute(const Avx512Fetched& f, __m512i d, __m512i q,
                                          const WideShiftRegisters& s) noexcept {
  const __m512i delta = f.delta;
  const __m512i deltaOdd = oddLanes(delta);
  const __m512i s0 = f.s0;
  const __m512i c0 = f.c0;
  // (p >> 16) * sixth is one 16-bit multiply-add: |p| stays below delta * 2^30 / 2^32 < 2^24,
  // so p >> 16 and the sixth both fit a signed 16-bit low half, and the sixth's zero high half
  // adds nothing.
  const __m512i sixth = _mm512_set1_epi32(kOneSixthQ16);
  const auto mulSixth = [sixth](__m512i p) BQX_AVX512 {
    return _mm512_madd_epi16(_mm512_srai_epi32(p, 16), sixth);
  };
  const __m512i zero = _mm512_setzero_si512();

  // The Taylor steps of qSin and qCos in Q30.
  const __m512i sinE3 = _mm512_sub_epi32(_mm512_srai_epi32(_mm512_sub_epi32(zero, s0), 1),
                                         mulSixth(mulHigh(delta, deltaOdd, c0)));
  const __m512i sinQ30 = _mm512_add_epi32(
      mulHigh(delta, deltaOdd, _mm512_add_epi32(mulHigh(delta, deltaOdd, sinE3), c0)), s0);
  const __m512i cosE3 = _mm512_add_epi32(_mm512_srai_epi32(_mm512_sub_epi32(zero, c0), 1),
                                         mulSixth(mulHigh(delta, deltaOdd, s0)));
  const __m512i cosQ30 = _mm512_add_epi32(
      mulHigh(delta, deltaOdd, _mm512_sub_epi32(mulHigh(delta, deltaOdd, cosE3), s0)), c0);
  // The sign of a negative angle goes on before the final shift, as in qSin.
  const __m512i sine =
      _mm512_sra_epi32(_mm512_mask_sub_epi32(sinQ30, f.negative, zero, sinQ30), s.resultRight);
  const __m512i cosine = _mm512_sra_epi32(cosQ30, s.resultRight);

  const __m512i dOdd = oddLanes(d), qOdd = oddLanes(q);
  const __m512i sOdd = oddLanes(sine), cOdd = oddLanes(cosine);
  const ShiftedProduct dc = shiftedProduct(d, dOdd, cosine, cOdd, s);
  const ShiftedProduct qs = shiftedProduct(q, qOdd, sine, sOdd, s);
  const ShiftedProduct qc = shiftedProduct(q, qOdd, cosine, cOdd, s);
  const ShiftedProduct ds = shiftedProduct(d, dOdd, sine, sOdd, s);
  // Each product is down to Q(fl) before the difference and the sum, which wrap.
  return {_mm512_mask_blend_epi32(0xAAAA, _mm512_sub_epi32(dc.even, qs.even),
                                  _mm512_sub_epi32(dc.odd, qs.odd)),
          _mm512_mask_blend_epi32(0xAAAA, _mm512_add_epi32(qc.even, ds.even),
                                  _mm512_add_epi32(qc.odd, ds.odd))};
}

BQX_AVX512_INLINE __m512i load(const std::int32_t* p) noexcept {
  return _mm512_loadu_si512(p);
}

BQX_AVX512_INLINE void fullBlock(const Avx512Fetched& f, const std::int32_t* dp,
                                 const std::int32_t* qp, std::int32_t* alphap, std::int32_t* betap,
                                 const WideShiftRegisters& s) noexcept {
  const AlphaBeta r = avx512Compute(f, load(dp), load(qp), s);
  _mm512_storeu_si512(alphap, r.alpha);
  _mm512_storeu_si512(betap, r.beta);
}

// The inputs of the last, part-filled block: its first `n` (1..15) elements under a lane mask.
// Masked loads read nothing past them (and cannot fault there); the lanes past them hold zeros.
struct PartInputs {
  __mmask16 mask;
  __m512i d, q, theta;
};

BQX_AVX512_INLINE PartInputs loadPart(const std::int32_t* dp, const std::int32_t* qp,
                                      const std::int32_t* tp, std::int32_t n) noexcept {
  const auto mask = static_cast<__mmask16>((1u << n) - 1u);
  return {mask, _mm512_maskz_loadu_epi32(mask, dp), _mm512_maskz_loadu_epi32(mask, qp),
          _mm512_maskz_loadu_epi32(mask, tp)};
}

// The part-filled block's arithmetic; masked stores write nothing past its elements.
BQX_AVX512_INLINE void partBlock(const Avx512Fetched& f, const PartInputs& in, std::int32_t* alphap,
                                 std::int32_t* betap, const WideShiftRegisters& s) noexcept {
  const AlphaBeta r = avx512Compute(f, in.d, in.q, s);
  _mm512_mask_storeu_epi32(alphap, in.mask, r.alpha);
  _mm512_mask_storeu_epi32(betap, in.mask, r.beta);
}

// Whether the processor reports AVX-512 F, VL, BW and DQ and the system has enabled the
// registers they need: XCR0 must have the x87, SSE, AVX, opmask and both upper-ZMM state bits
// (0xE6 of the AVX-512 ones), or the system would not save them across a switch of threads.
// __builtin_cpu_supports("avx") is true only where the system set OSXSAVE, so XGETBV is
// defined by the time it runs.
__attribute__((target("xsave"))) bool systemRunsAvx512() noexcept {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx") || !__builtin_cpu_supports("avx512f") ||
      !__builtin_cpu_supports("avx512vl") || !__builtin_cpu_supports("avx512bw") ||
      !__builtin_cpu_supports("avx512dq")) {
    return false;
  }
  constexpr unsigned kZmmState = 0xE6;  // SSE, AVX, opmask, ZMM0-15 upper halves, ZMM16-31
  return (static_cast<unsigned>(_xgetbv(0)) & kZmmState) == kZmmState;
}

}  // namespace

bool processorRunsAvx512() noexcept {
  // Asked each time: the dispatch asks once and keeps the answer.
  return systemRunsAvx512();
}

BQX_AVX512 void wideAvx512Loop(const std::int32_t* d, const std::int32_t* q,
                               const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                               std::int32_t count, std::int32_t fl) noexcept {
  if (count <= 0) return;
  if (!blocksMatchElementOrder(d, q, theta, alpha, beta, count)) {
    wideElements(d, q, theta, alpha, beta, 0, count, fl);
    return;
  }
  const WideShiftRegisters s = wideShiftRegisters(fl);
  const std::int32_t full = count / kLanes * kLanes;
  // The last block's inputs are read first, before any store. A masked load still spans the
  // whole 64 bytes for the processor's check against earlier stores, and an output array may
  // begin right after an input's last element: read after this call's stores, it would wait for
  // them to complete. An output that overlaps an input starts at or below it, so no earlier
  // block writes these elements.
  // Its gathers are issued first too, so that they overlap the full blocks.
  const bool hasPart = full < count;
  PartInputs part{};
  Avx512Fetched partFetched{};
  if (hasPart) {
    part = loadPart(d + full, q + full, theta + full, count - full);
    partFetched = avx512Fetch(part.theta, s, count - full > kLanes / 2);
  }
  if (full > 0) {
    // One block ahead: the next block's angle steps and gathers are issued before this block's
    // arithmetic, so that the gathers' latency overlaps it. For the same reason as above, this
    // block's stores never reach the next block's angles.
    std::int32_t i = 0;
    Avx512Fetched next = avx512Fetch(load(theta), s);
    for (; i + kLanes < full; i += kLanes) {
      const Avx512Fetched current = next;
      next = avx512Fetch(load(theta + i + kLanes), s);
      fullBlock(current, d + i, q + i, alpha + i, beta + i, s);
    }
    fullBlock(next, d + i, q + i, alpha + i, beta + i, s);
  }
  if (hasPart) partBlock(partFetched, part, alpha + full, beta + full, s);
}

}  // namespace bqx

#endif
