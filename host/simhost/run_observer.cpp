#include "host/simhost/run_observer.h"

#include <cstdio>

#include "host/simhost/block_session.h"
#include "host/simhost/run_plot.h"
#include "host/simhost/run_statistics.h"

namespace simhost {

StepSignals hostBufferStep(BlockSession& block) {
  const auto width = static_cast<std::size_t>(block.width());
  return StepSignals{{block.inputSignal(0), width},  {block.inputSignal(1), width},
                     {block.inputSignal(2), width},  {block.outputSignal(0), width},
                     {block.outputSignal(1), width}, block.fractionLength()};
}

RunObservers::RunObservers(const RunOptions& options)
    : check_(options.check),
      places_{std::uint64_t(options.width), options.time},
      statistics_(std::make_unique<RunStatistics>(options.check, 0, places_)) {
  if (!options.plot.empty()) plot_ = std::make_unique<RunPlot>(options);
}

RunObservers::~RunObservers() = default;

void RunObservers::observe(const StepSignals& step) {
  statistics_->observe(step);
  if (plot_) plot_->observe(step);
}

void RunObservers::mergeStatistics(const RunStatistics& part) {
  statistics_->merge(part);
}

int RunObservers::finish(JsonWriter* json) {
  std::fflush(stdout);
  const bool withinBound =
      json != nullptr ? statistics_->writeJson(*json) : statistics_->report(stderr);
  if (plot_) plot_->draw();
  return withinBound ? 0 : 1;
}

}  // namespace simhost
