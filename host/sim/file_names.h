// File names as UTF-8 text on every system. On Windows the narrow file
// functions and std::filesystem::path(std::string) read a name in the
// process's code page, which mangles every name outside ASCII; these convert
// UTF-8 to the system's UTF-16 names and back instead. Elsewhere a name is
// its bytes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace sim {

// The path a UTF-8 name stands for.
std::filesystem::path pathFromUtf8(std::string_view name);
// The path's name as UTF-8.
std::string utf8FromPath(const std::filesystem::path& path);

// fopen of a UTF-8 name.
std::FILE* openFile(const std::string& name, const char* mode);

#if defined(_WIN32)
// UTF-8 to UTF-16 and back; ill-formed input becomes U+FFFD.
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);
#endif

}  // namespace sim
