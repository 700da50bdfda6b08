// Plots drawn by gnuplot into PNG files.
#pragma once

#include <initializer_list>
#include <string>

#include "host/simhost/envelope.h"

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

}  // namespace simhost
