// A signal buffer of 32-bit words with guard words on both sides: what the
// stand-in host hands out for a port, and what tests hand the kernel's loop.
// A block that writes past its signal damages a guard word, and damage()
// names it with its raw value in hex.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace sim {

inline constexpr std::uint32_t kGuardWord = 0xDEADBEEFu;
inline constexpr std::int32_t kGuardWords = 4;  // on each side of a host's signal buffer

class GuardedSignal {
 public:
  // `width` elements set to `fill` (a negative width gives none), `guards`
  // guard words on each side; `label` starts each line of damage().
  GuardedSignal(std::string label, std::int32_t width, std::uint32_t fill = 0,
                std::int32_t guards = kGuardWords)
      : label_(std::move(label)),
        width_(width > 0 ? width : 0),
        guards_(guards),
        words_(static_cast<std::size_t>(width_ + 2 * guards_), kGuardWord) {
    for (std::int32_t i = 0; i < width_; ++i) words_[index(i)] = fill;
  }

  // Element 0; int32 and uint32 may alias each other.
  std::int32_t* data() noexcept { return reinterpret_cast<std::int32_t*>(words_.data() + guards_); }
  std::int32_t at(std::int32_t i) const noexcept {
    return static_cast<std::int32_t>(words_[index(i)]);
  }

  // Empty when every guard word is intact; otherwise one line per damaged
  // word: "<label>: guard word at element <offset from element 0> is 0x...".
  std::string damage() const {
    std::string report;
    for (std::int32_t i = -guards_; i < width_ + guards_; ++i) {
      if ((i >= 0 && i < width_) || words_[index(i)] == kGuardWord) continue;
      char line[160];
      std::snprintf(line, sizeof line, "%s: guard word at element %ld is 0x%08" PRIX32 "\n",
                    label_.c_str(), static_cast<long>(i), words_[index(i)]);
      report += line;
    }
    return report;
  }

 private:
  std::size_t index(std::int32_t element) const noexcept {
    return static_cast<std::size_t>(guards_ + element);
  }

  std::string label_;
  std::int32_t width_;
  std::int32_t guards_;
  std::vector<std::uint32_t> words_;  // guards, elements, guards
};

}  // namespace sim
