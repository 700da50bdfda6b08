#include "host/simhost/run_plot.h"

#include "host/simhost/inverse_park_step.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <utility>

#include "host/simhost/error_bound.h"
#include "host/simhost/gnuplot.h"
#include "host/simhost/q_format.h"
#include "host/simhost/reference.h"
#include "host/simhost/signal_csv.h"

namespace simhost {
namespace {

// Series of every element, in this order.
enum Series { kD, kQ, kTheta, kAlpha, kBeta, kAlphaError, kBetaError, kSeriesCount };

// Bins of steps that the plot keeps at most (between half and all of them in use).
constexpr std::size_t kMaxBins = 1024;

// One colour per element drawn, told apart also where they overlap.
constexpr const char* kElementColours[kMaxPlotElements] = {
    "#1f5fa8", "#d35400", "#27ae60", "#8e44ad", "#c0392b", "#16a085", "#5d6d7e", "#b7950b"};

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
    {kTheta, 0, 2, "theta", "revolutions"},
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

}  // namespace

RunPlot::RunPlot(const RunOptions& options)
    : path_(options.plot),
      input_(options.input == "-" ? "standard input" : options.input),
      width_(std::size_t(options.width)),
      steps_(1, 2) {
  checkPlotPath(path_);
  if (options.element >= options.width)
    throw InputError("--element " + std::to_string(options.element) + ": the ports have " +
                     std::to_string(options.width) + " element" + (options.width == 1 ? "" : "s") +
                     ", 0 to " + std::to_string(options.width - 1));
  gnuplot_ = findGnuplot(options.gnuplot);
  if (options.element >= 0) {
    elements_.push_back(std::size_t(options.element));
  } else {
    for (std::size_t k = 0; k < width_ && k < std::size_t(kMaxPlotElements); ++k)
      elements_.push_back(k);
  }
  steps_ = Envelope(kSeriesCount * elements_.size(), kMaxBins);
  values_.resize(kSeriesCount * elements_.size());
}

void RunPlot::observe(const StepSignals& signals) {
  const InverseParkStep step = byRole(signals);
  fl_ = step.fl;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t first = 0; first + width_ <= step.d.size(); first += width_) {
    for (std::size_t e = 0; e < elements_.size(); ++e) {
      const std::size_t i = first + elements_[e];
      const auto exact = inversePark<long double>(step.d[i], step.q[i], step.theta[i], step.fl);
      double ea = double(errorLsb(step.alpha[i], exact.alpha, step.fl));
      double eb = double(errorLsb(step.beta[i], exact.beta, step.fl));
      // A wrapped output is 2^32 LSB off; it would flatten every other error.
      if (isWrapped(step.alpha[i], std::ldexp(exact.alpha, step.fl))) {
        ea = nan;
        ++wrappedAlpha_;
      }
      if (isWrapped(step.beta[i], std::ldexp(exact.beta, step.fl))) {
        eb = nan;
        ++wrappedBeta_;
      }
      double* v = &values_[e * kSeriesCount];
      v[kD] = qToReal(step.d[i], step.fl);
      v[kQ] = qToReal(step.q[i], step.fl);
      // theta as the angle it stands for, in revolutions within one turn.
      v[kTheta] = angleRadians<double>(step.theta[i], step.fl) / (2.0 * std::numbers::pi);
      v[kAlpha] = qToReal(step.alpha[i], step.fl);
      v[kBeta] = qToReal(step.beta[i], step.fl);
      v[kAlphaError] = ea;
      v[kBetaError] = eb;
    }
    steps_.add(values_.data());
  }
}

namespace {

// The element's line: wider for the elements drawn first, so that where
// elements coincide each one still shows as a rim around the next.
double lineWidth(std::size_t n, std::size_t e) {
  return n == 1 ? 1.5 : 1.2 + 2.4 * double(n - 1 - e) / double(n - 1);
}

constexpr double kTop = 0.955, kRow = 0.235;

}  // namespace

// Time steps count from 0, as the demo counts them; the data block holds,
// per bin, its middle step and then the smallest and largest value of every
// series of every element drawn.
std::string RunPlot::dataBlock() const {
  std::string s = "$steps << EOD\n";
  for (std::size_t b = 0; b < steps_.bins(); ++b) {
    std::string line;
    appendDataLine(line, {steps_.centre(b)});
    line.pop_back();
    for (std::size_t k = 0; k < elements_.size() * kSeriesCount; ++k) {
      line += ' ';
      appendDataLine(line, {steps_.min(b, k), steps_.max(b, k)});
      line.pop_back();
    }
    s += line + '\n';
  }
  return s + "EOD\n";
}

// The title and the axes every panel shares.
std::string RunPlot::frame() const {
  const unsigned long long steps = steps_.positions();
  const std::size_t n = elements_.size();
  const std::string which =
      n == 1        ? format("element %zu of %zu", elements_[0], width_)
      : n == width_ ? format("all %zu elements", width_)
                    : format("elements 0 to %zu of %zu (--element K draws one)", n - 1, width_);
  std::string title = "simhost run: " + input_ + ", " + std::to_string(steps) + " time step" +
                      (steps == 1 ? "" : "s") + " of width " + std::to_string(width_) + " in Q" +
                      std::to_string(fl_) + ", " + which;
  if (steps_.binWidth() > 1)
    title += format("; each band spans the smallest to the largest value of %llu steps",
                    static_cast<unsigned long long>(steps_.binWidth()));
  std::string s =
      "set grid\nset multiplot title " + gnuplotQuoted(title) + " font 'Sans,13' noenhanced\n";
  s +=
      format("set xrange [%g:%g]\n", steps <= 1 ? -0.5 : 0.0, steps <= 1 ? 0.5 : double(steps - 1));
  if (steps <= 20) s += "set xtics 1\n";
  s += "set xlabel 'time step'\nset format x '%.0f'\nunset key\n";
  s += "set lmargin 12\nset rmargin 3\n";
  return s;
}

// One panel: its place, title and range, and a trace (or band) per element.
std::string RunPlot::panelScript(std::size_t index, const char* style) const {
  const Panel& panel = kPanels[index];
  const std::size_t n = elements_.size();
  const bool binned = steps_.binWidth() > 1;
  std::string s = format("set origin %g,%g\nset size 0.5,%g\n", 0.5 * panel.column,
                         kTop - kRow * (panel.row + 1), kRow);
  double lo = INFINITY, hi = -INFINITY;
  for (std::size_t b = 0; b < steps_.bins(); ++b) {
    for (std::size_t e = 0; e < n; ++e) {
      lo = std::fmin(lo, steps_.min(b, e * kSeriesCount + std::size_t(panel.series)));
      hi = std::fmax(hi, steps_.max(b, e * kSeriesCount + std::size_t(panel.series)));
    }
  }
  const bool error = panel.series == kAlphaError || panel.series == kBetaError;
  if (error) {
    std::string t = std::string(panel.title) + " against long-double math on the same words";
    const std::uint64_t wrapped = panel.series == kAlphaError ? wrappedAlpha_ : wrappedBeta_;
    if (wrapped > 0)
      t += format(" (%llu wrapped output%s left out)", static_cast<unsigned long long>(wrapped),
                  wrapped == 1 ? "" : "s");
    s += "set title " + gnuplotQuoted(t) + "\n";
    s += format("set ylabel 'LSB (2^{-%d})'\n", fl_);
    // At least -1 to 1 LSB: tiny differences would otherwise fill the panel.
    s += "set yrange [*<-1:1<*]\nset offsets 0, 0, 0, 0\nset ytics autofreq\n";
  } else {
    s += "set title " + gnuplotQuoted(panel.title) + "\n";
    s += "set ylabel " + gnuplotQuoted(panel.ylabel) + "\n";
    if (panel.series == kTheta) {
      s += "set yrange [0:1]\nset offsets 0, 0, 0, 0\nset ytics 0.25\n";
    } else {
      // A constant series gets a range around its value; gnuplot would
      // warn about an empty one.
      const double pad = lo != 0 ? std::fabs(lo) * 0.01 : 1.0;
      s += lo == hi ? format("set yrange [%.17g:%.17g]\n", lo - pad, hi + pad)
                    : std::string("set yrange [*:*]\n");
      s += "set offsets 0, 0, graph 0.05, graph 0.05\nset ytics autofreq\n";
    }
  }
  if (!std::isfinite(lo)) {
    // Every output of the panel wrapped: no error to draw, and gnuplot
    // refuses a plot without a point.
    s += "set label 1 'every output wrapped: no error to draw' at graph 0.5, graph 0.5 center\n";
    return s + "plot [][-1:1] 2 notitle\nunset label 1\n";
  }
  std::string plot = "plot ";
  for (std::size_t e = 0; e < n; ++e) {
    const int low = 2 + 2 * int(e * kSeriesCount + std::size_t(panel.series)), high = low + 1;
    const char* colour = kElementColours[e];
    if (e > 0) plot += ", ";
    // A single element's band is filled; several elements' bands would
    // cover each other, so they show as their edges alone.
    if (binned && n == 1)
      plot += format(
          "$steps using 1:%d:%d with filledcurves fs transparent solid 0.2 noborder lc rgb "
          "'%s', ",
          low, high, colour);
    plot += format("$steps using 1:%d with %s lw %.2f lc rgb '%s'", low, style, lineWidth(n, e),
                   colour);
    if (binned)
      plot += format(", $steps using 1:%d with %s lw %.2f lc rgb '%s'", high, style,
                     lineWidth(n, e), colour);
  }
  return s + plot + "\n";
}

// The legend, in the free cell: one entry per element drawn.
std::string RunPlot::legend(const char* style) const {
  const std::size_t n = elements_.size();
  std::string s = format("set origin 0,%g\nset size 0.5,%g\n", kTop - kRow * 4, kRow);
  s += "unset title\nunset xlabel\nunset ylabel\nunset tics\nunset border\nunset grid\n";
  s += "set xrange [0:1]\nset yrange [0:1]\n";
  s += "set key center center vertical box opaque width 2 spacing 1.3 font 'Sans,12'\n";
  std::string entries = "plot ";
  for (std::size_t e = 0; e < n; ++e) {
    if (e > 0) entries += ", ";
    entries += format("NaN with %s lw %.2f lc rgb '%s' title 'element %zu'", style, lineWidth(n, e),
                      kElementColours[e], elements_[e]);
  }
  return s + entries + "\n";
}

void RunPlot::draw() const {
  if (steps_.positions() == 0)
    throw InputError(path_ + ": the input has no rows, so there is no plot to draw");
  const char* style = steps_.positions() <= 200 ? "linespoints pt 7 ps 0.5" : "lines";
  std::string s = dataBlock() + frame();
  for (std::size_t p = 0; p < std::size(kPanels); ++p) s += panelScript(p, style);
  s += legend(style);
  drawPlot(path_, gnuplot_, 1600, 1500, s);
}

}  // namespace simhost
