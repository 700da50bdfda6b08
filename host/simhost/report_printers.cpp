// The printers of `simhost report`'s result: the table on stdout (a breach on
// stderr), or one JSON object.
#include <cstdio>
#include <optional>

#include "host/simhost/json_writer.h"
#include "host/simhost/report_result.h"

namespace simhost {

// The column widths here and in printReportRow must change together. A group title spans its
// columns and the blanks between them: four of width 6 make 27, two of width 8 make 17.
void printReportHead(const ReportResult& result) {
  std::printf(
      "Error in LSB of the block against long-double math on the same words, for %zu angles\n"
      "of one revolution: sine and cosine (d = 1, q = 0), alpha and beta for random |d|, |q|\n"
      "<= 1, and every error, also for random |d|, |q| up to 2^(31-fl)/sqrt(2), against the\n"
      "bound the block guarantees. Mean: the average signed error (a negative mean shows the\n"
      "truncation toward minus infinity).\n\n",
      result.samples);
  std::printf("%3s %-27s  %-27s  %-17s  %8s\n", "", "  largest |error|, unit sets",
              "   bound for |d|, |q| <= 1", "   mean error", "largest");
  std::printf("%3s %6s %6s %6s %6s  %6s %6s %6s %6s  %8s %8s  %8s\n", "fl", "sin", "cos", "alpha",
              "beta", "sin", "cos", "alpha", "beta", "alpha", "beta", "of bound");
}

void printReportRow(const FractionLengthRow& row) {
  const FractionLengthReport& r = row.figures;
  // The statistics are long double, but %f takes a double, hence the casts. The last figure is a
  // ratio shown as a percentage, 0.5 as 50.0%; its 7 places plus the percent sign fill the
  // heading's 8.
  std::printf("%3d %6.3f %6.3f %6.3f %6.3f  %6.2f %6.2f %6.2f %6.2f  %8.3f %8.3f  %7.1f%%\n",
              row.fl, double(r.sine.worst), double(r.cosine.worst), double(r.alpha.worst),
              double(r.beta.worst), row.sineBound, row.cosineBound, row.alphaBound, row.betaBound,
              double(r.alpha.mean()), double(r.beta.mean()), 100.0 * r.worstOfBound);
  // Output to a pipe or file is usually held back in a buffer; flushing shows each row as soon as
  // it is computed.
  std::fflush(stdout);
}

// The breach count decides which fields may be read: the output name of firstBreach is a null
// pointer until a breach is recorded, so it is printed only in that branch.
void printReportVerdict(const ReportResult& result) {
  if (result.breaches > 0) {
    const Breach& b = result.firstBreach;
    // Pushes the table out first, so that it precedes the message when both streams end in the
    // same place.
    std::fflush(stdout);
    std::fprintf(stderr,
                 "simhost: %zu of %zu errors exceeded the block's guaranteed bound; the first: fl "
                 "%d, %s of d = %d, q = %d, theta = %d: error %.4f LSB, bound %.4f LSB\n",
                 result.breaches, result.errors, b.fl, b.output, b.d, b.q, b.theta, b.error,
                 b.bound);
    return;
  }
  std::printf(
      "\nEvery error lay within the guaranteed bound; the closest came to %.1f%% of it (fl %d, "
      "%s).\n",
      100.0 * result.closest, result.closestFl, result.closestOutput);
}

namespace {

void writeRow(JsonWriter& json, const FractionLengthRow& row) {
  const FractionLengthReport& r = row.figures;
  json.beginObject().key("fl").value(row.fl);
  json.key("largest").beginObject();
  json.key("sine").value(double(r.sine.worst)).key("cosine").value(double(r.cosine.worst));
  json.key("alpha").value(double(r.alpha.worst)).key("beta").value(double(r.beta.worst));
  json.endObject().key("bound").beginObject();
  json.key("sine").value(row.sineBound).key("cosine").value(row.cosineBound);
  json.key("alpha").value(row.alphaBound).key("beta").value(row.betaBound);
  json.endObject().key("mean").beginObject();
  json.key("alpha").value(double(r.alpha.mean())).key("beta").value(double(r.beta.mean()));
  json.endObject();
  // A plain ratio, unlike the table's percentage: 0.5 stays 0.5.
  json.key("largestOfBound").value(r.worstOfBound);
  json.key("beyondBound").value(std::uint64_t{r.breaches});
  json.endObject();
}

}  // namespace

// Takes its figures from the finished result, so the rows and totals must be complete before the
// call. Row figures come first, then the totals over all fraction lengths.
void writeReportJson(JsonWriter& json, const ReportResult& result, const std::string& plot) {
  beginResult(json, "report", result.modulePath, result.moduleVersion);
  json.key("samples").value(std::uint64_t{result.samples});
  json.key("seed").value(result.seed);
  json.key("fractionLengths").beginArray();
  for (const FractionLengthRow& row : result.rows) writeRow(json, row);
  json.endArray();
  json.key("errors").value(std::uint64_t{result.errors});
  json.key("beyondBound").value(std::uint64_t{result.breaches});
  json.key("withinBound").value(result.breaches == 0);
  // The key is written in either case, with null when there was no breach, so a reader finds the
  // same members in every report.
  json.key("firstBeyondBound");
  if (result.breaches > 0) {
    const Breach& b = result.firstBreach;
    json.beginObject().key("fl").value(b.fl).key("output").value(b.output);
    json.key("d").value(b.d).key("q").value(b.q).key("theta").value(b.theta);
    json.key("error").value(b.error).key("bound").value(b.bound).endObject();
  } else {
    json.null();
  }
  json.key("closest").beginObject();
  json.key("ofBound").value(result.closest).key("fl").value(result.closestFl);
  json.key("output").value(result.closestOutput);
  json.endObject();
  // An empty path means that no plot was drawn and becomes null rather than an empty string.
  json.key("plot").value(plot.empty() ? std::nullopt : std::optional<std::string>(plot));
}

}  // namespace simhost
