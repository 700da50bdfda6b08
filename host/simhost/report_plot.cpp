/*
 * Collects the errors of a report while it runs and turns them into one gnuplot script at the end.
 * Each sample of a sweep goes into an envelope, and every stride-th one also into a text of dots;
 * each fraction length adds one line to a third text. Drawing only reads this state, so all
 * samples and rows must be added before it. The script defines its data blocks first, then plots
 * two angle panels side by side above a full-width panel over the fraction lengths.
 */
#include "host/simhost/report_plot.h"

#include <cmath>
#include <cstdio>

#include "host/simhost/error_bound.h"

namespace simhost {
namespace {

// At most this many dots per series: a denser cloud hides its own shape.
constexpr std::size_t kMaxDots = 3000;
// The envelope keeps between half this many and this many angle bins.
constexpr std::size_t kMaxBins = 512;

// The envelope as a data block: angle, then min and max of each series.
std::string envelopeBlock(const Envelope& e, std::size_t samples) {
  // Columns: the angle, then min and max of series 0, then of series 1, which the plot elements of
  // anglePanel pick by number. A bin's centre counts in samples, so it is scaled to degrees: of
  // 20000 samples, centre 5000 lands at 90.
  std::string block;
  for (std::size_t b = 0; b < e.bins(); ++b) {
    appendDataLine(block, {360.0 * e.centre(b) / double(samples), e.min(b, 0), e.max(b, 0),
                           e.min(b, 1), e.max(b, 1)});
  }
  return block;
}

// One panel of errors against the angle: dots, the envelope and the bounds
// (`bounds`: gnuplot plot elements, each starting with a comma).
std::string anglePanel(const char* title, const char* dots, const char* envelope, const char* first,
                       const char* second, const std::string& bounds) {
  // The title goes in as it is and must bring its own quotes, while the two series names are put
  // inside quotes here. The bounds are appended after formatting, so their length does not count
  // against this buffer. An empty '' makes gnuplot reuse the data source named before it.
  char text[2048];
  std::snprintf(text, sizeof text,
                "set title %s\n"
                "set xlabel 'angle theta (degrees)'\nset ylabel 'error (LSB)'\n"
                "set xrange [0:360]\nset xtics 45\nset key tmargin center horizontal\n"
                "plot %s using 1:2 with points pt 7 ps 0.15 lc rgb '#801f5fa8' notitle, "
                "%s using 1:3 with points pt 7 ps 0.15 lc rgb '#80d35400' notitle, "
                "%s using 1:2 with lines lw 2 lc rgb '#1f5fa8' title '%s, worst per bin', "
                "'' using 1:3 with lines lw 2 lc rgb '#1f5fa8' notitle, "
                "'' using 1:4 with lines lw 2 lc rgb '#d35400' title '%s, worst per bin', "
                "'' using 1:5 with lines lw 2 lc rgb '#d35400' notitle",
                title, dots, dots, envelope, first, second);
  return text + bounds + "\n";
}

// A dashed horizontal line at each of the two levels, the first one titled.
std::string boundLines(double low, double high, const char* colour, const char* title) {
  // The text starts with a comma because it continues a plot command. Only the low level has a
  // title, so the key lists each pair once.
  char text[256];
  std::snprintf(text, sizeof text,
                ", %.6f with lines dt 2 lw 1.5 lc rgb '%s' title '%s', %.6f with lines dt 2 "
                "lw 1.5 lc rgb '%s' notitle",
                low, colour, title, high, colour);
  return text;
}

}  // namespace

// The stride is rounded up to keep the dots within the limit: 20000 samples give 22999 / 3000 = 7,
// hence 2858 dots. It is 0 for 0 samples, and the add methods divide by it, so they need at least
// one sample.
ReportPlotData::ReportPlotData(int fl, std::size_t samples)
    : fl_(fl),
      samples_(samples),
      stride_((samples + kMaxDots - 1) / kMaxDots),
      trig_(2, kMaxBins),
      alphaBeta_(2, kMaxBins) {}

void ReportPlotData::addTrig(double degrees, double sine, double cosine) {
  const double values[] = {sine, cosine};
  // The envelope takes every sample, so a worst error shows even where its dot is skipped.
  trig_.add(values);
  if (trigCount_++ % stride_ == 0) appendDataLine(trigDots_, {degrees, sine, cosine});
}

void ReportPlotData::addAlphaBeta(double degrees, double alpha, double beta) {
  const double values[] = {alpha, beta};
  alphaBeta_.add(values);
  if (alphaBetaCount_++ % stride_ == 0) appendDataLine(alphaBetaDots_, {degrees, alpha, beta});
}

void ReportPlotData::addFractionLength(int fl, double sine, double cosine, double alpha,
                                       double beta, double sineBound, double cosineBound,
                                       double alphaBound, double betaBound) {
  // The column order is a contract with the last plot command in draw: 1 is fl, 2 to 5 the errors,
  // 6 to 9 their bounds.
  appendDataLine(byFractionLength_, {double(fl), sine, cosine, alpha, beta, sineBound, cosineBound,
                                     alphaBound, betaBound});
}

void ReportPlotData::draw(const std::string& path, const std::string& gnuplot) const {
  std::string s;
  s += "$trigdots << EOD\n" + trigDots_ + "EOD\n";
  s += "$trigenv << EOD\n" + envelopeBlock(trig_, samples_) + "EOD\n";
  s += "$abdots << EOD\n" + alphaBetaDots_ + "EOD\n";
  s += "$abenv << EOD\n" + envelopeBlock(alphaBeta_, samples_) + "EOD\n";
  s += "$byfl << EOD\n" + byFractionLength_ + "EOD\n";
  char heading[256];
  std::snprintf(heading, sizeof heading,
                "simhost report: the block's error in LSB against long-double math on the same "
                "words, at Q%d (above) and at every fraction length (below)",
                fl_);
  // The heading contains an apostrophe, which would end a plain single-quoted string, so it passes
  // through gnuplotQuoted. The panel titles have none and carry their quotes in the format.
  s += "set encoding utf8\nset grid\nset multiplot title " + gnuplotQuoted(heading) +
       " font 'Sans,13' noenhanced\n";

  char title[256];
  // With no bins the divisor becomes 1 instead of 0. With 400 bins the title says 0.9°.
  const double bins = double(trig_.bins());
  std::snprintf(title, sizeof title,
                "'Sine and cosine (d = 1, q = 0) at Q%d: %zu angles, worst per %.3g° bin'", fl_,
                samples_, 360.0 / (bins > 0 ? bins : 1.0));
  const TrigErrorRange sine = sineErrorRange(fl_);
  const TrigErrorRange cosine = cosineErrorRange(fl_);
  s += "set origin 0,0.45\nset size 0.5,0.52\n";
  s += anglePanel(title, "$trigdots", "$trigenv", "sine", "cosine",
                  boundLines(sine.below, sine.above, "#1f5fa8", "sine bound") +
                      boundLines(cosine.below, cosine.above, "#d35400", "cosine bound"));

  std::snprintf(title, sizeof title, "'alpha and beta, random |d|, |q| <= 1, at Q%d'", fl_);
  // 1 << fl is the word for 1.0 in Q(fl), 1024 at fl = 10. The bound is a magnitude, so it is
  // mirrored around zero below, whereas sine and cosine bring separate lower and upper ends.
  const AlphaBetaBound unit = alphaBetaBound(1 << fl_, 1 << fl_, 0, fl_);
  s += "set origin 0.5,0.45\nset size 0.5,0.52\n";
  s += anglePanel(title, "$abdots", "$abenv", "alpha", "beta",
                  boundLines(-unit.alpha, unit.alpha, "#1f5fa8", "alpha bound, |d| = |q| = 1") +
                      boundLines(-unit.beta, unit.beta, "#d35400", "beta bound"));

  s += "set origin 0,0\nset size 1,0.45\n";
  s += "set title 'Largest |error| per fraction length (d = 1, q = 0 and |d|, |q| <= 1) against "
       "the guaranteed bound'\n";
  s += "set xlabel 'fraction length fl (signals in Q(fl))'\nset ylabel '|error| (LSB)'\n";
  // Gnuplot keeps settings from one panel to the next, so the range and tics of the angle axis
  // must be replaced here. The y range starting at 0 suits magnitudes only; set before the angle
  // panels, it would cut off their negative errors.
  s += "set xrange [0.5:29.5]\nset xtics 1\nset yrange [0:*]\nset key inside left top vertical\n";
  s += "plot $byfl using 1:2 with linespoints pt 7 lw 2 lc rgb '#1f5fa8' title 'sine', "
       "'' using 1:3 with linespoints pt 5 lw 2 lc rgb '#d35400' title 'cosine', "
       "'' using 1:4 with linespoints pt 9 lw 2 lc rgb '#27ae60' title 'alpha', "
       "'' using 1:5 with linespoints pt 11 lw 2 lc rgb '#8e44ad' title 'beta', "
       // Wider, so that it shows around the cosine's bound where the two meet.
       "'' using 1:6 with lines dt 2 lw 4 lc rgb '#1f5fa8' title 'sine bound', "
       "'' using 1:7 with lines dt 2 lw 1.5 lc rgb '#d35400' title 'cosine bound', "
       "'' using 1:8 with lines dt 2 lw 1.5 lc rgb '#27ae60' title 'alpha bound', "
       "'' using 1:9 with lines dt 2 lw 1.5 lc rgb '#8e44ad' title 'beta bound'\n";
  drawPlot(path, gnuplot, 1500, 1000, s);
}

}  // namespace simhost
