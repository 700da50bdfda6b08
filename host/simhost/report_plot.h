// The plot of `simhost report --plot`: the errors of sine, cosine, alpha and
// beta against the angle at one fraction length, with the worst error per
// angle bin and the guaranteed bound, and the largest error against the
// fraction length for all four.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/simhost/plot.h"

namespace simhost {

class ReportPlotData {
 public:
  // `samples` angles of one revolution, in order, at fraction length fl.
  ReportPlotData(int fl, std::size_t samples);

  // Errors in LSB at the next angle of the sweep, for d = 1, q = 0 and for
  // random |d|, |q| <= 1.
  void addTrig(double degrees, double sine, double cosine);
  void addAlphaBeta(double degrees, double alpha, double beta);

  // The largest |error| of one fraction length and the bounds for |d|, |q| <= 1.
  void addFractionLength(int fl, double sine, double cosine, double alpha, double beta,
                         double sineBound, double cosineBound, double alphaBound, double betaBound);

  // Draws the plot with `gnuplot` (findGnuplot). Throws InputError.
  void draw(const std::string& path, const std::string& gnuplot) const;

 private:
  int fl_;
  std::size_t samples_;
  std::size_t stride_;  // every stride-th sample becomes a dot
  Envelope trig_, alphaBeta_;
  std::string trigDots_, alphaBetaDots_, byFractionLength_;
  std::size_t trigCount_ = 0, alphaBetaCount_ = 0;
};

}  // namespace simhost
