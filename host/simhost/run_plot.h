// The plot of `simhost run --plot`: every signal against the time step (or
// the time, with --rate), one trace per element, in a panel of its own: d, q,
// theta unwrapped and its speed, alpha and beta, and the error of alpha and
// of beta against the exact math on the same words (what --check measures)
// with the block's bound. Where the steps drawn outnumber the panel's pixel
// columns, each column shows the smallest to the largest value of the steps
// it spans, filled; memory stays bounded whatever the run's length.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/simhost/block_checker.h"
#include "host/simhost/envelope.h"
#include "host/simhost/inverse_park_step.h"
#include "host/simhost/run_command.h"
#include "host/simhost/run_observer.h"

namespace simhost {

// Elements drawn when no --element is chosen: the first ones of the port.
inline constexpr int kMaxPlotElements = 8;

// The pixel columns of each panel's plot area.
inline constexpr std::size_t kPlotColumns = 672;

class RunPlot final : public RunPlotter {
 public:
  // Throws InputError at once when the plot's folder is missing, gnuplot
  // cannot be found or the chosen element lies outside the port.
  explicit RunPlot(const RunOptions& options);

  // Whole time steps, in the order they ran, from the run's first.
  void observe(const StepSignals& step) override;

  // A run in parallel: each thread reduces a chunk of whole steps to a Part
  // (the costly part: the exact values and the errors), and the Parts are
  // merged here in the run's order. The plot is the same as in sequence.
  class Part final : public RunPlotPart {
   public:
    void observe(const StepSignals& step) override;

   private:
    friend class RunPlot;
    struct Bin {
      std::uint64_t count = 0;
      std::vector<double> lo, hi;
    };
    const RunPlot* plot_ = nullptr;
    std::uint64_t step_ = 0;  // the next step's number
    int fl_ = 0;
    // Per element drawn: theta of the last step (reduced to one turn), and
    // theta unwrapped from the part's first step, in Q(fl) words.
    std::vector<std::int64_t> reduced_, unwrapped_;
    bool seen_ = false;  // a step before the current one is in the part
    // The first step of the window in the part: its theta, reduced and
    // unwrapped, and whether its speed is known (the step before it is here).
    bool inWindow_ = false;
    std::uint64_t firstPosition_ = 0;
    std::vector<std::int64_t> firstReduced_, firstUnwrapped_, lastUnwrapped_;
    bool firstSpeedKnown_ = false;
    std::uint64_t wrappedAlpha_ = 0, wrappedBeta_ = 0;
    std::vector<Bin> bins_;
    std::uint64_t binEnd_ = 0;  // the position the last bin ends before
    std::vector<double> values_;
  };
  std::unique_ptr<RunPlotPart> part(std::uint64_t firstStep) const override;
  void merge(const RunPlotPart& part) override;

  // Draws the plot with gnuplot. Throws InputError, also when the run had no
  // rows to draw or none in the window.
  void draw() const override;

 private:
  struct Drawing;
  // The parts of the gnuplot script draw() writes.
  std::string dataBlock(const Drawing& drawing) const;
  std::string frame(const Drawing& drawing) const;
  std::string panelScript(std::size_t index, const Drawing& drawing) const;
  std::string legend(const Drawing& drawing) const;

  // Series of each element: d, q, theta unwrapped, its speed, alpha, beta and
  // their errors; after those of every element, the error bounds.
  std::size_t seriesCount() const;
  // The values of the steps' element e, from theta of the step before it
  // (reduced to one turn) where that is known; updates `reduced` and
  // `unwrapped` and counts outputs that wrapped.
  void values(const InverseParkStep& step, std::size_t first, std::vector<std::int64_t>& reduced,
              std::vector<std::int64_t>& unwrapped, bool previous, double* out,
              std::uint64_t& wrappedAlpha, std::uint64_t& wrappedBeta) const;

  std::string path_;
  std::string input_;  // as the title names it
  std::string gnuplot_;
  std::size_t width_;
  TimeAxis time_;
  std::vector<std::size_t> elements_;  // drawn, in this order
  int fl_ = 0;
  std::uint64_t steps_ = 0;                           // of the whole run
  std::uint64_t wrappedAlpha_ = 0, wrappedBeta_ = 0;  // left out of the error panels
  // The run so far: theta of the last step, reduced to one turn, and theta
  // unwrapped at the window's last step, in Q(fl) words.
  std::vector<std::int64_t> reduced_, unwrapped_;
  std::vector<double> values_;  // one step's values
  Envelope envelope_;
};

}  // namespace simhost
