// A run's outputs against long-double math on the same input words: how many
// wrapped (always counted) and, for --check, the largest and mean error of
// alpha and beta in LSB and whether each stayed within the block's bound.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/simhost/block_checker.h"
#include "host/simhost/inverse_park_step.h"
#include "host/simhost/json_writer.h"
#include "host/simhost/run_observer.h"
#include "host/simhost/time_axis.h"

namespace simhost {

// A sum of signed errors in LSB that does not depend on the order or the
// grouping of its terms, so that a run cut into parts sums to the same as in
// one: each term rounded to 2^-30 LSB and added exactly in 128 bits.
class ExactSum {
 public:
  void add(long double term) noexcept;  // |term| below 2^32
  void add(const ExactSum& other) noexcept;
  long double value() const noexcept;

 private:
  void add128(std::uint64_t lo, std::int64_t hi) noexcept;
  std::uint64_t lo_ = 0;
  std::int64_t hi_ = 0;
};

class RunStatistics final : public RunCheck {
 public:
  // `firstRow`: the data rows before the first one observed, for a part of a
  // run that starts later. Outputs that wrapped are counted over every row;
  // the check's figures over the steps of the window only.
  explicit RunStatistics(bool check, std::uint64_t firstRow = 0, RowPlaces places = {})
      : check_(check), rows_(firstRow), places_(places) {}

  void observe(const StepSignals& step) override;
  // Adds the statistics of the part of the run that follows this one's rows.
  void merge(const RunStatistics& later);
  void merge(const RunCheck& later) override { merge(static_cast<const RunStatistics&>(later)); }

  // Writes the wrap note (when an output wrapped) and, with check, the
  // statistics to `out`. Returns false when an output exceeded its bound.
  bool report(std::FILE* out) const override;

  // The same figures as members of a JSON object: "wrapped", and with check
  // "check". Returns false when an output exceeded its bound.
  bool writeJson(JsonWriter& json) const override;

  std::uint64_t wrapped() const { return wrapped_; }
  std::uint64_t rows() const { return rows_; }                // the last data row observed
  std::uint64_t checkedRows() const { return checkedRows_; }  // in the window

 private:
  struct Output {
    const char* name;
    long double worst = 0;          // largest |error|
    std::int64_t worstRounded = 0;  // of worst, which chooses it (run_statistics.cpp)
    ExactSum sum{};                 // of the signed errors
    std::uint64_t counted = 0;
    std::uint64_t worstRow = 0;
    double worstOfBound = 0;  // largest |error| / bound
  };
  // Counts the output if it wrapped, else (with check) adds its error; `row`
  // counts from 1. The bound is used only with check.
  void add(Output& out, std::int32_t word, long double exact, double bound, std::uint64_t row,
           int fl, bool check);
  void countWrap(const Output& out, std::uint64_t row);
  // Rows of whole steps, checked or (outside the window) only counted
  // where they wrapped.
  void observeRows(const InverseParkStep& step, bool check);
  // The error of a window after the input's last step.
  std::string emptyWindow() const;
  // The row's place as JSON members: "row", "step", "element", "time".
  void writePlace(JsonWriter& json, std::uint64_t row) const;

  bool check_;
  int fl_ = 0;
  std::uint64_t checkedRows_ = 0;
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
  RowPlaces places_;
};

}  // namespace simhost
