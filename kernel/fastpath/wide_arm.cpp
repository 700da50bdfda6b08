// The loop with smull and umull for the Cortex-M cores that have them (wide_arm.h). On the cores
// with the DSP instructions (Armv7E-M, Armv8-M Mainline with DSP, Armv8.1-M) the loop and the
// one-element call are written out in assembly, the steps of wide_arm.h one instruction each,
// so that the five array pointers stay in registers and the call's constants come back from the
// stack (three of them in one ldm); the compiler's own version of the same steps spills
// pointers and reloads constants one by one. Elsewhere (the M3, and the tests on the build machine)
// the steps of wide_arm.h as the compiler builds them.
#include "kernel/fastpath/fast_paths.h"
#include "kernel/float_abi.h"

#if BQX_WIDE_ARM

#include "kernel/fastpath/wide_arm.h"

namespace bqx {

#if BQX_WIDE_ARM_DSP
namespace {

// The table as the assembly names it: this keeps its definition in this object, so that a
// firmware links it with the loop and nothing else of the kernel's objects.
[[gnu::used]] constexpr const std::int32_t* kTableOfTheAssembly = kSinTableQ30;

}  // namespace

// Every element (count of them, none for a count of 0 or less), in increasing order, each from
// its inputs as they are before its outputs are written. r0..r3 d, q, theta, alpha; beta, count
// and fl on the stack. In the loop: r0..r3 and lr the five array pointers, r4..r11 the steps,
// and the call's constants at [sp]: 32 - fl, kPiQ24, the table, the sixths, the mask of the
// Q(fl) bits and theta + count.
[[gnu::naked, gnu::noinline]] void wideArmLoop(const std::int32_t* /*d*/, const std::int32_t* /*q*/,
                                               const std::int32_t* /*theta*/,
                                               std::int32_t* /*alpha*/, std::int32_t* /*beta*/,
                                               std::int32_t /*count*/,
                                               std::int32_t /*fl*/) noexcept {
  asm(R"(
    push    {r4-r11, lr}
    ldr     r4, [sp, #40]           @ count
    cmp     r4, #1
    blt     3f
    ldr     r5, [sp, #44]           @ fl
    add     r9, r2, r4, lsl #2      @ theta + count
    rsb     r4, r5, #32
    mov     r8, #0xC0000000
    asr     r8, r8, r5              @ the mask of the Q(fl) bits
    ldr     r5, =0x03243F6B         @ kPiQ24
    ldr     r6, =_ZN3bqx12kSinTableQ30E
    ldr     r7, =0x2AAAD556         @ the sixths
    ldr     lr, [sp, #36]           @ beta
    push    {r4-r9}
1:
    ldr     r4, [r2], #4            @ theta
    ldm     sp, {r5, r6, r7}        @ 32 - fl, kPiQ24, the table
    eor     r8, r4, r4, asr #31
    sub     r8, r8, r4, asr #31
    add     r8, r8, r8, asr #31     @ |theta|, -2^31 saturated
    lsl     r8, r8, r5              @ the step in bits 23..31, its fraction below
    lsr     r5, r8, #23
    lsl     r8, r8, #9
    umull   r9, r8, r8, r6          @ r8: the residual angle, radians in Q32
    add     r7, r7, r5, lsl #2
    ldr     r5, [r7]                @ s0
    ldr     r6, [r7, #512]          @ c0
    ldr     r7, [sp, #12]           @ the sixths
    rsb     r9, r5, #0              @ -s0
    asr     r10, r9, #1
    smmul   r11, r8, r6
    smlatb  r11, r11, r7, r10       @ the sine's third step
    smmla   r11, r8, r11, r6
    smmla   r11, r8, r11, r5        @ sine, Q30
    smmul   r5, r8, r5
    rsb     r10, r6, #0
    asr     r10, r10, #1
    smlatt  r10, r5, r7, r10        @ the cosine's third step
    smmla   r10, r8, r10, r9
    smmla   r6, r8, r10, r6         @ cosine, Q30
    ldr     r7, [sp, #16]           @ the mask of the Q(fl) bits
    eor     r11, r11, r4, asr #31
    sub     r11, r11, r4, asr #31   @ the sine of theta
    and     r11, r11, r7
    and     r6, r6, r7
    ldr     r4, [r0], #4            @ d
    ldr     r5, [r1], #4            @ q
    smull   r7, r8, r4, r6
    smull   r9, r10, r5, r11
    sub     r8, r8, r10
    lsr     r7, r7, #30
    add     r7, r7, r8, lsl #2
    sub     r7, r7, r9, lsr #30
    str     r7, [r3], #4            @ alpha
    smull   r7, r8, r5, r6
    smull   r9, r10, r4, r11
    add     r8, r8, r10
    lsr     r7, r7, #30
    add     r7, r7, r8, lsl #2
    add     r7, r7, r9, lsr #30
    str     r7, [lr], #4            @ beta
    ldr     r7, [sp, #20]           @ theta + count
    cmp     r2, r7
    bne     1b
    add     sp, sp, #24
3:
    pop     {r4-r11, pc}
    .ltorg
  )");
}

// The one-element call with its fraction length check (one_element.h): r0..r3 d, q, theta, fl,
// the output pair at [sp].
[[gnu::naked, gnu::noinline]] int wideArmInverseParkOne(std::int32_t /*d*/, std::int32_t /*q*/,
                                                        std::int32_t /*theta*/, std::int32_t /*fl*/,
                                                        std::int32_t* /*out*/) noexcept {
  asm(R"(
    cmp     r3, #30
    bhi     2f
    push    {r4-r9, lr}
    rsb     r4, r3, #32
    mov     r5, #0xC0000000
    asr     r5, r5, r3              @ the mask of the Q(fl) bits
    eor     r6, r2, r2, asr #31
    sub     r6, r6, r2, asr #31
    add     r6, r6, r6, asr #31     @ |theta|, -2^31 saturated
    lsl     r6, r6, r4
    ldr     r7, =_ZN3bqx12kSinTableQ30E
    lsr     r4, r6, #23
    add     r7, r7, r4, lsl #2
    lsl     r6, r6, #9
    ldr     r4, =0x03243F6B         @ kPiQ24
    umull   r3, r6, r6, r4          @ r6: the residual angle, radians in Q32
    ldr     r4, [r7]                @ s0
    ldr     r7, [r7, #512]          @ c0
    ldr     r3, =0x2AAAD556         @ the sixths
    rsb     r8, r4, #0
    asr     r9, r8, #1
    smmul   lr, r6, r7
    smlatb  lr, lr, r3, r9
    smmla   lr, r6, lr, r7
    smmla   lr, r6, lr, r4          @ sine, Q30
    smmul   r4, r6, r4
    rsb     r9, r7, #0
    asr     r9, r9, #1
    smlatt  r9, r4, r3, r9
    smmla   r9, r6, r9, r8
    smmla   r7, r6, r9, r7          @ cosine, Q30
    eor     lr, lr, r2, asr #31
    sub     lr, lr, r2, asr #31
    and     lr, lr, r5
    and     r7, r7, r5
    smull   r2, r3, r0, r7
    smull   r4, r5, r1, lr
    sub     r3, r3, r5
    lsr     r2, r2, #30
    add     r2, r2, r3, lsl #2
    sub     r2, r2, r4, lsr #30     @ alpha
    smull   r4, r5, r1, r7
    smull   r6, r7, r0, lr
    add     r5, r5, r7
    lsr     r4, r4, #30
    add     r4, r4, r5, lsl #2
    add     r4, r4, r6, lsr #30     @ beta
    ldr     r3, [sp, #28]
    strd    r2, r4, [r3]
    movs    r0, #1
    pop     {r4-r9, pc}
2:
    movs    r0, #0
    bx      lr
    .ltorg
  )");
}
static_assert(static_cast<std::uint32_t>(kPiQ24) == 0x03243F6Bu && wide_arm::kSixths == 0x2AAAD556u,
              "the constants written into the assembly");

#else
void wideArmLoop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
                 std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
                 std::int32_t fl) noexcept {
  wide_arm::armElements(d, q, theta, alpha, beta, count, fl);
}
#endif

}  // namespace bqx

#endif
