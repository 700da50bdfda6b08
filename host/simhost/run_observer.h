// What `simhost run` shows about a run besides its output: the outputs that
// wrapped, the error statistics of --check and the plot of --plot. The run
// hands every time step's words to them as the block computed them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "host/simhost/run_command.h"
#include "host/simhost/signal_format.h"

namespace simhost {

// One or more whole time steps of a run as words: the inputs and what the
// block made of them, the same number of elements of each signal, all in
// Q(fl).
struct StepSignals {
  std::span<const std::int32_t> d, q, theta, alpha, beta;
  int fl;
  // The input's time column for these rows (TimeCells::cell and ::value of
  // each row); null when it has none.
  const TimeCells* time = nullptr;

  // The first `rows` elements of each signal: the steps a call held, where
  // the input ended before the call's buffers were full.
  StepSignals firstRows(std::size_t rows) const {
    return {
        d.first(rows), q.first(rows), theta.first(rows), alpha.first(rows), beta.first(rows), fl,
        time};
  }
};

class BlockSession;

// The block's host signal buffers as one time step: the inputs a step is read
// into and the outputs the block writes, each of the block's width.
StepSignals hostBufferStep(BlockSession& block);

class JsonWriter;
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
  bool plots() const noexcept { return plot_ != nullptr; }
  void mergeStatistics(const RunStatistics& part);
  void observePlot(const StepSignals& step);

  // After the output is complete: the wrap count and the statistics on
  // stderr, or as members of `json` when it is given, then the plot. Returns
  // the exit status: 1 when an output lay beyond the block's error bound,
  // else 0. Throws InputError.
  int finish(JsonWriter* json = nullptr);

 private:
  bool check_;
  std::unique_ptr<RunStatistics> statistics_;
  std::unique_ptr<RunPlot> plot_;
};

}  // namespace simhost
