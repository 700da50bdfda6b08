// The plot of `simhost run --plot`: every signal against the time step, one
// trace per element, in a panel of its own: d, q and theta, alpha and beta,
// and the error of alpha and of beta against long-double math on the same
// words (what --check measures). Long runs are summed up per bin of steps
// (smallest and largest value), so the memory stays bounded whatever the
// run's length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/simhost/block_checker.h"
#include "host/simhost/plot.h"
#include "host/simhost/run_command.h"
#include "host/simhost/run_observer.h"

namespace simhost {

// Elements drawn when no --element is chosen: the first ones of the port.
inline constexpr int kMaxPlotElements = 8;

class RunPlot final : public RunPlotter {
 public:
  // Throws InputError at once when the plot's folder is missing, gnuplot
  // cannot be found or the chosen element lies outside the port.
  explicit RunPlot(const RunOptions& options);

  // Whole time steps, in the order they ran.
  void observe(const StepSignals& step) override;

  // Draws the plot with gnuplot. Throws InputError, also when the run had no
  // rows to draw.
  void draw() const override;

 private:
  // The parts of the gnuplot script draw() writes.
  std::string dataBlock() const;
  std::string frame() const;
  std::string panelScript(std::size_t index, const char* style) const;
  std::string legend(const char* style) const;

  std::string path_;
  std::string input_;  // as the title names it
  std::string gnuplot_;
  std::size_t width_;
  std::vector<std::size_t> elements_;  // drawn, in this order
  int fl_ = 0;
  std::uint64_t wrappedAlpha_ = 0, wrappedBeta_ = 0;  // left out of the error panels
  std::vector<double> values_;                        // one step's values, element by element
  Envelope steps_;
};

}  // namespace simhost
