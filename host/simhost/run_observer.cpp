/*
 * Gathers a run's statistics and plot through the objects a checker supplies, in one pass or
 * merged from parts, and turns the verdict into the exit status.
 */
#include "host/simhost/run_observer.h"

#include <cstdio>

#include "host/simhost/block_checker.h"
#include "host/simhost/json_writer.h"
#include "host/simhost/session.h"

namespace simhost {

// The step borrows the block's buffers without copying, so the next time step overwrites its
// words.
StepSignals hostBufferStep(BlockSession& block) {
  StepSignals step;
  for (const std::int32_t* signal : block.inputSignals()) step.inputs.push_back(signal);
  for (const std::int32_t* signal : block.outputSignals()) step.outputs.push_back(signal);
  step.elements = static_cast<std::size_t>(block.width());
  step.fl = block.fractionLength();
  return step;
}

RunObservers::RunObservers(const RunOptions& options, const BlockChecker* checker)
    : check_(options.check), checker_(checker) {
  if (checker_ == nullptr) return;
  // Made even without --check, since wrapped outputs are counted regardless.
  statistics_ = checker_->runCheck(check_, 0);
  if (!options.plot.empty()) plot_ = checker_->runPlot(options);
}

std::unique_ptr<RunCheck> RunObservers::partStatistics(std::uint64_t firstRow) const {
  return checker_ != nullptr ? checker_->runCheck(check_, firstRow) : nullptr;
}

RunObservers::~RunObservers() = default;

// Call only with a checker; statistics_ is null without one.
void RunObservers::mergeStatistics(const RunCheck& part) {
  statistics_->merge(part);
}

void RunObservers::observePlot(const StepSignals& step) {
  if (plot_) plot_->observe(step);
}

int RunObservers::finish(JsonWriter* json) {
  // Pushes out buffered output ahead of the report on stderr.
  std::fflush(stdout);
  if (!statistics_) {
    if (json != nullptr) json->key("wrapped").null().key("check").null();
    return 0;
  }
  // Reported before the plot, so the figures are written even if draw() throws.
  const bool withinBound =
      json != nullptr ? statistics_->writeJson(*json) : statistics_->report(stderr);
  if (plot_) plot_->draw();
  return withinBound ? 0 : 1;
}

}  // namespace simhost
