// Output files that appear whole or not at all: the text goes to a temporary
// file beside the target, which is renamed over the target once complete.
#pragma once

#include <string>
#include <string_view>

namespace simhost {

// Writes `contents` to `path` through a temporary file and a rename; "-" means
// standard output. Throws InputError naming the file when it cannot be written;
// no temporary file is left behind.
void writeFileAtomically(const std::string& path, std::string_view contents);

// A temporary name beside `path` for a file that a tool (gnuplot) writes; the
// caller renames it with commitTemporary or removes it with discardTemporary.
std::string temporaryNameFor(const std::string& path);
void commitTemporary(const std::string& temporary, const std::string& path);
void discardTemporary(const std::string& temporary) noexcept;

// Reads a whole file, or standard input for "-". Throws InputError.
std::string readWholeInput(const std::string& path);

}  // namespace simhost
