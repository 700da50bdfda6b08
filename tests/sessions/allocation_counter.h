// Counts the heap allocations the process makes while counting is on, and
// reads the heap bytes the process holds. Linux: through the sanitizer's
// allocation hooks in an ASan build, through the C library's allocation
// functions replaced in this executable otherwise (glibc). Windows: the
// allocation imports of every module of this build (the executable, the host
// libraries, the loaded block) are routed through counting wrappers, and the
// heap figure comes from walking the process heaps. Every allocation counts,
// from any of those modules, the loaded block included.
#pragma once

#include <cstddef>
#include <string>

namespace allocations {

// Starts counting from zero.
void start() noexcept;
// Stops counting and answers the number of allocations since start().
std::size_t stop() noexcept;

// Makes the counter see the allocations of a module loaded at run time (its
// loader handle) and of every module of this build loaded so far. Nothing to
// do where the counter sees the whole process anyway. False, with the
// reason, when the module's allocations cannot be counted.
bool watchModule(void* handle, std::string& error);

// Heap bytes the process holds, as the allocator counts them; -1 where this
// build cannot tell. Only differences between two readings mean anything.
long long liveBytes() noexcept;

// Proves that both figures measure: an allocation made and freed must be
// counted, and a held one must show in liveBytes(). False, with the reason,
// otherwise; a check that relies on the figures must then fail, not pass on
// a zero.
bool selfTest(std::string& error);

// True in a sanitizer build, whose runtime keeps memory of its own (freed
// blocks in quarantine, bookkeeping of every module it saw loaded).
bool sanitizerRuntime() noexcept;

}  // namespace allocations
