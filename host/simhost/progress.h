// A progress line on stderr for long runs, shown only when stderr is a
// terminal and the work is large.
#pragma once

#include <cstddef>
#include <string>

namespace simhost {

class Progress {
 public:
  static constexpr std::size_t kLargeWork = 200000;

  Progress(std::string unit, std::size_t total);
  ~Progress();
  void update(std::size_t done);
  // Erases the line so that other output can go to the terminal; the next
  // update draws it again.
  void clearLine();
  void finish();

 private:
  std::string unit_;
  std::size_t total_;
  bool shown_;
};

}  // namespace simhost
