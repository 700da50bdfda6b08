#include "host/simhost/input_file.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#define SIMHOST_READ _read
#define SIMHOST_SEEK _lseeki64
#define SIMHOST_FILENO _fileno
#else
#include <unistd.h>
#define SIMHOST_READ ::read
#define SIMHOST_SEEK ::lseek
#define SIMHOST_FILENO fileno
#endif

#include "host/sim/file_names.h"
#include "host/simhost/errors.h"

namespace simhost {

namespace {

[[noreturn]] void failRead(const std::string& name, int error) {
  throw InputError(name + ": cannot read: " + std::generic_category().message(error));
}

}  // namespace

InputFile::InputFile(const std::string& path)
    : file_(path == "-" ? stdin : sim::openFile(path, "rb")),
      name_(path == "-" ? "<stdin>" : path) {
  if (file_ == nullptr) failRead(name_, errno);
#if defined(_WIN32)
  // Bytes as they are: binary signals unchanged (the CSV reader takes CR LF).
  if (file_ == stdin) _setmode(_fileno(stdin), _O_BINARY);
#endif
  if (file_ != stdin) {
    std::error_code ec;
    const std::filesystem::path p = sim::pathFromUtf8(path);
    if (std::filesystem::is_regular_file(p, ec)) {
      const std::uintmax_t bytes = std::filesystem::file_size(p, ec);
      if (!ec) {
        size_ = bytes;
        regular_ = true;
      }
    }
  }
}

InputFile::~InputFile() {
  if (file_ != stdin) std::fclose(file_);
}

std::size_t InputFile::read(char* buffer, std::size_t size) {
  // What is there now, not a full buffer: rows from a pipe are run as they
  // come instead of waiting for the next 64 KiB.
  const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
  while (true) {
    const auto n = SIMHOST_READ(SIMHOST_FILENO(file_), buffer, chunk);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) failRead(name_, errno);
  }
}

bool InputFile::seek(std::uint64_t offset) {
  return regular_ && offset <= size_ &&
         SIMHOST_SEEK(SIMHOST_FILENO(file_), static_cast<std::int64_t>(offset), SEEK_SET) >= 0;
}

}  // namespace simhost
