// The checker of the inverse Park block (block_checker.h): ports d, q, theta
// (an angle in revolutions) and alpha, beta; the reference of reference.h,
// the bound of error_bound.h, the plot of run_plot.h.
#pragma once

#include <string_view>

#include "block/descriptor.h"
#include "host/simhost/block_checker.h"

namespace simhost {

inline constexpr std::string_view kInverseParkModuleName = inverse_park_block::kBlockName;

const BlockChecker& inverseParkChecker();
const PortModel& inverseParkPorts();

// Its commands (report_command.cpp, demo_command.cpp, bench_command.cpp).
int inverseParkReport(const SessionOptions& session, const ReportOptions& options);
int inverseParkDemo(const SessionOptions& session);
int inverseParkBench(const SessionOptions& session, const BenchOptions& options);

}  // namespace simhost
