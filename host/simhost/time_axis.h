// The time of a run's steps as --rate and --steps give it: steps count from
// 0, and with a sample rate step s lies at s / rate seconds. The window is
// the steps that --check and --plot look at; the run itself computes and
// writes every step.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace simhost {

struct TimeAxis {
  double rate = 0;  // time steps per second; 0: none given
  std::uint64_t first = 0;
  std::uint64_t end = std::numeric_limits<std::uint64_t>::max();  // one past the last step

  bool hasRate() const noexcept { return rate > 0; }
  bool windowed() const noexcept {
    return first > 0 || end != std::numeric_limits<std::uint64_t>::max();
  }
  bool contains(std::uint64_t step) const noexcept { return step >= first && step < end; }
  double seconds(std::uint64_t step) const noexcept { return double(step) / rate; }

  // "step 12", with a rate "step 12 (0.0006 s)".
  std::string stepText(std::uint64_t step) const;
  // The window as the user may write it back: "100:200", with a rate
  // "100:200 (0.005 s to 0.01 s)"; "100:" when it runs to the end.
  std::string windowText() const;
};

// Where a run's rows lie: `width` rows make a time step, and the axis gives
// the steps' times and the window that --check looks at.
struct RowPlaces {
  std::uint64_t width = 1;
  TimeAxis time;
  // "step 12" (data row 13 at width 1), "step 4, element 0" (at width 3),
  // with the time when there is a rate: "step 4 (0.0002 s), element 0".
  std::string text(std::uint64_t row) const;
};

// A number of seconds as simhost prints one: up to 9 significant digits.
std::string secondsText(double seconds);

// The axis of --rate HZ and --steps A:B (either empty when not given). HZ is
// a finite number above 0. A:B are the steps A to B - 1, counting from 0; A
// or B may be left out (from the first step, to the last). With a rate, a
// bound may be a time in seconds, written with "s" (4.97s:5.03s): the first
// step at or after that time. Throws UsageError.
TimeAxis makeTimeAxis(const std::string& rate, const std::string& steps);

}  // namespace simhost
