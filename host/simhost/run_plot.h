// The plot of `simhost run --plot`: the run's inputs and outputs against the
// data row, and the error of alpha and beta against double-precision math.
// Long runs are summed up per bin of rows (smallest and largest value), so
// the memory stays bounded whatever the run's length.
#pragma once

#include <cstdint>
#include <string>

#include "host/simhost/plot.h"
#include "host/simhost/run_observer.h"

namespace simhost {

class RunPlot {
 public:
  // Throws InputError at once when the plot's folder is missing.
  RunPlot(std::string path, int width);

  void observe(const StepSignals& step);

  // Draws the plot with gnuplot. Throws InputError.
  void draw() const;

 private:
  std::string path_;
  int width_;
  int fl_ = 0;
  std::uint64_t wrapped_ = 0;  // outputs left out of the error panel
  Envelope rows_;
};

}  // namespace simhost
