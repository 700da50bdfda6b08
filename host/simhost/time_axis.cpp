/*
 * Turns the texts of --rate and --steps into a TimeAxis, and step and row numbers back into text
 * for messages. makeTimeAxis reads the rate first, then readWindow splits the window at its colon
 * and readBound turns each side into a step number, using the rate for bounds in seconds. Bad text
 * ends in a UsageError that quotes it.
 */
#include "host/simhost/time_axis.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "host/simhost/errors.h"

namespace simhost {
namespace {

// A double from the whole text, or NaN.
double readNumber(const std::string& text) {
  double value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  // std::from_chars takes no leading plus, so it is skipped here. It does take "inf" and "nan",
  // which is why callers test the result with std::isfinite.
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (first == last || end != last || ec != std::errc{}) return NAN;
  return value;
}

// One bound of --steps: a step number, or with a rate a time in seconds.
std::uint64_t readBound(const TimeAxis& axis, const std::string& bound, const std::string& text) {
  const std::string where = "--steps " + text + ": ";
  if (!bound.empty() && bound.back() == 's') {
    if (!axis.hasRate())
      throw UsageError(where + "'" + bound + "' is a time in seconds, which needs --rate HZ");
    const double seconds = readNumber(bound.substr(0, bound.size() - 1));
    if (!std::isfinite(seconds) || seconds < 0)
      throw UsageError(where + "'" + bound + "' is not a time of 0 s or more");
    // The first step at or after that time; a product a rounding away from
    // a whole step is that step.
    const double steps = seconds * axis.rate;
    // At 100 Hz, 0.07 s gives 7.000000000000001, which counts as step 7 where ceil alone would
    // give 8; 0.024 s gives 2.4 and so step 3. The tolerance grows with the step number, as
    // rounding errors do.
    const double nearest = std::round(steps);
    const double step =
        std::fabs(steps - nearest) <= 1e-9 * std::fmax(1.0, steps) ? nearest : std::ceil(steps);
    // Stays below 2^64 (about 1.845e19), since converting a larger double to uint64_t is
    // undefined. A product that overflowed to infinity ends here too.
    if (step >= 1.8e19) throw UsageError(where + "'" + bound + "' lies beyond any run");
    return static_cast<std::uint64_t>(step);
  }
  std::uint64_t step = 0;
  const char* first = bound.data();
  const char* last = first + bound.size();
  const auto [end, ec] = std::from_chars(first, last, step);
  if (first == last || end != last || ec != std::errc{})
    throw UsageError(where + "'" + bound + "' is not a step number (from 0)" +
                     (axis.hasRate() ? " or a time in seconds such as 1.5s" : ""));
  return step;
}

void readWindow(TimeAxis& axis, const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
    throw UsageError("--steps " + text + ": give the window as A:B, the steps A to B - 1 (A: or " +
                     ":B leave one end open)");
  const std::string a = text.substr(0, colon), b = text.substr(colon + 1);
  axis.first = a.empty() ? 0 : readBound(axis, a, text);
  axis.end = b.empty() ? std::numeric_limits<std::uint64_t>::max() : readBound(axis, b, text);
  // Two different times can land on one step: at 10 Hz, 0.11s:0.15s gives 2 and 2, an empty
  // window, and is refused.
  if (axis.end <= axis.first)
    throw UsageError("--steps " + text + ": the window ends at or before its first step (" +
                     std::to_string(axis.first) + "); it holds the steps A to B - 1");
}

}  // namespace

std::string secondsText(double seconds) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%.9g", seconds);
  return std::string(text, n > 0 && std::size_t(n) < sizeof text ? std::size_t(n) : 0);
}

std::string TimeAxis::stepText(std::uint64_t step) const {
  std::string text = "step " + std::to_string(step);
  if (hasRate()) text += " (" + secondsText(seconds(step)) + " s)";
  return text;
}

std::string RowPlaces::text(std::uint64_t row) const {
  // Rows count from 1, so row 0 would wrap around. At width 3, row 14 gives 13 / 3 = step 4 and 13
  // % 3 = element 1.
  const std::uint64_t step = (row - 1) / width;
  std::string place = time.stepText(step);
  if (width > 1) place += ", element " + std::to_string((row - 1) % width);
  return place;
}

std::string TimeAxis::windowText() const {
  const bool open = end == std::numeric_limits<std::uint64_t>::max();
  std::string text = std::to_string(first) + ":" + (open ? "" : std::to_string(end));
  if (hasRate())
    text += " (" + secondsText(seconds(first)) + " s to " +
            (open ? std::string("the end") : secondsText(seconds(end)) + " s") + ")";
  return text;
}

TimeAxis makeTimeAxis(const std::string& rate, const std::string& steps) {
  TimeAxis axis;
  if (!rate.empty()) {
    axis.rate = readNumber(rate);
    if (!std::isfinite(axis.rate) || axis.rate <= 0)
      throw UsageError("--rate " + rate +
                       ": not a sample rate in Hz above 0 (time steps per second, such as 20000 "
                       "or 2e4)");
  }
  // Must follow the rate, because readBound refuses a bound in seconds while the axis has none.
  if (!steps.empty()) readWindow(axis, steps);
  return axis;
}

}  // namespace simhost
