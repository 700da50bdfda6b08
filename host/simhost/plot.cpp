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
  char line[200];
  s += "set terminal pngcairo size 1400,700 font 'Sans,11'\n";
  s += "set output " + gnuplotQuoted(output) + "\n";
  // At most a few thousand points: a denser cloud hides its own shape.
  constexpr std::size_t kMaxPoints = 4096;
  const std::size_t stride = (curve.degrees.size() + kMaxPoints - 1) / kMaxPoints;
  s += "$errors << EOD\n";
  for (std::size_t i = 0; i < curve.degrees.size(); i += stride) {
    std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", curve.degrees[i], curve.sineLsb[i],
                  curve.cosineLsb[i]);
    s += line;
  }
  s += "EOD\n$trajectory << EOD\n";
  constexpr int fl = DemoRun::kFractionLength;
  for (std::size_t i = 0; i < demo.alpha.size(); ++i) {
    std::snprintf(line, sizeof line, "%.9f %.9f\n", qToReal(demo.alpha[i], fl),
                  qToReal(demo.beta[i], fl));
    s += line;
  }
  s += "EOD\n";
  s += "set multiplot\nset grid\nunset key\n";
  s += "set xlabel 'angle (degrees)'\nset ylabel 'error (LSB)'\nset xrange [0:360]\n";
  s += "set xtics 45\nset yrange [-1.5:0.5]\n";
  const char* panels[2][3] = {{"sine", "2", "0.5"}, {"cosine", "3", "0.0"}};
  for (const auto& panel : panels) {
    std::snprintf(line, sizeof line,
                  "set origin 0,%s\nset size 0.55,0.5\n"
                  "set title 'Error of the block''s %s against long-double math, Q%d'\n",
                  panel[2], panel[0], curve.fractionLength);
    s += line;
    std::snprintf(line, sizeof line, "plot $errors using 1:%s with dots lc rgb '#1f5fa8' notitle\n",
                  panel[1]);
    s += line;
  }
  s += "set origin 0.55,0\nset size 0.45,1\n";
  s += "set title 'Demo: alpha/beta of d = 0.5, q = -0.25, all elements'\n";
  s += "set xlabel 'alpha'\nset ylabel 'beta'\nset size ratio -1\nset xtics auto\n";
  s += "set xrange [-0.7:0.7]\nset yrange [-0.7:0.7]\nset key top right\nset parametric\n";
  s += "set trange [0:2*pi]\n";
  s += "plot sqrt(0.3125)*cos(t), sqrt(0.3125)*sin(t) with lines lc 'gray' title 'exact', "
       "$trajectory using 1:2 with points pt 7 ps 0.8 lc rgb '#c0392b' title 'block'\n";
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
