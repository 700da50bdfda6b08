/*
 * Checks a plot's destination, formats pieces of gnuplot script, and has gnuplot render a PNG that
 * is then passed on. drawPlot puts the terminal and output lines before the caller's script, runs
 * it, and reads the drawn temporary file back into memory. Only a non-empty image from a run with
 * status 0 reaches writeFileAtomically, so a failed run leaves the destination as it was.
 */
#include "host/simhost/plot.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "host/sim/file_names.h"
#include "host/simhost/errors.h"
#include "host/simhost/gnuplot.h"
#include "host/simhost/output_file.h"

namespace simhost {

namespace fs = std::filesystem;

void checkPlotPath(const std::string& path) {
  if (path == "-") return;
  const fs::path folder = sim::pathFromUtf8(path).parent_path();
  // A bare file name such as "plot.png" has no parent part and lands in the current folder, so
  // there is nothing to look up.
  if (folder.empty()) return;
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (!fs::exists(status))
    throw InputError(path + ": cannot write the plot: the folder '" + sim::utf8FromPath(folder) +
                     "' does not exist");
  if (!fs::is_directory(status))
    throw InputError(path + ": cannot write the plot: '" + sim::utf8FromPath(folder) +
                     "' is not a folder");
}

std::string gnuplotQuoted(const std::string& s) {
  // Inside single quotes gnuplot takes everything literally but the quote,
  // which is written twice.
  std::string q = "'";
  // For example, it's becomes 'it''s'.
  for (char c : s) {
    if (c == '\'') q += '\'';
    q += c;
  }
  return q + "'";
}

void appendDataLine(std::string& block, std::initializer_list<double> values) {
  char cell[32];
  bool first = true;
  for (double v : values) {
    if (!first) block += ' ';
    first = false;
    if (!std::isfinite(v)) {
      block += "NaN";
      continue;
    }
    const int n = std::snprintf(cell, sizeof cell, "%.9g", v);
    // A negative n from snprintf turns into a huge size_t, so a failed or truncated conversion
    // adds nothing instead of reading past cell.
    block.append(cell, static_cast<std::size_t>(n) < sizeof cell ? std::size_t(n) : 0);
  }
  block += '\n';
}

void drawPlot(const std::string& path, const std::string& gnuplot, int width, int height,
              const std::string& script) {
  checkPlotPath(path);
  // gnuplot draws into a temporary file of the system's temporary folder; the
  // complete PNG then goes to its destination as every output does (a regular
  // file replaced whole, a device written in place).
  std::error_code ec;
  const fs::path folder = fs::temp_directory_path(ec);
  const std::string temporary =
      temporaryNameFor(sim::utf8FromPath((ec ? fs::path(".") : folder) / "simhost-plot.png"));
  std::string text = "set encoding utf8\nset terminal pngcairo size " + std::to_string(width) +
                     "," + std::to_string(height) + " font 'Sans,10'\nset output " +
                     gnuplotQuoted(temporary) + "\n";
  text += script;
  // The empty "set output" makes gnuplot close the PNG, which is read back below.
  text += "\nunset multiplot\nset output\n";
  std::fflush(nullptr);
  std::string messages;
  const int status = runGnuplot(gnuplot, text, messages);
  printGnuplotMessages(messages);
  std::string png;
  if (status == 0) {
    if (std::FILE* f = sim::openFile(temporary, "rb")) {
      char buffer[1 << 16];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) png.append(buffer, n);
      std::fclose(f);
    }
  }
  // Removed before the throws below, since the image is already held in png.
  discardTemporary(temporary);
  if (status < 0) throw InputError(path + ": cannot run " + gnuplot);
  if (status != 0 || png.empty())
    throw InputError(path + ": gnuplot failed to draw the plot (its messages are above)");
  writeFileAtomically(path, png);
}

}  // namespace simhost
