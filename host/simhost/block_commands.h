// The options of the commands that are a block's own (report, bench; demo
// has none), which its checker runs (block_checker.h).
#pragma once

#include <vector>

#include "host/simhost/commands.h"
#include "host/simhost/report_result.h"

namespace simhost {

struct BenchOptions {
  int fractionLength = kDemoFractionLength;
  std::vector<int> widths;  // elements per time step, each timed apart; empty: the defaults
  bool json = false;        // one JSON object on stdout instead of the table
};

}  // namespace simhost
