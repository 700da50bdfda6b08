// Included once by every source file of the kernel's libraries, and by no header: on 32-bit Arm,
// marks each object file with what it is, so that the linker takes the libraries into a firmware
// of any of the usual code generation options without a warning:
// - with the soft-float calling convention, as passing no floating-point value (true of every
//   kernel function), so that a soft-float and a hard-float firmware link it alike (a hard-float
//   build of the kernel is marked as such by the compiler);
// - as passing no enumeration and no wchar_t across its interface (the C API has neither, and
//   the C++ API's one enumeration has the fixed type std::int32_t), so that a firmware built
//   with -fno-short-enums or -fshort-wchar links it too.
#pragma once

#if defined(__arm__) && defined(__ARM_EABI__)
#if !defined(__ARM_PCS_VFP)
__asm__(".eabi_attribute Tag_ABI_VFP_args, 3");
#endif
__asm__(".eabi_attribute Tag_ABI_enum_size, 0\n.eabi_attribute Tag_ABI_PCS_wchar_t, 0");
#endif
