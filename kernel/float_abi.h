// Included once by every source file of the kernel's libraries, and by no header: on 32-bit Arm
// with the soft-float calling convention, marks the object file as passing no floating-point
// value, which is true of every kernel function, so that the linker takes the libraries into a
// firmware of either convention (soft-float or hard-float) alike. A hard-float build of the
// kernel is marked as such by the compiler.
#pragma once

#if defined(__arm__) && defined(__ARM_EABI__) && !defined(__ARM_PCS_VFP)
__asm__(".eabi_attribute Tag_ABI_VFP_args, 3");
#endif
