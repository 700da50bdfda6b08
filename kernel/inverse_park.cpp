// The loops over the branch-free lanes. The lanes are written once (inverse_park_lanes.h); this
// file builds them for the baseline instruction set and, where the target is x86 and the
// compiler GCC or Clang, a second time for AVX2 in a function of its own that runs only on a
// processor that reports AVX2. Nothing here allocates.
#include "kernel/inverse_park.h"

#include "kernel/float_abi.h"
#include "kernel/inverse_park_lanes.h"

namespace bqx {

#if defined(__ARM_ARCH_6M__)
namespace {

// The table as the assembly names it: this keeps its definition in this object.
[[gnu::used]] constexpr const std::int32_t* kTableOfTheThumb1Lane = kSinTableQ30;

}  // namespace

// inverseParkLaneQ30 in Thumb-1 assembly for the Armv6-M cores (the M0), whose eight low
// registers the compiler's version of the same steps spills into more than it must: one
// element, bqx_lane_element, used by the loop and by the one-element call. r8..r12 hold the five
// array pointers (theta, d, q, alpha, beta), each moved on by one word; at [sp]: 31 - fl, the
// mask of the Q(fl) bits, then the element's values that the low registers cannot keep. The
// Taylor products take the residual angle's halves from r6 and r7 (bqx_residual:
// laneMulHighResidual); each final product's Q(fl) word is bits 30..61 of its exact product
// (bqx_q30: laneMulHigh shifted up by two and the top two bits of the low word).
asm(R"(
    .syntax unified
    .macro bqx_residual dst, b
    asrs    r0, \b, #16
    uxth    r1, \b
    movs    r2, r1
    muls    r2, r7
    lsrs    r2, r2, #16
    muls    r1, r6
    adds    r2, r2, r1
    movs    r1, r0
    muls    r1, r7
    adds    r2, r2, r1
    asrs    r2, r2, #16
    muls    r0, r6
    adds    \dst, r0, r2
    .endm
    .macro bqx_q30
    movs    r2, r0
    muls    r2, r1
    lsrs    r2, r2, #30
    asrs    r3, r0, #16
    uxth    r4, r0
    asrs    r5, r1, #16
    uxth    r6, r1
    movs    r7, r4
    muls    r7, r6
    lsrs    r7, r7, #16
    muls    r6, r3
    muls    r4, r5
    muls    r3, r5
    uxth    r5, r6
    adds    r7, r7, r5
    uxth    r5, r4
    adds    r7, r7, r5
    lsrs    r7, r7, #16
    asrs    r6, r6, #16
    asrs    r4, r4, #16
    adds    r3, r3, r6
    adds    r3, r3, r4
    adds    r3, r3, r7
    lsls    r3, r3, #2
    adds    r2, r2, r3
    .endm
    .macro bqx_lane_element
    mov     r7, r8
    ldm     r7!, {r0}               @ theta
    mov     r8, r7
    asrs    r1, r0, #31
    str     r1, [sp, #8]            @ its sign
    eors    r0, r1
    subs    r0, r0, r1
    asrs    r1, r0, #31
    adds    r0, r0, r1              @ |theta|, -2^31 saturated
    ldr     r1, [sp, #0]
    lsls    r0, r1
    lsls    r0, r0, #1              @ the step in bits 23..31, its fraction below
    lsrs    r1, r0, #23
    lsls    r1, r1, #2
    ldr     r2, =_ZN3bqx12kSinTableQ30E
    ldr     r3, [r2, r1]            @ s0
    ldr     r2, =_ZN3bqx12kSinTableQ30E+512
    ldr     r4, [r2, r1]            @ c0
    lsls    r0, r0, #9              @ the fraction of the step
    @ the residual angle: the high word of fraction * kPiQ24, from its 16-bit halves
    lsrs    r1, r0, #16
    uxth    r0, r0
    ldr     r2, =0x3F6B
    movs    r5, r1
    muls    r5, r2
    movs    r6, r0
    muls    r6, r2
    ldr     r2, =0x0324
    muls    r0, r2
    muls    r1, r2
    lsrs    r6, r6, #16
    uxth    r2, r5
    adds    r6, r6, r2
    uxth    r2, r0
    adds    r6, r6, r2
    lsrs    r6, r6, #16
    lsrs    r5, r5, #16
    lsrs    r0, r0, #16
    adds    r1, r1, r5
    adds    r1, r1, r0
    adds    r1, r1, r6              @ the residual angle, radians in Q32
    uxth    r7, r1
    lsrs    r6, r1, #16
    @ the sine: r3 s0, r4 c0
    bqx_residual r5, r4
    asrs    r5, r5, #16
    ldr     r0, =10922
    muls    r5, r0
    rsbs    r0, r3, #0
    asrs    r0, r0, #1
    subs    r5, r0, r5
    bqx_residual r5, r5
    adds    r5, r5, r4
    bqx_residual r5, r5
    adds    r5, r5, r3              @ sine, Q30
    ldr     r0, [sp, #8]
    eors    r5, r0
    subs    r5, r5, r0              @ the sine of theta
    str     r5, [sp, #12]
    @ the cosine
    bqx_residual r5, r3
    asrs    r5, r5, #16
    ldr     r0, =10922
    muls    r5, r0
    rsbs    r0, r4, #0
    asrs    r0, r0, #1
    adds    r5, r5, r0
    bqx_residual r5, r5
    subs    r5, r5, r3
    bqx_residual r5, r5
    adds    r5, r5, r4              @ cosine, Q30
    ldr     r0, [sp, #4]
    ands    r5, r0
    str     r5, [sp, #16]           @ C
    ldr     r1, [sp, #12]
    ands    r1, r0
    str     r1, [sp, #12]           @ S
    @ the products
    mov     r7, r9
    ldm     r7!, {r0}               @ d
    mov     r9, r7
    mov     r7, r10
    ldm     r7!, {r2}               @ q
    mov     r10, r7
    str     r2, [sp, #20]
    movs    r1, r5
    bqx_q30
    str     r2, [sp, #24]           @ d*C
    ldr     r1, [sp, #12]
    bqx_q30
    str     r2, [sp, #28]           @ d*S
    ldr     r0, [sp, #20]
    bqx_q30
    ldr     r3, [sp, #24]
    subs    r3, r3, r2              @ alpha
    mov     r7, r11
    stm     r7!, {r3}
    mov     r11, r7
    ldr     r1, [sp, #16]
    bqx_q30
    ldr     r3, [sp, #28]
    adds    r3, r3, r2              @ beta
    mov     r7, r12
    stm     r7!, {r3}
    mov     r12, r7
    .endm
)");

// r0..r3 d, q, theta, alpha; beta, count and fl on the stack; lr the end of theta in the loop.
[[gnu::naked]] void inverseParkPortable(const std::int32_t* /*d*/, const std::int32_t* /*q*/,
                                        const std::int32_t* /*theta*/, std::int32_t* /*alpha*/,
                                        std::int32_t* /*beta*/, std::int32_t /*count*/,
                                        std::int32_t /*fl*/) noexcept {
  asm(R"(
    .syntax unified
    push    {r4-r7, lr}
    ldr     r4, [sp, #24]           @ count
    cmp     r4, #1
    bge     0f
    pop     {r4-r7, pc}
0:
    mov     r4, r8
    mov     r5, r9
    mov     r6, r10
    mov     r7, r11
    push    {r4-r7}
    @ 9 registers saved: beta at [sp, #36], count at [sp, #40], fl at [sp, #44]
    mov     r8, r2
    mov     r9, r0
    mov     r10, r1
    mov     r11, r3
    ldr     r4, [sp, #36]
    mov     r12, r4
    ldr     r4, [sp, #40]
    lsls    r4, r4, #2
    adds    r4, r2, r4
    mov     lr, r4
    ldr     r5, [sp, #44]
    sub     sp, #32
    movs    r4, #31
    subs    r4, r4, r5
    str     r4, [sp, #0]            @ 31 - fl
    movs    r4, #3
    lsls    r4, r4, #30
    asrs    r4, r5
    str     r4, [sp, #4]            @ the mask of the Q(fl) bits
1:
    bqx_lane_element
    cmp     r8, lr
    beq     2f
    b       1b
2:
    add     sp, #32
    pop     {r4-r7}
    mov     r8, r4
    mov     r9, r5
    mov     r10, r6
    mov     r11, r7
    pop     {r4-r7, pc}
    .ltorg
  )");
}

// r0..r3 d, q, theta, fl; the output pair at [sp]. The three inputs go to the frame, where the
// element reads them as one-word arrays.
[[gnu::naked]] int inverseParkOneThumb1(std::int32_t /*d*/, std::int32_t /*q*/,
                                        std::int32_t /*theta*/, std::int32_t /*fl*/,
                                        std::int32_t* /*out*/) noexcept {
  asm(R"(
    .syntax unified
    cmp     r3, #30
    bls     4f
    movs    r0, #0
    bx      lr
4:
    push    {r4-r7, lr}
    mov     r4, r8
    mov     r5, r9
    mov     r6, r10
    mov     r7, r11
    push    {r4-r7}
    @ 9 registers saved: out at [sp, #36]
    sub     sp, #44
    str     r0, [sp, #32]
    str     r1, [sp, #36]
    str     r2, [sp, #40]
    add     r4, sp, #40
    mov     r8, r4
    add     r4, sp, #32
    mov     r9, r4
    add     r4, sp, #36
    mov     r10, r4
    ldr     r4, [sp, #80]
    mov     r11, r4
    adds    r4, r4, #4
    mov     r12, r4
    movs    r4, #31
    subs    r4, r4, r3
    str     r4, [sp, #0]            @ 31 - fl
    movs    r4, #3
    lsls    r4, r4, #30
    asrs    r4, r3
    str     r4, [sp, #4]            @ the mask of the Q(fl) bits
    bqx_lane_element
    add     sp, #44
    pop     {r4-r7}
    mov     r8, r4
    mov     r9, r5
    mov     r10, r6
    mov     r11, r7
    movs    r0, #1
    pop     {r4-r7, pc}
    .ltorg
  )");
}
#endif

namespace {

// The shift counts come from fl once; every element then takes the same steps. On 32-bit Arm
// (built for the M0 and M23, where nothing is vectorized) the lane with the fewer steps (on the
// Armv6-M cores inverseParkPortable is that lane in assembly, above).
BQX_LANE_INLINE void laneLoop(const std::int32_t* d, const std::int32_t* q,
                              const std::int32_t* theta, std::int32_t* alpha, std::int32_t* beta,
                              std::int32_t count, std::int32_t fl) noexcept {
#if defined(__arm__)
  const LaneFormat format = laneFormat(fl);
  for (std::int32_t i = 0; i < count; ++i) {
    inverseParkLaneQ30(d[i], q[i], theta[i], alpha[i], beta[i], format);
  }
#else
  const LaneShifts shifts = laneShifts(fl);
  for (std::int32_t i = 0; i < count; ++i) {
    inverseParkLane(d[i], q[i], theta[i], alpha[i], beta[i], shifts);
  }
#endif
}

}  // namespace

#if !defined(__ARM_ARCH_6M__)
void inverseParkPortable(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                         std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                         std::int32_t fl) noexcept {
  laneLoop(d, q, theta, alpha, beta, count, fl);
}
#endif

#if BQX_LANES_AVX2
namespace {

// The same lanes, inlined here and so compiled for AVX2: eight elements per step.
__attribute__((target("avx2"))) void avx2Loop(const std::int32_t* d, const std::int32_t* q,
                                              const std::int32_t* theta, std::int32_t* alpha,
                                              std::int32_t* beta, std::int32_t count,
                                              std::int32_t fl) noexcept {
  laneLoop(d, q, theta, alpha, beta, count, fl);
}

}  // namespace

bool processorRunsAvx2() noexcept {
  // The answer includes whether the system saves the wide registers. A test of the flags the
  // runtime read at start-up, cheap enough for every call, and no cached state that threads
  // calling at once would race on.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

void inverseParkAvx2(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                     std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                     std::int32_t fl) noexcept {
  if (processorRunsAvx2()) {
    avx2Loop(d, q, theta, alpha, beta, count, fl);
  } else {
    inverseParkPortable(d, q, theta, alpha, beta, count, fl);
  }
}
#elif !defined(__arm__)
bool processorRunsAvx2() noexcept {
  return false;
}
#endif

}  // namespace bqx
