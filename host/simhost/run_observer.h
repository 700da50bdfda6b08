// What `simhost run` shows about a run besides its output: the outputs that
// wrapped, the error statistics of --check and the plot of --plot. The run
// hands every time step's words to them as the block computed them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "host/simhost/block_checker.h"
#include "host/simhost/run_command.h"

namespace simhost {

// One or more whole time steps of a run as words: each input port's signal
// and what the block made of them on each output port, the same number of
// elements of each signal, all in Q(fl).
struct StepSignals {
  std::vector<const std::int32_t*> inputs;   // one per input port, in the block's order
  std::vector<const std::int32_t*> outputs;  // one per output port
  std::size_t elements = 0;                  // of each signal
  int fl = 0;

  std::span<const std::int32_t> input(std::size_t port) const { return {inputs[port], elements}; }
  std::span<const std::int32_t> output(std::size_t port) const { return {outputs[port], elements}; }
};

class BlockSession;

// The block's host signal buffers as one time step: the inputs a step is read
// into and the outputs the block writes, each of the block's width.
StepSignals hostBufferStep(BlockSession& block);

class JsonWriter;

class RunObservers {
 public:
  // Checks at once that the plot's folder exists and gnuplot is there (throws
  // InputError), so that a long run does not fail at its end. Without a
  // checker (a block simhost knows nothing of) there is nothing to observe;
  // --check and --plot were refused before.
  RunObservers(const RunOptions& options, const BlockChecker* checker);
  ~RunObservers();
  RunObservers(const RunObservers&) = delete;
  RunObservers& operator=(const RunObservers&) = delete;

  // Steps in the order they ran.
  void observe(const StepSignals& step) {
    if (statistics_) statistics_->observe(step);
    if (plot_) plot_->observe(step);
  }

  // A run in parallel gathers statistics per part (from the part's first
  // row; null without a checker) and merges them here in order; only the plot
  // needs the steps themselves, in order.
  std::unique_ptr<RunCheck> partStatistics(std::uint64_t firstRow) const;
  bool plots() const noexcept { return plot_ != nullptr; }
  void mergeStatistics(const RunCheck& part);
  void observePlot(const StepSignals& step);

  // After the output is complete: the wrap count and the statistics on
  // stderr, or as members of `json` when it is given, then the plot. Returns
  // the exit status: 1 when an output lay beyond the block's error bound,
  // else 0. Throws InputError.
  int finish(JsonWriter* json = nullptr);

 private:
  bool check_;
  const BlockChecker* checker_;
  std::unique_ptr<RunCheck> statistics_;
  std::unique_ptr<RunPlotter> plot_;
};

}  // namespace simhost
