// Where simhost finds the module: by default beside its own executable, as a
// host finds a block's module next to the model (the build tree, a Windows
// installation), else in the plug-in folder of an installed tree; the user's
// name as a path.
#include <filesystem>
#include <string>
#include <system_error>

#include "host/sim/file_names.h"
#include "host/simhost/session.h"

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

std::string defaultModuleShown() {
  const std::string installed = SIMHOST_INSTALLED_MODULE_DIR;
  return installed.empty() ? "brennoquax beside simhost"
                           : "brennoquax beside simhost, else in " + installed;
}

std::string defaultModulePath() {
  constexpr const char* kModuleFile = SIMHOST_MODULE_FILE;  // the module's file, as built
  // The installed plug-in folder, relative to the installed simhost's folder.
  constexpr const char* kInstalledModuleDir = SIMHOST_INSTALLED_MODULE_DIR;
  const std::filesystem::path exe = executablePath();
  if (exe.empty()) return kModuleFile;
  const std::filesystem::path beside = exe.parent_path() / kModuleFile;
  std::error_code ec;
  if (!std::filesystem::exists(beside, ec)) {
    const std::filesystem::path installed =
        (exe.parent_path() / sim::pathFromUtf8(kInstalledModuleDir) / kModuleFile)
            .lexically_normal();
    if (std::filesystem::exists(installed, ec)) return sim::utf8FromPath(installed);
  }
  return sim::utf8FromPath(beside);
}

std::string sessionModulePath(const SessionOptions& options) {
  return options.modulePath.empty() ? defaultModulePath() : modulePathForLoader(options.modulePath);
}

}  // namespace simhost
