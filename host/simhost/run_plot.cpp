#include "host/simhost/run_plot.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <utility>

#include "host/simhost/error_bound.h"
#include "host/simhost/q_format.h"
#include "host/simhost/reference.h"

namespace simhost {
namespace {

// Series of the envelope, in this order.
enum Series { kD, kQ, kTheta, kAlpha, kBeta, kAlphaError, kBetaError, kSeriesCount };

// Bins of rows that the plot keeps at most (between half and all of them in use).
constexpr std::size_t kMaxBins = 1024;

// One series as a band from its smallest to its largest value per bin, with
// lines along both edges (they coincide where a bin holds one row).
std::string band(int series, const char* colour, const char* title, const char* style,
                 const char* axes = "x1y1") {
  const int lo = 2 + 2 * series, hi = lo + 1;
  char text[512];
  std::snprintf(text, sizeof text,
                "$rows using 1:%d:%d axes %s with filledcurves fs transparent solid 0.25 noborder "
                "lc rgb '%s' notitle, "
                "'' using 1:%d axes %s with %s lw 1.5 lc rgb '%s' title '%s', "
                "'' using 1:%d axes %s with %s lw 1.5 lc rgb '%s' notitle",
                lo, hi, axes, colour, lo, axes, style, colour, title, hi, axes, style, colour);
  return text;
}

}  // namespace

RunPlot::RunPlot(std::string path, int width)
    : path_(std::move(path)), width_(width), rows_(kSeriesCount, kMaxBins) {
  checkPlotPath(path_);
}

void RunPlot::observe(const StepSignals& step) {
  fl_ = step.fl;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t i = 0; i < step.d.size(); ++i) {
    const auto exact = inversePark<double>(step.d[i], step.q[i], step.theta[i], step.fl);
    double ea = errorLsb(step.alpha[i], exact.alpha, step.fl);
    double eb = errorLsb(step.beta[i], exact.beta, step.fl);
    // A wrapped output is 2^32 LSB off; it would flatten every other error.
    if (isWrapped(step.alpha[i], std::ldexp(exact.alpha, step.fl))) {
      ea = nan;
      ++wrapped_;
    }
    if (isWrapped(step.beta[i], std::ldexp(exact.beta, step.fl))) {
      eb = nan;
      ++wrapped_;
    }
    // theta as the angle it stands for, in revolutions within one turn.
    const double theta = angleRadians<double>(step.theta[i], step.fl) / (2.0 * std::numbers::pi);
    const double values[kSeriesCount] = {qToReal(step.d[i], step.fl),
                                         qToReal(step.q[i], step.fl),
                                         theta,
                                         qToReal(step.alpha[i], step.fl),
                                         qToReal(step.beta[i], step.fl),
                                         ea,
                                         eb};
    rows_.add(values);
  }
}

void RunPlot::draw() const {
  std::string s = "$rows << EOD\n";
  for (std::size_t b = 0; b < rows_.bins(); ++b) {
    // Rows count from 1, as in the messages.
    s += std::to_string(rows_.centre(b) + 1.0);
    std::string line;
    for (int k = 0; k < kSeriesCount; ++k)
      appendDataLine(line, {rows_.min(b, std::size_t(k)), rows_.max(b, std::size_t(k))});
    for (char& c : line)
      if (c == '\n') c = ' ';
    s += ' ' + line + '\n';
  }
  s += "EOD\n";
  const char* style = rows_.positions() <= 200 ? "linespoints pt 7 ps 0.6" : "lines";
  char text[512];
  const unsigned long long rows = rows_.positions();
  if (rows_.binWidth() > 1) {
    std::snprintf(text, sizeof text,
                  "set multiplot title 'simhost run: %llu rows in Q%d, width %d; each band spans "
                  "the smallest to the largest value of %llu rows' font 'Sans,12'\n",
                  rows, fl_, width_, static_cast<unsigned long long>(rows_.binWidth()));
  } else {
    std::snprintf(text, sizeof text,
                  "set multiplot title 'simhost run: %llu rows in Q%d, width %d' font 'Sans,12'\n",
                  rows, fl_, width_);
  }
  s += "set encoding utf8\nset grid\n";
  s += text;
  std::snprintf(text, sizeof text, "set xrange [%g:%g]\n", rows <= 1 ? 0.0 : 1.0,
                rows <= 1 ? 2.0 : double(rows));
  s += text;
  // Whole rows on the axis; a little room above and below every curve.
  if (rows <= 20) s += "set xtics 1\n";
  s += "set offsets 0, 0, graph 0.05, graph 0.05\n";
  s += "set key outside right top vertical\nset lmargin 12\nset rmargin 28\n";
  s += "set xlabel 'data row'\nset format x '%.0f'\n";

  s += "set origin 0,0.64\nset size 1,0.31\nset title 'Inputs'\n";
  s += "set ylabel 'd, q (real value)'\nset y2label 'theta (revolutions)'\n";
  s += "set y2range [0:1]\nset y2tics 0.25\nset ytics nomirror\n";
  s += "plot " + band(kD, "#1f5fa8", "d", style) + ", " + band(kQ, "#d35400", "q", style) + ", " +
       band(kTheta, "#7f8c8d", "theta (right axis)", style, "x1y2") + "\n";
  s += "unset y2label\nunset y2tics\nset ytics mirror\n";

  s += "set origin 0,0.32\nset size 1,0.31\nset title 'Outputs'\n";
  s += "set ylabel 'alpha, beta (real value)'\n";
  s += "plot " + band(kAlpha, "#27ae60", "alpha", style) + ", " +
       band(kBeta, "#8e44ad", "beta", style) + "\n";

  if (wrapped_ > 0) {
    std::snprintf(text, sizeof text,
                  "set title 'Error against double-precision math on the same words (%llu "
                  "wrapped outputs left out)'\n",
                  static_cast<unsigned long long>(wrapped_));
  } else {
    std::snprintf(text, sizeof text,
                  "set title 'Error against double-precision math on the same words'\n");
  }
  // At least -1 to 1 LSB: tiny differences from the double reference would
  // otherwise fill the panel.
  s += "set origin 0,0\nset size 1,0.31\nset yrange [*<-1:1<*]\nset offsets 0, 0, 0, 0\n";
  s += text;
  std::snprintf(text, sizeof text, "set ylabel 'error (LSB = 2^{-%d})'\n", fl_);
  s += text;
  s += "plot " + band(kAlphaError, "#27ae60", "alpha", style) + ", " +
       band(kBetaError, "#8e44ad", "beta", style) + "\n";
  drawPlot(path_, 1400, 1050, s);
}

}  // namespace simhost
