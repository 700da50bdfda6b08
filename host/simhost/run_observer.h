// What `simhost run` shows about a run besides its output: the outputs that
// wrapped, the error statistics of --check and the plot of --plot. The run
// hands every time step's words to them as the block computed them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "host/simhost/run_command.h"
#include "host/simhost/time_axis.h"

namespace simhost {

// One or more whole time steps of a run as words: the inputs and what the
// block made of them, the same number of elements of each signal, all in
// Q(fl).
struct StepSignals {
  std::span<const std::int32_t> d, q, theta, alpha, beta;
  int fl;
};

class BlockSession;

// The block's host signal buffers as one time step: the inputs a step is read
// into and the outputs the block writes, each of the block's width.
StepSignals hostBufferStep(BlockSession& block);

class JsonWriter;

// Where a run's rows lie: `width` rows make a time step, and the axis gives
// the steps' times and the window that --check looks at.
struct RowPlaces {
  std::uint64_t width = 1;
  TimeAxis time;
  // "step 12" (data row 13 at width 1), "step 4, element 0" (at width 3),
  // with the time when there is a rate: "step 4 (0.0002 s), element 0".
  std::string text(std::uint64_t row) const;
};
class RunStatistics;
class RunPlot;

class RunObservers {
 public:
  // Checks at once that the plot's folder exists and gnuplot is there (throws
  // InputError), so that a long run does not fail at its end.
  explicit RunObservers(const RunOptions& options);
  ~RunObservers();
  RunObservers(const RunObservers&) = delete;
  RunObservers& operator=(const RunObservers&) = delete;

  // Steps in the order they ran.
  void observe(const StepSignals& step);

  // A run in parallel gathers statistics per part (RunStatistics with the
  // part's first row, as `checks` asks) and merges them here in order; only
  // the plot needs the steps themselves, in order.
  bool checks() const noexcept { return check_; }
  // Where the run's rows lie, for the statistics of a part.
  const RowPlaces& places() const noexcept { return places_; }
  bool plots() const noexcept { return plot_ != nullptr; }
  void mergeStatistics(const RunStatistics& part);
  // The plot's share of a part: RunPlot::Part for the steps from firstStep,
  // filled by the part's thread and merged here in order.
  RunPlot& plot() noexcept { return *plot_; }

  // After the output is complete: the wrap count and the statistics on
  // stderr, or as members of `json` when it is given, then the plot. Returns
  // the exit status: 1 when an output lay beyond the block's error bound,
  // else 0. Throws InputError.
  int finish(JsonWriter* json = nullptr);

 private:
  bool check_;
  RowPlaces places_;
  std::unique_ptr<RunStatistics> statistics_;
  std::unique_ptr<RunPlot> plot_;
};

}  // namespace simhost
