/*
 * Keeps a running minimum and maximum for each series in bins that double in width when they run
 * out, then joins those bins into picture columns. Each way of adding positions first calls
 * growTo, which may call halve, and only then works out its bin, because the bin width can change
 * in between. The values lie in flat arrays at bin * series count + series. NaN marks a bin
 * without a value and needs no special case, since fmin and fmax pass over it.
 */
#include "host/simhost/envelope.h"

#include <cmath>
#include <limits>

namespace simhost {

// An odd maxBins is rounded down, so 7 becomes 6, and 0 or 1 becomes 2; halve needs whole pairs.
// The arrays are sized from maxBins_, which must therefore stay declared before them.
Envelope::Envelope(std::size_t series, std::size_t maxBins)
    : series_(series),
      maxBins_(maxBins < 2 ? 2 : maxBins & ~std::size_t{1}),
      lo_(maxBins_ * series, std::numeric_limits<double>::quiet_NaN()),
      hi_(maxBins_ * series, std::numeric_limits<double>::quiet_NaN()) {}

// Uses the constructor's rounding and growTo's rounded-up division, and must stay in step with
// both. For 9 positions and 4 bins, widths 1, 2 and 4 need 9, 5 and 3 bins, so the result is 4.
std::uint64_t Envelope::binWidthAfter(std::uint64_t positions, std::size_t maxBins) {
  const std::uint64_t bins = maxBins < 2 ? 2 : maxBins & ~std::size_t{1};
  std::uint64_t width = 1;
  while ((positions + width - 1) / width > bins) width *= 2;
  return width;
}

// Merges in place: bin b is built from bins 2b and 2b + 1, which no earlier pass has overwritten
// because the loop goes upwards.
void Envelope::halve() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t b = 0; b < maxBins_ / 2; ++b) {
    for (std::size_t s = 0; s < series_; ++s) {
      // fmin and fmax return the other value when one is NaN.
      lo_[b * series_ + s] = std::fmin(lo_[2 * b * series_ + s], lo_[(2 * b + 1) * series_ + s]);
      hi_[b * series_ + s] = std::fmax(hi_[2 * b * series_ + s], hi_[(2 * b + 1) * series_ + s]);
    }
  }
  // The freed upper half goes back to NaN, or old extremes would leak into positions added later.
  for (std::size_t i = maxBins_ / 2 * series_; i < lo_.size(); ++i) lo_[i] = hi_[i] = nan;
  // Rounds up so that an unpaired last bin still counts: 5 bins become 3.
  bins_ = (bins_ + 1) / 2;
  width_ *= 2;
}

void Envelope::growTo(std::uint64_t positions) {
  while ((positions + width_ - 1) / width_ > maxBins_) halve();
  const std::size_t bins = static_cast<std::size_t>((positions + width_ - 1) / width_);
  if (bins > bins_) bins_ = bins;
}

void Envelope::add(const double* values) {
  growTo(positions_ + 1);
  const std::size_t bin = static_cast<std::size_t>(positions_ / width_);
  for (std::size_t s = 0; s < series_; ++s) {
    // A skipped value still uses up its position, which keeps the series aligned.
    if (!std::isfinite(values[s])) continue;
    double& lo = lo_[bin * series_ + s];
    double& hi = hi_[bin * series_ + s];
    lo = std::fmin(lo, values[s]);
    hi = std::fmax(hi, values[s]);
  }
  ++positions_;
}

void Envelope::addReduced(std::uint64_t count, const double* lo, const double* hi) {
  // With full bins, a count of zero would not trigger a merge, and the bin computed below would
  // lie one past the end.
  if (count == 0) return;
  growTo(positions_ + count);
  const std::size_t bin = static_cast<std::size_t>(positions_ / width_);
  for (std::size_t s = 0; s < series_; ++s) {
    lo_[bin * series_ + s] = std::fmin(lo_[bin * series_ + s], lo[s]);
    hi_[bin * series_ + s] = std::fmax(hi_[bin * series_ + s], hi[s]);
  }
  positions_ += count;
}

// Only widens a bin that already covers the position; positions_ stays as it is, and a position
// not yet added is ignored.
void Envelope::include(std::uint64_t position, std::size_t series, double value) {
  if (position >= positions_ || !std::isfinite(value)) return;
  const std::size_t at = static_cast<std::size_t>(position / width_) * series_ + series;
  lo_[at] = std::fmin(lo_[at], value);
  hi_[at] = std::fmax(hi_[at], value);
}

double Envelope::centre(std::size_t bin) const {
  const double first = double(bin) * double(width_);
  // The last bin may be partly filled: with width 4 and 10 positions, bin 2 covers 8 to 9 and its
  // centre is 8.5.
  const double last = std::fmin(first + double(width_), double(positions_)) - 1.0;
  return 0.5 * (first + last);
}

bool EnvelopeColumns::reduced() const {
  for (const Column& c : columns)
    if (c.last > c.first) return true;
  return false;
}

EnvelopeColumns envelopeColumns(const Envelope& envelope, std::size_t maxColumns) {
  EnvelopeColumns out;
  const std::size_t bins = envelope.bins(), series = envelope.series();
  // There are never more columns than bins, so no column is empty; a maxColumns of 0 gives none
  // and skips the division by count.
  const std::size_t count = maxColumns == 0 ? 0 : bins < maxColumns ? bins : maxColumns;
  out.series = series;
  out.columns.reserve(count);
  out.lo.assign(count * series, std::numeric_limits<double>::quiet_NaN());
  out.hi.assign(count * series, std::numeric_limits<double>::quiet_NaN());
  const std::uint64_t width = envelope.binWidth();
  // Ten bins in four columns split at 0, 2, 5, 7 and 10, so the columns take 2, 3, 2 and 3 bins.
  for (std::size_t c = 0; c < count; ++c) {
    // Column c joins bins [c B / C, (c + 1) B / C): one or more, none twice.
    const std::size_t first = c * bins / count, end = (c + 1) * bins / count;
    // The last bin's nominal end can lie past the data, so it is cut to the last position added.
    const std::uint64_t lastPosition = std::uint64_t(end) * width - 1;
    out.columns.push_back({std::uint64_t(first) * width, lastPosition < envelope.positions()
                                                             ? lastPosition
                                                             : envelope.positions() - 1});
    for (std::size_t b = first; b < end; ++b) {
      for (std::size_t s = 0; s < series; ++s) {
        out.lo[c * series + s] = std::fmin(out.lo[c * series + s], envelope.min(b, s));
        out.hi[c * series + s] = std::fmax(out.hi[c * series + s], envelope.max(b, s));
      }
    }
  }
  return out;
}

}  // namespace simhost
