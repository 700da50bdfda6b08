// A run's outputs against long-double math on the same input words: how many
// wrapped (always counted) and, for --check, the largest and mean error of
// alpha and beta in LSB and whether each stayed within the block's bound.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/simhost/run_observer.h"

namespace simhost {

class RunStatistics {
 public:
  explicit RunStatistics(bool check) : check_(check) {}

  void observe(const StepSignals& step);

  // Writes the wrap note (when an output wrapped) and, with check, the
  // statistics to `out`. Returns false when an output exceeded its bound.
  bool report(std::FILE* out) const;

  std::uint64_t wrapped() const { return wrapped_; }

 private:
  struct Output {
    const char* name;
    long double worst = 0;  // largest |error|
    long double sum = 0;    // of the signed errors
    std::uint64_t counted = 0;
    std::uint64_t worstRow = 0;
    double worstOfBound = 0;  // largest |error| / bound
  };
  // Counts the output if it wrapped, else (with check) adds its error; `row`
  // counts from 1. The bound is used only with check.
  void add(Output& out, std::int32_t word, long double exact, double bound, std::uint64_t row,
           int fl);

  bool check_;
  int fl_ = 0;
  double wrapFreeRadiusSquared_ = 0;  // of fl_
  std::uint64_t rows_ = 0;
  std::uint64_t wrapped_ = 0;
  std::uint64_t firstWrappedRow_ = 0;
  const char* firstWrappedOutput_ = nullptr;
  std::uint64_t beyondBound_ = 0;
  std::uint64_t firstBeyondRow_ = 0;
  const char* firstBeyondOutput_ = nullptr;
  double firstBeyondError_ = 0;
  double firstBeyondBound_ = 0;
  Output alpha_{"alpha"};
  Output beta_{"beta"};
};

}  // namespace simhost
