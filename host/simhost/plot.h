// Plots drawn by gnuplot into PNG files, and the bounded summaries of long
// series that they show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace simhost {

// Fails at once (InputError) when the PNG file cannot be created because its
// folder is missing or is not a folder, before any long work is done.
void checkPlotPath(const std::string& path);

// Runs `gnuplot` (findGnuplot) on `script` (everything after the terminal and
// output lines), drawing a width x height PNG into `path` ("-": standard
// output). The file appears only when gnuplot succeeded, written as
// OutputFile writes; its temporary file never survives. Throws InputError.
void drawPlot(const std::string& path, const std::string& gnuplot, int width, int height,
              const std::string& script);

// A gnuplot single-quoted string.
std::string gnuplotQuoted(const std::string& s);

// Appends one line of a data block: the values separated by spaces, a value
// that is not finite as NaN (gnuplot leaves such a point out).
void appendDataLine(std::string& block, std::initializer_list<double> values);

// The smallest and largest value per bin of several series over positions
// 0, 1, 2, ... given in order, in at most `maxBins` bins: when the bins are
// full, neighbours merge and each bin covers twice as many positions. Memory
// stays bounded whatever the number of positions.
class Envelope {
 public:
  Envelope(std::size_t series, std::size_t maxBins);

  // The next position's values, one per series; a value that is not finite
  // is left out of its series.
  void add(const double* values);

  std::size_t bins() const { return bins_; }
  std::uint64_t binWidth() const { return width_; }  // positions per bin
  std::uint64_t positions() const { return positions_; }
  // NaN when the bin holds no value of the series.
  double min(std::size_t bin, std::size_t series) const { return lo_[bin * series_ + series]; }
  double max(std::size_t bin, std::size_t series) const { return hi_[bin * series_ + series]; }
  // The middle of the bin's positions.
  double centre(std::size_t bin) const;

 private:
  void halve();

  std::size_t series_;
  std::size_t maxBins_;
  std::size_t bins_ = 0;
  std::uint64_t width_ = 1;
  std::uint64_t positions_ = 0;
  std::vector<double> lo_, hi_;
};

}  // namespace simhost
