/*
 * Carries UTF-8 names to and from the form the system's file functions take, with one of two
 * builds picked at compile time. On Windows the path and open functions go through the two UTF-16
 * converters; elsewhere the name's bytes pass through unchanged.
 */
#include "host/sim/file_names.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace sim {

#if defined(_WIN32)

std::wstring wideFromUtf8(std::string_view text) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  // Without a buffer the call only measures: the two bytes of "é" give n = 1.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(std::size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
  return wide;
}

std::string utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(std::size_t(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), n, nullptr,
                        nullptr);
  return utf8;
}

std::filesystem::path pathFromUtf8(std::string_view name) {
  return std::filesystem::path(wideFromUtf8(name));
}

std::string utf8FromPath(const std::filesystem::path& path) {
  return utf8FromWide(path.native());
}

std::FILE* openFile(const std::string& name, const char* mode) {
  return _wfopen(wideFromUtf8(name).c_str(), wideFromUtf8(mode).c_str());
}

#else

std::filesystem::path pathFromUtf8(std::string_view name) {
  return std::filesystem::path(name);
}

std::string utf8FromPath(const std::filesystem::path& path) {
  return path.native();
}

std::FILE* openFile(const std::string& name, const char* mode) {
  return std::fopen(name.c_str(), mode);
}

#endif

}  // namespace sim
