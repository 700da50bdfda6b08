#include "host/simhost/plot.h"

#include <cstdio>
#include <string>

#include "host/simhost/output_file.h"
#include "host/simhost/q_format.h"
#include "host/simhost/signal_csv.h"

#if defined(_WIN32)
#define SIMHOST_POPEN _popen
#define SIMHOST_PCLOSE _pclose
#else
#define SIMHOST_POPEN popen
#define SIMHOST_PCLOSE pclose
#endif

namespace simhost {
namespace {

// A gnuplot single-quoted string: a quote inside is written twice.
std::string gnuplotQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += '\'';
    q += c;
  }
  return q + "'";
}

std::string script(const std::string& output, const SineErrorCurve& curve, const DemoRun& demo) {
  std::string s;
  char line[160];
  s += "set terminal pngcairo size 1400,600 font 'Sans,11'\n";
  s += "set output " + gnuplotQuoted(output) + "\n";
  s += "$errors << EOD\n";
  for (std::size_t i = 0; i < curve.degrees.size(); ++i) {
    std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", curve.degrees[i], curve.sineLsb[i],
                  curve.cosineLsb[i]);
    s += line;
  }
  s += "EOD\n$trajectory << EOD\n";
  constexpr int fl = DemoRun::kFractionLength;
  for (std::size_t i = 0; i < demo.alpha.size(); i += DemoRun::kWidth) {
    std::snprintf(line, sizeof line, "%.9f %.9f\n", qToReal(demo.alpha[i], fl),
                  qToReal(demo.beta[i], fl));
    s += line;
  }
  s += "EOD\n";
  s += "set multiplot layout 1,2\n";
  std::snprintf(line, sizeof line,
                "set title 'Error of sine and cosine, Q%d, one revolution'\n",
                curve.fractionLength);
  s += line;
  s += "set xlabel 'angle (degrees)'\nset ylabel 'error (LSB)'\nset xrange [0:360]\n";
  s += "set xtics 45\nset grid\nset key bottom right\n";
  s += "plot $errors using 1:2 with lines lw 1 title 'sine', "
       "$errors using 1:3 with lines lw 1 title 'cosine'\n";
  s += "set title 'Demo: alpha/beta of d = 0.5, q = -0.25 over two revolutions'\n";
  s += "set xlabel 'alpha'\nset ylabel 'beta'\nset size ratio -1\nset xtics auto\n";
  s += "set xrange [-0.7:0.7]\nset yrange [-0.7:0.7]\nset key top right\nset parametric\n";
  s += "set trange [0:2*pi]\n";
  s += "plot sqrt(0.3125)*cos(t), sqrt(0.3125)*sin(t) with lines lc 'gray' title 'exact', "
       "$trajectory using 1:2 with linespoints pt 7 ps 0.8 title 'block'\n";
  s += "unset multiplot\nset output\n";
  return s;
}

}  // namespace

void writePlot(const std::string& path, const SineErrorCurve& curve, const DemoRun& demo) {
  const std::string temporary = temporaryNameFor(path);
  const std::string text = script(temporary, curve, demo);
  std::fflush(nullptr);
  std::FILE* gnuplot = SIMHOST_POPEN("gnuplot", "w");
  if (gnuplot == nullptr) throw InputError(path + ": cannot start gnuplot");
  const bool written = std::fwrite(text.data(), 1, text.size(), gnuplot) == text.size();
  const int status = SIMHOST_PCLOSE(gnuplot);
  if (!written || status != 0) {
    discardTemporary(temporary);
    throw InputError(path +
                     ": gnuplot failed to draw the plot (is gnuplot installed? On Debian: "
                     "apt-get install gnuplot-nox)");
  }
  commitTemporary(temporary, path);
}

}  // namespace simhost
