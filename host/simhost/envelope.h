// The smallest and largest value of several series over positions 0, 1, 2,
// ... given in order, kept in a bounded number of bins, and the columns of a
// picture drawn from them: what a plot shows of a series longer than its
// width in pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace simhost {

class Envelope {
 public:
  // At most `maxBins` bins (even, at least 2): when they are full,
  // neighbours merge and each bin covers twice as many positions. Memory
  // stays bounded whatever the number of positions.
  Envelope(std::size_t series, std::size_t maxBins);

  // The positions a bin covers once `positions` positions are in: the
  // smallest power of two that fits them into maxBins bins. It only grows,
  // so a run of positions that starts at a multiple of binWidthAfter(p), for
  // p its first position, and is no longer, lies in one bin for good.
  static std::uint64_t binWidthAfter(std::uint64_t positions, std::size_t maxBins);

  // The next position's values, one per series; a value that is not finite
  // is left out of its series.
  void add(const double* values);
  // The next `count` positions at once, reduced to their smallest and largest
  // value per series (NaN: none). They must lie in one bin (see
  // binWidthAfter), as add() would have put them.
  void addReduced(std::uint64_t count, const double* lo, const double* hi);
  // One more value of one series at a position already added.
  void include(std::uint64_t position, std::size_t series, double value);

  std::size_t series() const { return series_; }
  std::size_t bins() const { return bins_; }
  std::uint64_t binWidth() const { return width_; }  // positions per bin
  std::uint64_t positions() const { return positions_; }
  // NaN when the bin holds no value of the series.
  double min(std::size_t bin, std::size_t series) const { return lo_[bin * series_ + series]; }
  double max(std::size_t bin, std::size_t series) const { return hi_[bin * series_ + series]; }
  // The middle of the bin's positions.
  double centre(std::size_t bin) const;

 private:
  void growTo(std::uint64_t positions);
  void halve();

  std::size_t series_;
  std::size_t maxBins_;
  std::size_t bins_ = 0;
  std::uint64_t width_ = 1;
  std::uint64_t positions_ = 0;
  std::vector<double> lo_, hi_;
};

// The envelope as at most `maxColumns` columns of a picture: neighbouring
// bins joined so that each column spans one or more whole bins, the first
// and last position of each column, and the smallest and largest value of
// each series over exactly those positions.
struct EnvelopeColumns {
  struct Column {
    std::uint64_t first, last;  // positions, both included
  };
  std::vector<Column> columns;
  std::vector<double> lo, hi;  // column c, series s at c * series + s; NaN: none
  std::size_t series = 0;
  // Whether a column spans more than one position.
  bool reduced() const;
};
EnvelopeColumns envelopeColumns(const Envelope& envelope, std::size_t maxColumns);

}  // namespace simhost
