// Where simhost finds the module: by default beside its own executable, as a
// host finds a block's module next to the model; the user's name as a path.
#include <filesystem>
#include <string>
#include <system_error>

#include "host/sim/file_names.h"
#include "host/simhost/block_session.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace simhost {
namespace {

std::filesystem::path executablePath() {
#if defined(_WIN32)
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
#else
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
}

}  // namespace

std::string defaultModulePath() {
  constexpr const char* kModuleFile = SIMHOST_MODULE_FILE;  // the module's file, as built
  const std::filesystem::path exe = executablePath();
  if (exe.empty()) return kModuleFile;
  return sim::utf8FromPath(exe.parent_path() / kModuleFile);
}

std::string sessionModulePath(const SessionOptions& options) {
  return options.modulePath.empty() ? defaultModulePath() : modulePathForLoader(options.modulePath);
}

std::string modulePathForLoader(const std::string& name) {
#if defined(_WIN32)
  // LoadLibrary looks a relative path up along its search path, the
  // executable's folder first: only an absolute path names one file.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(sim::pathFromUtf8(name), ec);
  return ec ? name : sim::utf8FromPath(absolute);
#else
  if (name.find('/') != std::string::npos) return name;
  return "./" + name;
#endif
}

}  // namespace simhost
