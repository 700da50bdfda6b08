// The module's version as a marker that a host reads from the loaded image
// without calling into it: on ELF systems a note in a PT_NOTE segment,
// owner kVersionNoteOwner, type kVersionNoteType, the version text (with its
// NUL) as the note's description. A Windows module carries its version
// resource instead.
#pragma once

#include <cstdint>

inline constexpr char kVersionNoteOwner[] = "brennoquax";
inline constexpr std::uint32_t kVersionNoteType = 1;
