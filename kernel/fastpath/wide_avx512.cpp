// Sixteen elements per block in AVX-512 registers: the 32-bit word steps on 16 lanes, the signed
// widening multiply on the even lanes and, after a shift, on the odd lanes, merged back by a
// masked shuffle. The table step and its fraction come from one rotation of the angle; on long
// calls the sine and cosine at the step come from a quarter wave of the table held in sixteen
// registers (two-register permutes and blends, the quadrant by a swap and a sign), on calls of a
// few blocks from two gathers. Six blocks are in flight at once, step by step (32-bit builds,
// with eight vector registers: gathers and two blocks). A call's last
// part-filled block is computed as the whole block that ends at its last element (8 to 16
// elements: two halves of eight), from inputs read before any store, so that no load reaches past
// the call's own elements. The functions carry the AVX-512 target themselves, so this file builds
// with the baseline instruction set and the loop runs only where the processor has AVX-512 and
// the system saves its registers.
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

#include "kernel/fastpath/sin_cos_pairs.h"
#include "kernel/fastpath/wide_scalar.h"
#include "kernel/sin_table.h"

#define BQX_AVX512_TARGET "avx512f,avx512vl,avx512bw,avx512dq"
#define BQX_AVX512 __attribute__((target(BQX_AVX512_TARGET)))
#define BQX_AVX512_INLINE __attribute__((target(BQX_AVX512_TARGET), always_inline)) inline

namespace bqx {

namespace {

constexpr std::int32_t kLanes = 16;
// Where a block's sines and cosines at its table steps come from: the quarter waves in sixteen
// registers (two-register permutes and blends), or two gathers of (sine, cosine) pairs from
// memory. The registers win on long calls and on a call of one block; on calls of two to five
// blocks the gathers do, as loading the registers takes longer than it saves.
enum class Lookup { registers, gathers };

#if defined(__x86_64__)
// Blocks of 16 elements computed side by side in the main loop (measured with the benchmarks'
// BM_LoopPath at W = 4096 and 65536: 5 and 7 are level, 8 spills).
constexpr std::int32_t kBlocks = 6;
// Calls of more than one block and fewer than this many elements take the gathers (measured
// with BM_Crossover: the registers are ahead from about 96).
constexpr std::int32_t kRegistersFrom = 96;
constexpr Lookup kOneBlock = Lookup::registers, kLong = Lookup::registers;
#else
// A 32-bit program has eight vector registers, too few for the quarter waves: gathers throughout,
// and two blocks side by side.
constexpr std::int32_t kBlocks = 2;
constexpr std::int32_t kRegistersFrom = INT32_MAX;
constexpr Lookup kOneBlock = Lookup::gathers, kLong = Lookup::gathers;
#endif

// The table's second half is its first negated: a quarter wave of sines (steps 0..127) and one of
// cosines (steps 128..255) give every step by a swap and a sign.
constexpr bool secondHalfNegatesFirst() noexcept {
  for (int i = 0; i < 256; ++i) {
    if (kSinTableQ30[i + 256] != -kSinTableQ30[i]) return false;
  }
  return true;
}
static_assert(secondHalfNegatesFirst(), "the register table needs sin(x + pi) = -sin(x)");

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

// What a call fixes once: the rotation and masks that split an angle's magnitude into table step
// and fraction, the quarter waves, the constants and the shift counts of fl.
struct Avx512Call {
  __m512i rotate;        // (41 - fl) mod 32: the step count into the low bits, the fraction above
  __m512i stepMask;      // the bits of the step count after the rotation
  __m512i fractionMask;  // the bits of the fraction after the rotation
  __m512i productMask;   // ~(2^fl - 1) in 64-bit lanes: a product floored to a multiple of 2^fl
  __m512i sines[8];      // kSinTableQ30[0..127]
  __m512i cosines[8];    // kSinTableQ30[128..255]
  __m128i resultRight;   // 30 - fl
  __m128i productRight;  // fl
  __m128i productLeft;   // 32 - fl
};

template <Lookup kLookup>
BQX_AVX512_INLINE Avx512Call avx512Call(std::int32_t fl) noexcept {
  Avx512Call c;
  const int rotate = (41 - fl) & 31;
  // fl >= 9: |angle| << (41 - fl) leaves the step count (9 bits or more) in the high word, the
  // fraction in the low word; rotated, the high word's bits land at the bottom (at fl 9 the
  // rotation is none and the fraction is zero). fl <= 8: the whole word moves into the high
  // word, the fraction is zero and the bottom 9 - fl bits of the step count are zeros.
  const std::uint32_t stepMask = fl >= 9 ? 0x1FFu : (0x1FFu << rotate) & 0x1FFu;
  const std::uint32_t fractionMask = fl >= 10 ? ~0u << rotate : 0u;
  c.rotate = _mm512_set1_epi32(rotate);
  c.stepMask = _mm512_set1_epi32(static_cast<int>(stepMask));
  c.fractionMask = _mm512_set1_epi32(static_cast<int>(fractionMask));
  c.productMask = _mm512_set1_epi64(static_cast<long long>(~std::uint64_t{0} << fl));
  for (int r = 0; r < 8 && kLookup == Lookup::registers; ++r) {
    c.sines[r] = _mm512_loadu_si512(kSinTableQ30 + 16 * r);
    c.cosines[r] = _mm512_loadu_si512(kSinTableQ30 + 128 + 16 * r);
  }
  c.resultRight = _mm_cvtsi32_si128(30 - fl);
  c.productRight = _mm_cvtsi32_si128(fl);
  c.productLeft = _mm_cvtsi32_si128(32 - fl);
  return c;
}

// Entry `k mod 128` of a quarter wave of eight registers: bits 0..4 pick within a pair of
// registers, bits 5 and 6 (the masks) the pair.
BQX_AVX512_INLINE __m512i quarterWave(const __m512i (&t)[8], __m512i k, __mmask16 bit5,
                                      __mmask16 bit6) noexcept {
  const __m512i p0 = _mm512_permutex2var_epi32(t[0], k, t[1]);
  const __m512i p1 = _mm512_permutex2var_epi32(t[2], k, t[3]);
  const __m512i p2 = _mm512_permutex2var_epi32(t[4], k, t[5]);
  const __m512i p3 = _mm512_permutex2var_epi32(t[6], k, t[7]);
  return _mm512_mask_blend_epi32(bit6, _mm512_mask_blend_epi32(bit5, p0, p1),
                                 _mm512_mask_blend_epi32(bit5, p2, p3));
}

// floor(a / 2^fl) - floor(b / 2^fl), and the sum, of 64-bit products in bits fl..fl+31: b floored
// to a multiple of 2^fl first, so one shift of the result serves both.
BQX_AVX512_INLINE __m512i flooredDifference(__m512i a, __m512i b, const Avx512Call& c) noexcept {
  return _mm512_sub_epi64(a, _mm512_and_si512(b, c.productMask));
}
BQX_AVX512_INLINE __m512i flooredSum(__m512i a, __m512i b, const Avx512Call& c) noexcept {
  return _mm512_add_epi64(a, _mm512_and_si512(b, c.productMask));
}

// Every step below runs over B blocks of 16 elements side by side (B independent chains, each
// step issued for all of them before the next step), so that the processor overlaps the blocks'
// latencies instead of waiting out one block's chain of multiplies.
#define BQX_EACH _Pragma("GCC unroll 8") for (int b = 0; b < B; ++b)

// alpha and beta of B blocks from their angles, d and q.
template <int B, Lookup kLookup>
BQX_AVX512_INLINE void compute(const __m512i (&x)[B], const __m512i (&d)[B], const __m512i (&q)[B],
                               __m512i (&alpha)[B], __m512i (&beta)[B],
                               const Avx512Call& c) noexcept {
  const __m512i zero = _mm512_setzero_si512();
  __m512i k[B], fraction[B], delta[B], deltaOdd[B], s0[B], c0[B];
  // |x| with -2^31 (0x80000000 after the absolute value) saturated to 2^31 - 1, rotated: the
  // table step at the bottom, the fraction of a step above it.
  BQX_EACH k[b] = _mm512_rolv_epi32(
      _mm512_min_epu32(_mm512_abs_epi32(x[b]), _mm512_set1_epi32(INT32_MAX)), c.rotate);
  BQX_EACH fraction[b] = _mm512_and_si512(k[b], c.fractionMask);
  BQX_EACH k[b] = _mm512_and_si512(k[b], c.stepMask);
  // The residual angle: floor(fraction * kPiQ24 / 2^32), unsigned.
  {
    const __m512i pi = _mm512_set1_epi32(kPiQ24);
    __m512i even[B], odd[B];
    BQX_EACH even[b] = _mm512_mul_epu32(fraction[b], pi);
    BQX_EACH odd[b] = _mm512_mul_epu32(oddLanes(fraction[b]), pi);
    BQX_EACH delta[b] = highWords(even[b], odd[b]);
    BQX_EACH deltaOdd[b] = oddLanes(delta[b]);
  }
  if constexpr (kLookup == Lookup::gathers) {
    const auto* pairs = reinterpret_cast<const long long*>(kSinCosPairsQ30.data());
    __m512i g0[B], g1[B];
    BQX_EACH g0[b] = _mm512_i32gather_epi64(_mm512_castsi512_si256(k[b]), pairs, 8);
    BQX_EACH g1[b] = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(k[b], 1), pairs, 8);
    const __m512i sines =
        _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i cosines = _mm512_add_epi32(sines, _mm512_set1_epi32(1));
    BQX_EACH s0[b] = _mm512_permutex2var_epi32(g0[b], sines, g1[b]);
    BQX_EACH c0[b] = _mm512_permutex2var_epi32(g0[b], cosines, g1[b]);
  } else {
    // Step k in quadrant k >> 7: (sin, cos) is (S, C), (C, -S), (-S, -C) or (-C, S) of k mod 128.
    // One block at a time: its four masks are live only here.
    BQX_EACH {
      const __mmask16 bit5 = _mm512_test_epi32_mask(k[b], _mm512_set1_epi32(32));
      const __mmask16 bit6 = _mm512_test_epi32_mask(k[b], _mm512_set1_epi32(64));
      const __mmask16 bit7 = _mm512_test_epi32_mask(k[b], _mm512_set1_epi32(128));
      const __mmask16 bit8 = _mm512_test_epi32_mask(k[b], _mm512_set1_epi32(256));
      const __m512i s = quarterWave(c.sines, k[b], bit5, bit6);
      const __m512i co = quarterWave(c.cosines, k[b], bit5, bit6);
      const __m512i sw = _mm512_mask_blend_epi32(bit7, s, co);
      const __m512i cw = _mm512_mask_blend_epi32(bit7, co, s);
      s0[b] = _mm512_mask_sub_epi32(sw, bit8, zero, sw);
      c0[b] = _mm512_mask_sub_epi32(cw, _kxor_mask16(bit7, bit8), zero, cw);
    }
  }
  // The Taylor steps of qSin and qCos in Q30. (p >> 16) * sixth is one 16-bit multiply-add:
  // |p| stays below delta * 2^30 / 2^32 < 2^24, so p >> 16 and the sixth both fit a signed
  // 16-bit low half, and the sixth's zero high half adds nothing.
  const __m512i sixth = _mm512_set1_epi32(kOneSixthQ16);
  __m512i sn[B], cs[B];
  BQX_EACH sn[b] = mulHigh(delta[b], deltaOdd[b], c0[b]);
  BQX_EACH cs[b] = mulHigh(delta[b], deltaOdd[b], s0[b]);
  BQX_EACH sn[b] = _mm512_madd_epi16(_mm512_srai_epi32(sn[b], 16), sixth);
  BQX_EACH cs[b] = _mm512_madd_epi16(_mm512_srai_epi32(cs[b], 16), sixth);
  BQX_EACH sn[b] = _mm512_sub_epi32(_mm512_srai_epi32(_mm512_sub_epi32(zero, s0[b]), 1), sn[b]);
  BQX_EACH cs[b] = _mm512_add_epi32(_mm512_srai_epi32(_mm512_sub_epi32(zero, c0[b]), 1), cs[b]);
  BQX_EACH sn[b] = _mm512_add_epi32(mulHigh(delta[b], deltaOdd[b], sn[b]), c0[b]);
  BQX_EACH cs[b] = _mm512_sub_epi32(mulHigh(delta[b], deltaOdd[b], cs[b]), s0[b]);
  BQX_EACH sn[b] = _mm512_add_epi32(mulHigh(delta[b], deltaOdd[b], sn[b]), s0[b]);
  BQX_EACH cs[b] = _mm512_add_epi32(mulHigh(delta[b], deltaOdd[b], cs[b]), c0[b]);
  // The sign of a negative angle goes on before the final shift, as in qSin.
  BQX_EACH sn[b] = _mm512_sra_epi32(
      _mm512_mask_sub_epi32(sn[b], _mm512_movepi32_mask(x[b]), zero, sn[b]), c.resultRight);
  BQX_EACH cs[b] = _mm512_sra_epi32(cs[b], c.resultRight);
  // Each product down to Q(fl) before the difference and the sum, which wrap: even lanes' bits
  // fl..fl+31 shifted down into the low word, odd lanes' up into the high word.
  BQX_EACH {
    const __m512i dOdd = oddLanes(d[b]), qOdd = oddLanes(q[b]);
    const __m512i sOdd = oddLanes(sn[b]), cOdd = oddLanes(cs[b]);
    const __m512i alphaEven = _mm512_srl_epi64(
        flooredDifference(_mm512_mul_epi32(d[b], cs[b]), _mm512_mul_epi32(q[b], sn[b]), c),
        c.productRight);
    const __m512i alphaOdd = _mm512_sll_epi64(
        flooredDifference(_mm512_mul_epi32(dOdd, cOdd), _mm512_mul_epi32(qOdd, sOdd), c),
        c.productLeft);
    const __m512i betaEven = _mm512_srl_epi64(
        flooredSum(_mm512_mul_epi32(q[b], cs[b]), _mm512_mul_epi32(d[b], sn[b]), c),
        c.productRight);
    const __m512i betaOdd = _mm512_sll_epi64(
        flooredSum(_mm512_mul_epi32(qOdd, cOdd), _mm512_mul_epi32(dOdd, sOdd), c), c.productLeft);
    alpha[b] = _mm512_mask_blend_epi32(0xAAAA, alphaEven, alphaOdd);
    beta[b] = _mm512_mask_blend_epi32(0xAAAA, betaEven, betaOdd);
  }
}

// B consecutive blocks from `from`, every input read before any output is stored; with
// kEndsAtLast, the last of them is the block that ends at element `count` - 1 (it shares
// elements with the one before it unless the call is whole blocks).
template <int B, bool kEndsAtLast, Lookup kLookup>
BQX_AVX512_INLINE void blocks(const std::int32_t* d, const std::int32_t* q,
                              const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                              std::int32_t from, std::int32_t count, const Avx512Call& c) noexcept {
  const auto at = [from, count](int b) {
    return kEndsAtLast && b == B - 1 ? count - kLanes : from + b * kLanes;
  };
  __m512i x[B], dv[B], qv[B], av[B], bv[B];
  BQX_EACH x[b] = _mm512_loadu_si512(theta + at(b));
  BQX_EACH dv[b] = _mm512_loadu_si512(d + at(b));
  BQX_EACH qv[b] = _mm512_loadu_si512(q + at(b));
  compute<B, kLookup>(x, dv, qv, av, bv, c);
  BQX_EACH _mm512_storeu_si512(alpha + at(b), av[b]);
  BQX_EACH _mm512_storeu_si512(beta + at(b), bv[b]);
}

// Elements 0..7 and count-8..count-1 of a call of 8 to 16 elements as the two halves of one
// block: every load within the call's own elements, every store after every load; elements in
// both halves are written twice with the same words.
BQX_AVX512_INLINE __m512i halves(const std::int32_t* p, std::int32_t count) noexcept {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + count - 8));
  return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

BQX_AVX512_INLINE void storeHalves(std::int32_t* p, std::int32_t count, __m512i v) noexcept {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_castsi512_si256(v));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + count - 8), _mm512_extracti64x4_epi64(v, 1));
}

// The last n (1..N) blocks of a call from `from`, the last one ending at the last element.
template <int N, Lookup kLookup>
BQX_AVX512_INLINE void lastGroup(std::int32_t n, const std::int32_t* d, const std::int32_t* q,
                                 const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                                 std::int32_t from, std::int32_t count,
                                 const Avx512Call& c) noexcept {
  if constexpr (N > 1) {
    if (n < N) {
      lastGroup<N - 1, kLookup>(n, d, q, theta, alpha, beta, from, count, c);
      return;
    }
  }
  blocks<N, true, kLookup>(d, q, theta, alpha, beta, from, count, c);
}

#undef BQX_EACH

// A call of more than one block: groups of kBlocks blocks while more than kBlocks + 1 blocks'
// worth of elements remain, then the last 1 to kBlocks + 1 blocks as one group, the last block
// ending at the last element. Each group reads all its inputs before it stores; an output that
// overlaps an input starts at or below it, so a group's stores never reach a later group's
// inputs, and the elements the last block shares with the block before it get the same words
// again.
template <Lookup kLookup>
BQX_AVX512_INLINE void severalBlocks(const std::int32_t* d, const std::int32_t* q,
                                     const std::int32_t* theta, std::int32_t* alpha,
                                     std::int32_t* beta, std::int32_t count,
                                     std::int32_t fl) noexcept {
  const Avx512Call c = avx512Call<kLookup>(fl);
  std::int32_t i = 0;
  for (; count - i >= (kBlocks + 1) * kLanes; i += kBlocks * kLanes) {
    blocks<kBlocks, false, kLookup>(d, q, theta, alpha, beta, i, count, c);
  }
  lastGroup<kBlocks + 1, kLookup>((count - i + kLanes - 1) / kLanes, d, q, theta, alpha, beta, i,
                                  count, c);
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
  // No array of a 32-bit program holds more than PTRDIFF_MAX / 4 words: with that bound the
  // compiler sees that no block's address wraps.
  constexpr std::int32_t kMaxCount =
      PTRDIFF_MAX / 4 < INT32_MAX ? static_cast<std::int32_t>(PTRDIFF_MAX / 4) : INT32_MAX;
  if (count < 8 || count > kMaxCount || !blocksMatchElementOrder(d, q, theta, alpha, beta, count)) {
    wideElements(d, q, theta, alpha, beta, 0, count, fl);
    return;
  }
  if (count <= kLanes) {
    const Avx512Call c = avx512Call<kOneBlock>(fl);
    __m512i x[1] = {halves(theta, count)}, dv[1] = {halves(d, count)}, qv[1] = {halves(q, count)};
    __m512i av[1], bv[1];
    compute<1, kOneBlock>(x, dv, qv, av, bv, c);
    storeHalves(alpha, count, av[0]);
    storeHalves(beta, count, bv[0]);
  } else if (count < kRegistersFrom) {
    severalBlocks<Lookup::gathers>(d, q, theta, alpha, beta, count, fl);
  } else {
    severalBlocks<kLong>(d, q, theta, alpha, beta, count, fl);
  }
}

}  // namespace bqx

#endif
