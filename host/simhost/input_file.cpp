#include "host/simhost/input_file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "host/simhost/signal_csv.h"

namespace simhost {

namespace {

[[noreturn]] void failRead(const std::string& name, int error) {
  throw InputError(name + ": cannot read: " + std::generic_category().message(error));
}

}  // namespace

InputFile::InputFile(const std::string& path)
    : file_(path == "-" ? stdin : std::fopen(path.c_str(), "rb")),
      name_(path == "-" ? "<stdin>" : path) {
  if (file_ == nullptr) failRead(name_, errno);
  if (file_ != stdin) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
      const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
      if (!ec) size_ = bytes;
    }
  }
}

InputFile::~InputFile() {
  if (file_ != stdin) std::fclose(file_);
}

std::size_t InputFile::read(char* buffer, std::size_t size) {
  const std::size_t n = std::fread(buffer, 1, size, file_);
  if (n == 0 && std::ferror(file_) != 0) failRead(name_, errno);
  return n;
}

}  // namespace simhost
