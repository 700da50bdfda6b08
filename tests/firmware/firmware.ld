/* The QEMU board mps2-an386: 4 MB of code memory at 0, 4 MB of RAM at 0x20000000. */
MEMORY
{
  FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 4M
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 4M
}
ENTRY(resetHandler)
SECTIONS
{
  .text : { LONG(stackTop) KEEP(*(.vectors)) *(.text*) *(.rodata*) } > FLASH
  .data : { *(.data*) } > RAM AT > FLASH
  .bss : { *(.bss*) *(COMMON) } > RAM
  stackTop = ORIGIN(RAM) + LENGTH(RAM);
}
