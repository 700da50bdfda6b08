#include "host/simhost/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "host/simhost/signal_csv.h"

namespace simhost {
namespace {

std::string systemMessage(int error) {
  return std::generic_category().message(error);
}

}  // namespace

std::string temporaryNameFor(const std::string& path) {
  static std::mt19937_64 rng{std::random_device{}()};
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".tmp-%012llx",
                static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
  return path + suffix;
}

void commitTemporary(const std::string& temporary, const std::string& path) {
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    discardTemporary(temporary);
    throw InputError(path + ": cannot write: " + ec.message());
  }
}

void discardTemporary(const std::string& temporary) noexcept {
  std::error_code ec;
  std::filesystem::remove(temporary, ec);
}

void writeFileAtomically(const std::string& path, std::string_view contents) {
  if (path == "-") {
    if (std::fwrite(contents.data(), 1, contents.size(), stdout) != contents.size() ||
        std::fflush(stdout) != 0)
      throw InputError("<stdout>: cannot write: " + systemMessage(errno));
    return;
  }
  const std::string temporary = temporaryNameFor(path);
  // "x": never reuse an existing file of that name.
  std::FILE* f = std::fopen(temporary.c_str(), "wbx");
  if (f == nullptr) throw InputError(path + ": cannot write: " + systemMessage(errno));
  const bool written = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
  const int writeError = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    discardTemporary(temporary);
    throw InputError(path + ": cannot write: " + systemMessage(written ? errno : writeError));
  }
  commitTemporary(temporary, path);
}

std::string readWholeInput(const std::string& path) {
  const bool isStdin = path == "-";
  std::FILE* f = isStdin ? stdin : std::fopen(path.c_str(), "rb");
  const std::string name = isStdin ? "<stdin>" : path;
  if (f == nullptr) throw InputError(name + ": cannot read: " + systemMessage(errno));
  std::string text;
  char chunk[1 << 16];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  const bool failed = std::ferror(f) != 0;
  const int error = errno;
  if (!isStdin) std::fclose(f);
  if (failed) throw InputError(name + ": cannot read: " + systemMessage(error));
  return text;
}

}  // namespace simhost
