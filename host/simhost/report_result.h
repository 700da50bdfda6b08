// `simhost report`: its options, and its result as the command computes it
// and the printers write it (report_printers.cpp): one row per fraction
// length, then the totals.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/simhost/commands.h"
#include "host/simhost/json_writer.h"

namespace simhost {

struct ReportOptions {
  int samples = 20000;  // random (d, q) pairs and sweep angles per fraction length
  std::string plot;     // PNG file; empty: no plot
  std::string gnuplot;  // the program that draws it; empty: found (findGnuplot)
  int plotFractionLength = kDemoFractionLength;  // of the plot's error curves
  std::uint64_t seed = 1;                        // of the random inputs, so that reports repeat
  bool json = false;                             // one JSON object on stdout instead of the table
};

using Real = long double;

struct ErrorStats {
  Real worst = 0;
  Real sum = 0;
  std::size_t count = 0;
  void add(Real error) {
    worst = std::max(worst, std::abs(error));
    sum += error;
    ++count;
  }
  Real mean() const { return count ? sum / Real(count) : 0; }
};

// A sample beyond the bound, the first one of a report.
struct Breach {
  int fl = 0;
  const char* output = nullptr;
  std::int32_t d = 0, q = 0, theta = 0;
  double error = 0, bound = 0;
};

struct FractionLengthReport {
  ErrorStats sine, cosine, alpha, beta;  // the unit sets
  double worstOfBound = 0;               // over all three sets
  const char* worstOfBoundOutput = "sine";
  std::size_t breaches = 0;
};

// One fraction length's figures and the bounds they are held to.
struct FractionLengthRow {
  int fl = 0;
  FractionLengthReport figures;
  double sineBound = 0, cosineBound = 0;  // |error| of the sine and cosine words
  double alphaBound = 0, betaBound = 0;   // for |d|, |q| <= 1
};

struct ReportResult {
  std::string modulePath, moduleVersion;
  std::size_t samples = 0;  // angles per fraction length
  std::uint64_t seed = 0;
  std::vector<FractionLengthRow> rows;
  std::size_t errors = 0;    // judged in all
  std::size_t breaches = 0;  // beyond the bound
  Breach firstBreach;
  double closest = 0;  // the largest |error| / bound
  int closestFl = 0;
  const char* closestOutput = "";
};

// The text: the head before the first row, each row as it comes, then the
// verdict (a breach on stderr). The JSON object of the whole result, with the
// plot's path when one was drawn.
void printReportHead(const ReportResult& result);
void printReportRow(const FractionLengthRow& row);
void printReportVerdict(const ReportResult& result);
void writeReportJson(JsonWriter& json, const ReportResult& result, const std::string& plot);

}  // namespace simhost
