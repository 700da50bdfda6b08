// A progress line on stderr for long work, shown only when stderr is a
// terminal (never in a file or a pipe) and once the work has run for half a
// second; redrawn at most ten times a second, so that update() may be called
// for every step.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace simhost {

class Progress {
 public:
  // `unit` follows the count ("rows read, run and written"); total 0: not
  // known in advance.
  Progress(std::string unit, std::uint64_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` units so far; `fraction` (0 to 1) the share of the whole when the
  // total is not known, negative when that is not known either.
  void update(std::uint64_t done, double fraction = -1.0) {
    if (!enabled_) return;
    done_ = done;
    fraction_ = fraction;
    if (++calls_ % kCallsPerClockRead == 0) maybeDraw();
  }
  // Draws the final count and ends the line, if one was shown.
  // Erases the line so that other output can go to the terminal; the next
  // update draws it again.
  void clearLine();
  void finish();

 private:
  static constexpr unsigned kCallsPerClockRead = 64;
  void maybeDraw();
  void draw();

  std::string unit_;
  std::uint64_t total_;
  bool enabled_;
  bool shown_ = false;
  unsigned calls_ = 0;
  std::uint64_t done_ = 0;
  double fraction_ = -1.0;
  std::chrono::steady_clock::time_point start_, lastDraw_;
};

}  // namespace simhost
