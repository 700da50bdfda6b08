#include "host/simhost/run_plot.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>

#include "host/simhost/error_bound.h"
#include "host/simhost/gnuplot.h"
#include "host/simhost/plot.h"
#include "host/simhost/q_format.h"
#include "host/simhost/reference.h"
#include "host/simhost/signal_csv.h"

namespace simhost {
namespace {

// Series of every element drawn, in this order; after those of every
// element, the largest error bound of alpha and of beta over the elements.
enum Series { kD, kQ, kTheta, kSpeed, kAlpha, kBeta, kAlphaError, kBetaError, kPerElement };
enum Bound { kAlphaBound, kBetaBound, kBounds };

// Bins the envelope keeps at most: between two and three bins a pixel
// column once the run outnumbers them, so that joining them into columns
// moves a column's edge by less than half a pixel.
constexpr std::size_t kMaxBins = 2048;

// One colour per element drawn, told apart also where they overlap.
constexpr const char* kElementColours[kMaxPlotElements] = {
    "#1f5fa8", "#d35400", "#27ae60", "#8e44ad", "#c0392b", "#16a085", "#5d6d7e", "#b7950b"};

// The picture and where its panels' plot areas lie, as shares of it.
constexpr int kPictureWidth = 1600, kPictureHeight = 1500;
// The right panels end 40 pixels before the picture's edge, so that the
// label of their last tick stays inside it.
constexpr double kPanelLeft[2] = {0.06, 0.555};
constexpr double kPanelWidth = double(kPlotColumns) / kPictureWidth;
constexpr double kFirstRowTop = 0.895, kRowStep = 0.222, kPanelHeight = 0.17;

// The panels: the series, where it sits (column, row) and its labels.
struct Panel {
  Series series;
  int column, row;
  const char* title;
  const char* ylabel;
};
constexpr Panel kPanels[] = {
    {kD, 0, 0, "d", "real value"},
    {kQ, 0, 1, "q", "real value"},
    {kTheta, 0, 2, "theta, unwrapped", "revolutions"},
    {kSpeed, 0, 3, "speed of theta", nullptr},
    {kAlpha, 1, 0, "alpha", "real value"},
    {kBeta, 1, 1, "beta", "real value"},
    {kAlphaError, 1, 2, "alpha error", nullptr},
    {kBetaError, 1, 3, "beta error", nullptr},
};

std::string format(const char* pattern, auto... values) {
  char text[1024];
  const int n = std::snprintf(text, sizeof text, pattern, values...);
  return std::string(text, n < 0                          ? 0
                           : std::size_t(n) < sizeof text ? std::size_t(n)
                                                          : sizeof text - 1);
}

// A gnuplot double-quoted string whose lines are the lines of `s`.
std::string gnuplotLines(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '\n') {
      q += "\\n";
      continue;
    }
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

// Theta reduced to one turn, in Q(fl) words, and the change from `before`
// to `now` as the nearest turn takes it: from -1/2 up to 1/2 turn.
std::int64_t reducedAngle(std::int32_t theta, int fl) {
  const std::int64_t turn = std::int64_t{1} << fl;
  return ((std::int64_t{theta} % turn) + turn) % turn;
}
std::int64_t angleStep(std::int64_t before, std::int64_t now, int fl) {
  const std::int64_t turn = std::int64_t{1} << fl;
  std::int64_t change = now - before;
  if (change >= turn / 2) change -= turn;
  if (change < -turn / 2) change += turn;
  return change;
}

}  // namespace

RunPlot::RunPlot(const RunOptions& options)
    : path_(options.plot),
      input_(options.input == "-" ? "standard input" : options.input),
      width_(std::size_t(options.width)),
      time_(options.time),
      envelope_(1, 2) {
  // A value of an option outside its range: a usage error, before the plot's file.
  if (options.element >= options.width)
    throw UsageError("--element " + std::to_string(options.element) + ": the ports have " +
                     std::to_string(options.width) + " element" + (options.width == 1 ? "" : "s") +
                     ", 0 to " + std::to_string(options.width - 1));
  checkPlotPath(path_);
  gnuplot_ = findGnuplot(options.gnuplot);
  if (options.element >= 0) {
    elements_.push_back(std::size_t(options.element));
  } else {
    for (std::size_t k = 0; k < width_ && k < std::size_t(kMaxPlotElements); ++k)
      elements_.push_back(k);
  }
  envelope_ = Envelope(seriesCount(), kMaxBins);
  values_.resize(seriesCount());
  reduced_.assign(elements_.size(), 0);
  unwrapped_.assign(elements_.size(), 0);
}

std::size_t RunPlot::seriesCount() const {
  return kPerElement * elements_.size() + kBounds;
}

void RunPlot::values(const InverseParkStep& step, std::size_t first,
                     std::vector<std::int64_t>& reduced, std::vector<std::int64_t>& unwrapped,
                     bool previous, double* out, std::uint64_t& wrappedAlpha,
                     std::uint64_t& wrappedBeta) const {
  const int fl = step.fl;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double lsb = powerOfTwo<double>(fl);
  const double speedUnit = powerOfTwo<double>(-fl) * (time_.hasRate() ? time_.rate : 1.0);
  double* bounds = out + kPerElement * elements_.size();
  bounds[kAlphaBound] = bounds[kBetaBound] = 0;
  for (std::size_t e = 0; e < elements_.size(); ++e) {
    const std::size_t i = first + elements_[e];
    const std::int32_t d = step.d[i], q = step.q[i], theta = step.theta[i];
    double* v = out + e * kPerElement;
    // The errors in double precision, within 10^-6 LSB of the exact ones:
    // far finer than a pixel of the panel.
    const auto exact = inversePark<double>(d, q, theta, fl);
    const double alphaLsb = exact.alpha * lsb, betaLsb = exact.beta * lsb;
    // A wrapped output is 2^32 LSB off; it would flatten every other error.
    v[kAlphaError] = double(step.alpha[i]) - alphaLsb;
    v[kBetaError] = double(step.beta[i]) - betaLsb;
    if (isWrapped(step.alpha[i], alphaLsb)) {
      v[kAlphaError] = nan;
      ++wrappedAlpha;
    }
    if (isWrapped(step.beta[i], betaLsb)) {
      v[kBetaError] = nan;
      ++wrappedBeta;
    }
    const AlphaBetaBound bound = alphaBetaBound(d, q, theta, fl);
    bounds[kAlphaBound] = std::fmax(bounds[kAlphaBound], bound.alpha);
    bounds[kBetaBound] = std::fmax(bounds[kBetaBound], bound.beta);
    v[kD] = qToReal(d, fl);
    v[kQ] = qToReal(q, fl);
    // theta unwrapped: each step's change taken as the nearest turn does, so
    // that a ramp stays a ramp and its slope is the speed.
    const std::int64_t now = reducedAngle(theta, fl);
    if (previous) {
      const std::int64_t change = angleStep(reduced[e], now, fl);
      unwrapped[e] += change;
      v[kSpeed] = double(change) * speedUnit;
    } else {
      unwrapped[e] = now;
      v[kSpeed] = nan;
    }
    reduced[e] = now;
    v[kTheta] = double(unwrapped[e]) * powerOfTwo<double>(-fl);
    v[kAlpha] = qToReal(step.alpha[i], fl);
    v[kBeta] = qToReal(step.beta[i], fl);
  }
}

void RunPlot::observe(const StepSignals& signals) {
  const InverseParkStep step = byRole(signals);
  fl_ = step.fl;
  for (std::size_t first = 0; first + width_ <= step.d.size(); first += width_) {
    const std::uint64_t s = steps_++;
    if (!time_.contains(s)) {
      for (std::size_t e = 0; e < elements_.size(); ++e)
        reduced_[e] = reducedAngle(step.theta[first + elements_[e]], step.fl);
      continue;
    }
    // The window's first step starts theta's unwrapping; its speed comes from
    // the step before it, where there is one.
    if (envelope_.positions() == 0) {
      values(step, first, reduced_, unwrapped_, s > 0, values_.data(), wrappedAlpha_, wrappedBeta_);
      for (std::size_t e = 0; e < elements_.size(); ++e) {
        unwrapped_[e] = reduced_[e];
        values_[e * kPerElement + kTheta] = double(reduced_[e]) * powerOfTwo<double>(-fl_);
      }
    } else {
      values(step, first, reduced_, unwrapped_, true, values_.data(), wrappedAlpha_, wrappedBeta_);
    }
    envelope_.add(values_.data());
  }
}

std::unique_ptr<RunPlotPart> RunPlot::part(std::uint64_t firstStep) const {
  auto p = std::make_unique<Part>();
  p->plot_ = this;
  p->step_ = firstStep;
  p->reduced_.assign(elements_.size(), 0);
  p->unwrapped_.assign(elements_.size(), 0);
  p->values_.resize(seriesCount());
  return p;
}

void RunPlot::Part::observe(const StepSignals& signals) {
  const InverseParkStep step = byRole(signals);
  const RunPlot& plot = *plot_;
  const std::size_t n = plot.elements_.size(), series = plot.seriesCount();
  fl_ = step.fl;
  for (std::size_t first = 0; first + plot.width_ <= step.d.size(); first += plot.width_) {
    const std::uint64_t s = step_++;
    if (!plot.time_.contains(s)) {
      for (std::size_t e = 0; e < n; ++e)
        reduced_[e] = reducedAngle(step.theta[first + plot.elements_[e]], step.fl);
      seen_ = true;
      continue;
    }
    const std::uint64_t position = s - plot.time_.first;
    plot.values(step, first, reduced_, unwrapped_, seen_, values_.data(), wrappedAlpha_,
                wrappedBeta_);
    if (!inWindow_) {
      // theta unwrapped from here in the part; the merge moves it by whole
      // turns to continue the run's.
      inWindow_ = true;
      firstPosition_ = position;
      firstSpeedKnown_ = seen_;
      for (std::size_t e = 0; e < n; ++e) unwrapped_[e] = reduced_[e];
      for (std::size_t e = 0; e < n; ++e)
        values_[e * kPerElement + kTheta] = double(reduced_[e]) * powerOfTwo<double>(-fl_);
      firstReduced_ = reduced_;
      firstUnwrapped_ = unwrapped_;
    }
    seen_ = true;
    lastUnwrapped_ = unwrapped_;
    // Bins as fine as the run's envelope has them at this position, so that
    // each lies in one of its bins for good.
    if (bins_.empty() || position >= binEnd_) {
      const std::uint64_t w = Envelope::binWidthAfter(position + 1, kMaxBins);
      binEnd_ = (position / w + 1) * w;
      Bin& bin = bins_.emplace_back();
      bin.lo.assign(series, std::numeric_limits<double>::quiet_NaN());
      bin.hi.assign(series, std::numeric_limits<double>::quiet_NaN());
    }
    Bin& bin = bins_.back();
    ++bin.count;
    for (std::size_t k = 0; k < series; ++k) {
      if (!std::isfinite(values_[k])) continue;
      bin.lo[k] = std::fmin(bin.lo[k], values_[k]);
      bin.hi[k] = std::fmax(bin.hi[k], values_[k]);
    }
  }
}

void RunPlot::merge(const RunPlotPart& later) {
  const Part& part = static_cast<const Part&>(later);
  const std::size_t n = elements_.size();
  const std::uint64_t before = steps_;
  if (part.fl_ != 0) fl_ = part.fl_;
  wrappedAlpha_ += part.wrappedAlpha_;
  wrappedBeta_ += part.wrappedBeta_;
  if (part.inWindow_) {
    const bool continues = envelope_.positions() > 0;
    std::vector<double> shift(n);
    for (std::size_t e = 0; e < n; ++e) {
      const std::int64_t start =
          continues ? unwrapped_[e] + angleStep(reduced_[e], part.firstReduced_[e], fl_)
                    : part.firstReduced_[e];
      const std::int64_t turns = start - part.firstUnwrapped_[e];
      shift[e] = double(turns) * powerOfTwo<double>(-fl_);
      unwrapped_[e] = part.lastUnwrapped_[e] + turns;
    }
    std::vector<double> lo, hi;
    for (const Part::Bin& bin : part.bins_) {
      lo = bin.lo;
      hi = bin.hi;
      for (std::size_t e = 0; e < n; ++e) {
        lo[e * kPerElement + kTheta] += shift[e];
        hi[e * kPerElement + kTheta] += shift[e];
      }
      envelope_.addReduced(bin.count, lo.data(), hi.data());
    }
    // The speed at the part's first step, from the step before it.
    if (!part.firstSpeedKnown_ && before > 0) {
      const double unit = powerOfTwo<double>(-fl_) * (time_.hasRate() ? time_.rate : 1.0);
      for (std::size_t e = 0; e < n; ++e)
        envelope_.include(part.firstPosition_, e * kPerElement + kSpeed,
                          double(angleStep(reduced_[e], part.firstReduced_[e], fl_)) * unit);
    }
  }
  if (part.seen_) reduced_ = part.reduced_;
  steps_ = part.step_;
}

// What the script is drawn from: the envelope's columns and the x axis.
struct RunPlot::Drawing {
  EnvelopeColumns columns;
  bool reduced;               // a column spans more than one step
  std::uint64_t first, last;  // the steps drawn
  bool millions;              // the axis in millions of steps
  double unit;                // one step on the x axis
  const char* style;          // of a trace drawn step by step
};

namespace {

// The element's line: wider for the elements drawn first, so that where
// elements coincide each one still shows as a rim around the next.
double lineWidth(std::size_t n, std::size_t e) {
  return n == 1 ? 1.5 : 1.2 + 2.4 * double(n - 1 - e) / double(n - 1);
}

}  // namespace

// Per column: its x (the middle of its steps), its first and last step,
// then the smallest and largest value of every series.
std::string RunPlot::dataBlock(const Drawing& d) const {
  const std::size_t series = seriesCount();
  std::string s = "$columns << EOD\n";
  for (std::size_t c = 0; c < d.columns.columns.size(); ++c) {
    const EnvelopeColumns::Column& col = d.columns.columns[c];
    std::string line;
    appendDataLine(line, {0.5 * double(2 * d.first + col.first + col.last) * d.unit,
                          double(d.first + col.first), double(d.first + col.last)});
    line.pop_back();
    for (std::size_t k = 0; k < series; ++k) {
      line += ' ';
      appendDataLine(line, {d.columns.lo[c * series + k], d.columns.hi[c * series + k]});
      line.pop_back();
    }
    s += line + '\n';
  }
  return s + "EOD\n";
}

// The title and the x axis every panel shares.
std::string RunPlot::frame(const Drawing& d) const {
  const std::size_t n = elements_.size();
  const std::uint64_t drawn = d.last - d.first + 1;
  const std::string which =
      n == 1        ? format("element %zu of %zu", elements_[0], width_)
      : n == width_ ? format("all %zu elements", width_)
                    : format("elements 0 to %zu of %zu (--element K draws one)", n - 1, width_);
  std::string title = "simhost run: " + input_ + ", " + std::to_string(steps_) + " time step" +
                      (steps_ == 1 ? "" : "s") + " of width " + std::to_string(width_) + " in Q" +
                      std::to_string(fl_);
  if (time_.hasRate())
    title += " at " + secondsText(time_.rate) + " steps per second (" +
             secondsText(time_.seconds(steps_)) + " s)";
  title += "\n";
  if (time_.windowed())
    title += "steps " + std::to_string(d.first) + " to " + std::to_string(d.last) +
             (time_.hasRate() ? " (" + secondsText(time_.seconds(d.first)) + " s to " +
                                    secondsText(time_.seconds(d.last)) + " s)"
                              : std::string()) +
             ", ";
  title += which;
  if (d.reduced) {
    const double perColumn = double(drawn) / double(d.columns.columns.size());
    title += format(perColumn >= 100 ? "; each pixel column spans the smallest to the largest "
                                       "value of about %.0f steps"
                                     : "; each pixel column spans the smallest to the largest "
                                       "value of about %.3g steps",
                    perColumn);
  }
  std::string s =
      "set grid\nset multiplot title " + gnuplotLines(title) + " font 'Sans,13' noenhanced\n";
  // Columns span the time from the window's first step to the end of its
  // last; steps drawn one by one, from the first to the last.
  const double x0 = double(d.first) * d.unit, x1 = double(d.last) * d.unit;
  s += drawn == 1  ? format("set xrange [%.17g:%.17g]\n", x0 - 0.5 * d.unit, x0 + 0.5 * d.unit)
       : d.reduced ? format("set xrange [%.17g:%.17g]\n", x0, x1 + d.unit)
                   : format("set xrange [%.17g:%.17g]\n", x0, x1);
  if (!time_.hasRate() && !d.millions && drawn <= 20) s += "set xtics 1\n";
  if (!time_.hasRate() && !d.millions) {
    s += "set format x '%.0f'\n";
  } else {
    // As many digits as tell the ticks apart: a window of a millisecond at
    // 2500 s needs 8 of them.
    const double span = d.reduced || drawn == 1 ? double(drawn) * d.unit : x1 - x0;
    const int digits = 3 + int(std::ceil(std::log10(std::fmax(1.0, std::fabs(x1) / span))));
    s += format("set format x '%%.%dg'\n", digits < 15 ? digits : 15);
  }
  return s + "unset key\n";
}

// One panel: its place, title and range, and a trace (or a filled envelope)
// per element, with the bound in the error panels.
std::string RunPlot::panelScript(std::size_t index, const Drawing& d) const {
  const Panel& panel = kPanels[index];
  const std::size_t n = elements_.size(), series = seriesCount();
  const double left = kPanelLeft[panel.column];
  const double top = kFirstRowTop - kRowStep * panel.row;
  std::string s =
      format("set lmargin at screen %g\nset rmargin at screen %g\n", left, left + kPanelWidth);
  s += format("set tmargin at screen %g\nset bmargin at screen %g\n", top, top - kPanelHeight);
  s += panel.row == 3 ? (time_.hasRate() ? "set xlabel 'time (s)'\n"
                         : d.millions    ? "set xlabel 'time step (millions)'\n"
                                         : "set xlabel 'time step'\n")
                      : "unset xlabel\n";
  double lo = INFINITY, hi = -INFINITY;
  for (std::size_t c = 0; c < d.columns.columns.size(); ++c) {
    for (std::size_t e = 0; e < n; ++e) {
      lo = std::fmin(lo, d.columns.lo[c * series + e * kPerElement + panel.series]);
      hi = std::fmax(hi, d.columns.hi[c * series + e * kPerElement + panel.series]);
    }
  }
  const bool error = panel.series == kAlphaError || panel.series == kBetaError;
  std::string bounds;
  if (error) {
    std::string t =
        std::string(panel.title) + " against exact math on the same words, and the block's bound";
    const std::uint64_t wrapped = panel.series == kAlphaError ? wrappedAlpha_ : wrappedBeta_;
    if (wrapped > 0)
      t += format(" (%llu wrapped output%s left out)", static_cast<unsigned long long>(wrapped),
                  wrapped == 1 ? "" : "s");
    s += "set title " + gnuplotQuoted(t) + " noenhanced\n";
    s += format("set ylabel 'LSB (2^{-%d})'\n", fl_);
    // At least -1 to 1 LSB: tiny differences would otherwise fill the panel.
    s += "set yrange [*<-1:1<*]\nset offsets 0, 0, graph 0.05, graph 0.05\nset ytics autofreq\n";
    // The largest bound of the elements, above and below.
    const int column = 4 + 2 * int(n * kPerElement) + 1 + (panel.series == kBetaError ? 2 : 0);
    bounds = format(
        ", $columns using 1:%d with lines lw 1 lc rgb '#555555', $columns using 1:(-$%d) with "
        "lines lw 1 lc rgb '#555555'",
        column, column);
  } else {
    s += "set title " + gnuplotQuoted(panel.title) + " noenhanced\n";
    s += "set ylabel " +
         gnuplotQuoted(panel.ylabel != nullptr ? panel.ylabel
                       : time_.hasRate()       ? "revolutions per second"
                                               : "revolutions per step") +
         "\n";
    // A constant series gets a range around its value (gnuplot would warn
    // about an empty one), and so does one that varies by a thousandth of
    // its size or less, such as a constant speed from rounded angle words:
    // its last bits would fill the panel.
    const double mid = 0.5 * (lo + hi), size = std::fmax(std::fabs(lo), std::fabs(hi));
    const double pad = mid != 0 ? std::fabs(mid) * 0.01 : 1.0;
    s += !std::isfinite(lo)       ? std::string("set yrange [-1:1]\n")
         : hi - lo <= 1e-3 * size ? format("set yrange [%.17g:%.17g]\n", mid - pad, mid + pad)
                                  : std::string("set yrange [*:*]\n");
    s += "set offsets 0, 0, graph 0.05, graph 0.05\nset ytics autofreq\n";
  }
  if (!std::isfinite(lo)) {
    // No value to draw (every output wrapped, or a speed of one step):
    // gnuplot refuses a plot without a point.
    s += format("set label 1 '%s' at graph 0.5, graph 0.5 center\n",
                error ? "every output wrapped: no error to draw" : "one step: a speed needs two");
    return s + "plot [][-1:1] 2 notitle\nunset label 1\n";
  }
  std::string plot = "plot ";
  for (std::size_t e = 0; e < n; ++e) {
    const int low = 4 + 2 * int(e * kPerElement + std::size_t(panel.series)), high = low + 1;
    const char* colour = kElementColours[e];
    if (e > 0) plot += ", ";
    if (d.reduced) {
      // Each column from its smallest to its largest value, filled, with
      // its edges drawn so that a narrow band still shows.
      plot += format(
          "$columns using 1:%d:%d with filledcurves fs transparent solid %s noborder lc rgb "
          "'%s', $columns using 1:%d with lines lw 1 lc rgb '%s', $columns using 1:%d with "
          "lines lw 1 lc rgb '%s'",
          low, high, n == 1 ? "0.45" : "0.25", colour, low, colour, high, colour);
    } else {
      plot += format("$columns using 1:%d with %s lw %.2f lc rgb '%s'", low, d.style,
                     lineWidth(n, e), colour);
    }
  }
  return s + plot + bounds + "\n";
}

// The legend, below the title: one entry per element drawn and the bound
// (of several elements, the largest).
std::string RunPlot::legend(const Drawing& d) const {
  const std::size_t n = elements_.size();
  std::string s = "set lmargin at screen 0.02\nset rmargin at screen 0.98\n";
  s += "set tmargin at screen 0.94\nset bmargin at screen 0.92\n";
  s += "unset title\nunset xlabel\nunset ylabel\nunset tics\nunset border\nunset grid\n";
  s += "set xrange [0:1]\nset yrange [0:1]\n";
  s += "set key center center horizontal maxrows 1 width 1 font 'Sans,12'\n";
  std::string entries = "plot ";
  for (std::size_t e = 0; e < n; ++e) {
    if (e > 0) entries += ", ";
    entries += format("NaN with lines lw %.2f lc rgb '%s' title 'element %zu'",
                      d.reduced ? 3.0 : lineWidth(n, e), kElementColours[e], elements_[e]);
  }
  entries += ", NaN with lines lw 1 lc rgb '#555555' title 'error bound'";
  return s + entries + "\n";
}

void RunPlot::draw() const {
  if (steps_ == 0) throw InputError(path_ + ": the input has no rows, so there is no plot to draw");
  if (envelope_.positions() == 0)
    throw InputError(path_ + ": --steps " + time_.windowText() + ": the input has only " +
                     std::to_string(steps_) + " time step" + (steps_ == 1 ? "" : "s") +
                     ", so the window holds none to draw");
  Drawing d{envelopeColumns(envelope_, kPlotColumns),
            false,
            time_.first,
            time_.first + envelope_.positions() - 1,
            false,
            1.0,
            "lines"};
  d.reduced = d.columns.reduced();
  // The x axis: seconds with a rate, else steps, in millions from a million
  // of them drawn.
  d.millions = !time_.hasRate() && envelope_.positions() >= 1000000;
  d.unit = time_.hasRate() ? 1.0 / time_.rate : d.millions ? 1e-6 : 1.0;
  if (!d.reduced && envelope_.positions() <= 200) d.style = "linespoints pt 7 ps 0.5";
  std::string s = dataBlock(d) + frame(d);
  for (std::size_t p = 0; p < std::size(kPanels); ++p) s += panelScript(p, d);
  s += legend(d);
  drawPlot(path_, gnuplot_, kPictureWidth, kPictureHeight, s);
}

}  // namespace simhost
