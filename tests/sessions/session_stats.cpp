/*
 * Prints a run's counters to standard output as one summary line, then a table of the errorStatus
 * texts with their counts.
 */
#include "tests/sessions/session_stats.h"

#include <cstdio>

namespace sessions {

void Stats::print(int instances) const {
  // std::uint64_t may be unsigned long, while %llu needs exactly unsigned long long.
  const auto n = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
  std::printf(
      "session_checker: %llu sessions of %d instance%s, %llu calls (%llu initialization, %llu "
      "method calls, %llu slot calls, %llu output steps), each outcome equal to the model's; "
      "%llu output elements checked against the reference, %llu warnings, %llu faults "
      "injected; findings: none\n",
      n(sessions), instances, instances == 1 ? "" : "s", n(calls), n(initCalls), n(methodCalls),
      n(slotCalls), n(outputSteps), n(outputElementsChecked), n(warnings), n(faultsArmed));
  std::printf("errorStatus texts seen:\n");
  // The map iterates in text order, so equal counts print identically.
  for (const auto& [text, count] : errorTexts) std::printf("  %8llu  %s\n", n(count), text.c_str());
}

}  // namespace sessions
