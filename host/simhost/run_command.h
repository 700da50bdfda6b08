// `simhost run`: the user's signals through the block, one time step at a
// time, so that memory stays bounded by the width whatever the input's length.
#pragma once

#include <string>

#include "host/simhost/session.h"

namespace simhost {

struct RunOptions {
  int fractionLength = 0;
  int width = 1;
  std::string input = "-";
  std::string output = "-";
  std::string format;  // csv, npy or raw for files whose name names none; empty: csv
  bool real = false;
  bool check = false;   // print the run's error against long-double math
  std::string plot;     // PNG file of the run; empty: no plot
  std::string gnuplot;  // the program that draws it; empty: found (findGnuplot)
  int element = -1;     // the one element the plot draws; -1: the first kMaxPlotElements
  int jobs = 0;         // threads for a regular input file; 0: as many as suit the input
  bool json = false;    // the run's figures as one JSON object on stdout
};

int runCommand(const SessionOptions& session, const RunOptions& options);

}  // namespace simhost
