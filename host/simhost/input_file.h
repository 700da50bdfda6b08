// The input of `simhost run`: a file or standard input, read in chunks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace simhost {

class InputFile {
 public:
  // Opens `path` for reading; "-" is standard input. Throws InputError.
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Reads up to `size` bytes, as many as are there; 0 at the end. Throws
  // InputError.
  std::size_t read(char* buffer, std::size_t size);

  // Moves a regular file's next read to `offset`; false for a stream or
  // where the system refuses.
  bool seek(std::uint64_t offset);

  // The input's name in messages: the path, or "<stdin>".
  const std::string& name() const noexcept { return name_; }
  // The size of a regular file, 0 when it is not known (a pipe, a device).
  std::uint64_t size() const noexcept { return size_; }
  // True for a regular file, whose size is known.
  bool regular() const noexcept { return regular_; }

 private:
  std::FILE* file_;
  std::string name_;
  std::uint64_t size_ = 0;
  bool regular_ = false;
};

}  // namespace simhost
