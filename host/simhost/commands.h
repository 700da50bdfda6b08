// The commands of simhost. Each returns the process exit status; problems
// with the user's input throw InputError, problems with the module HostError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/simhost/block_session.h"

namespace simhost {

// simhost's command line (UTF-8 arguments) run; returns the exit status.
int toolMain(int argc, char** argv);

// The demo's phasor and what the block made of it.
struct DemoRun {
  static constexpr int kFractionLength = 24;
  static constexpr int kWidth = 8;
  static constexpr int kSteps = 24;
  std::vector<std::int32_t> d, q, theta, alpha, beta;  // kSteps * kWidth elements
  std::string moduleVersion;
};
// Runs the demo's signals through the block.
DemoRun runDemoSignals(const SessionOptions& session);

int demoCommand(const SessionOptions& session);

// `simhost --version`: simhost's version and that of the module it loads.
int versionCommand(const SessionOptions& session, const char* simhostVersion);

struct RunOptions {
  int fractionLength = 0;
  int width = 1;
  std::string input = "-";
  std::string output = "-";
  bool real = false;
  bool check = false;   // print the run's error against long-double math
  std::string plot;     // PNG file of the run; empty: no plot
  std::string gnuplot;  // the program that draws it; empty: found (findGnuplot)
  int element = -1;     // the one element the plot draws; -1: the first kMaxPlotElements
};
int runCommand(const SessionOptions& session, const RunOptions& options);

struct ReportOptions {
  int samples = 20000;  // random (d, q) pairs and sweep angles per fraction length
  std::string plot;     // PNG file; empty: no plot
  std::string gnuplot;  // the program that draws it; empty: found (findGnuplot)
  int plotFractionLength = DemoRun::kFractionLength;  // of the plot's error curves
  std::uint64_t seed = 1;  // of the random inputs, so that reports repeat
};
int reportCommand(const SessionOptions& session, const ReportOptions& options);

struct BenchOptions {
  int fractionLength = 24;
  std::vector<int> widths;  // elements per time step, each timed apart
};
int benchCommand(const SessionOptions& session, const BenchOptions& options);

}  // namespace simhost
