// The module's version as an ELF note (gateway/version_note.h), which the
// linker gathers into a PT_NOTE segment of the loaded image: simhost reads
// the version of the module it loaded there, without a further export.
// Windows modules carry a version resource instead.
#if defined(__ELF__)
#include <cstdint>

#include "gateway/version_note.h"

#ifndef BQX_MODULE_VERSION
#error "BQX_MODULE_VERSION (the project's version) is not defined"
#endif

namespace {

constexpr std::uint32_t padded(std::uint32_t n) {
  return (n + 3) & ~std::uint32_t{3};
}

constexpr char kVersion[] = BQX_MODULE_VERSION;

struct VersionNote {
  std::uint32_t nameSize = sizeof kVersionNoteOwner;
  std::uint32_t descSize = sizeof kVersion;
  std::uint32_t type = kVersionNoteType;
  char name[padded(sizeof kVersionNoteOwner)] = {};
  char desc[padded(sizeof kVersion)] = {};
};

constexpr VersionNote makeNote() {
  VersionNote note;
  for (std::uint32_t i = 0; i < sizeof kVersionNoteOwner; ++i) note.name[i] = kVersionNoteOwner[i];
  for (std::uint32_t i = 0; i < sizeof kVersion; ++i) note.desc[i] = kVersion[i];
  return note;
}

// A section whose name starts with .note is an SHT_NOTE section.
[[gnu::used, gnu::section(".note.brennoquax.version"),
  gnu::aligned(4)]] constexpr VersionNote kNote = makeNote();

}  // namespace
#endif
