// The committed vector file, placed in flash as it is: the test reads it where it lies, as it
// has no room to copy it into RAM. The build names the file in BQX_VECTOR_FILE.
asm(".section .rodata.inverseParkVectors, \"a\"\n"
    ".balign 4\n"
    ".global inverseParkVectors\n"
    "inverseParkVectors:\n"
    ".incbin \"" BQX_VECTOR_FILE
    "\"\n"
    ".global inverseParkVectorsEnd\n"
    "inverseParkVectorsEnd:\n"
    ".previous\n");
