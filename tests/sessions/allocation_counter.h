// Counts the heap allocations the process makes while counting is on: through
// the sanitizer's allocation hooks in an ASan build, through the C library's
// allocation functions replaced in this executable otherwise (glibc). Every
// allocation counts, from any library, the loaded module included.
#pragma once

#include <cstddef>

namespace allocations {

// Starts counting from zero.
void start() noexcept;
// Stops counting and answers the number of allocations since start().
std::size_t stop() noexcept;
// False where this build cannot count (then stop() answers 0).
bool available() noexcept;
// Heap bytes the process holds: allocated minus freed, as the allocator
// counts them (0 where unknown). Only differences between two readings mean
// anything.
long long liveBytes() noexcept;
// True in a sanitizer build, whose runtime keeps memory of its own (freed
// blocks in quarantine, bookkeeping of every module it saw loaded).
bool sanitizerRuntime() noexcept;

}  // namespace allocations
