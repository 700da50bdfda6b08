// The report's plot, drawn by gnuplot into a PNG file.
#pragma once

#include <string>
#include <vector>

#include "host/simhost/commands.h"

namespace simhost {

// The block's sine and cosine error over one revolution at one fraction length.
struct SineErrorCurve {
  int fractionLength = 0;
  std::vector<double> degrees, sineLsb, cosineLsb;
};

// Draws the error curve and the demo's alpha/beta trajectory side by side.
// The file appears only when gnuplot succeeded. Throws InputError.
void writePlot(const std::string& path, const SineErrorCurve& curve, const DemoRun& demo);

}  // namespace simhost
