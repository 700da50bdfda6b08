// What the session checker counts over a run, printed at its end.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace sessions {

struct Stats {
  std::uint64_t sessions = 0;
  std::uint64_t calls = 0;
  std::uint64_t initCalls = 0;
  std::uint64_t methodCalls = 0;
  std::uint64_t slotCalls = 0;
  std::uint64_t outputSteps = 0;
  std::uint64_t outputElementsChecked = 0;
  std::uint64_t warnings = 0;
  std::uint64_t faultsArmed = 0;
  std::map<std::string, std::uint64_t> errorTexts;  // errorStatus texts after a call, by text

  void print(int instances) const;
};

}  // namespace sessions
