// `simhost bench`: the block's time per element through the host's own outputs call, one time
// step after another on signals already in the host's buffers, at each width; beside it the same
// inverse Park in double precision with the standard library's sine and cosine on the same values.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/simhost/block_checker.h"
#include "host/simhost/commands.h"
#include "host/simhost/inverse_park_checker.h"
#include "host/simhost/json_writer.h"
#include "host/simhost/reference.h"

namespace simhost {

namespace {

const std::vector<int> kDefaultWidths = {1, 8, 64, 4096, 65536};

using Clock = std::chrono::steady_clock;

// Each figure is the median of this many timed runs of at least kMinRunSeconds each.
constexpr int kRuns = 5;
constexpr double kMinRunSeconds = 0.05;

// Seconds per call of `once`, the median of kRuns runs; each run repeats it often enough to
// last kMinRunSeconds (found by doubling the count from one).
template <typename F>
double secondsPerCall(F&& once) {
  long repeats = 1;
  for (;;) {
    const Clock::time_point start = Clock::now();
    for (long i = 0; i < repeats; ++i) once();
    if (std::chrono::duration<double>(Clock::now() - start).count() >= kMinRunSeconds) break;
    repeats *= 2;
  }
  std::vector<double> runs;
  for (int r = 0; r < kRuns; ++r) {
    const Clock::time_point start = Clock::now();
    for (long i = 0; i < repeats; ++i) once();
    runs.push_back(std::chrono::duration<double>(Clock::now() - start).count() /
                   static_cast<double>(repeats));
  }
  std::sort(runs.begin(), runs.end());
  return runs[kRuns / 2];
}

// The block's inputs as values, and the double-precision outputs of the same transform.
struct DoubleSignals {
  std::vector<double> d, q, theta, alpha, beta;
  void compute() {
    inverseParkValues(d.data(), q.data(), theta.data(), alpha.data(), beta.data(), d.size());
  }
};

// One width's times per element: the block's outputs call and double precision.
struct BenchRow {
  int width = 0;
  double blockNs = 0, doubleNs = 0;
};

struct BenchResult {
  std::string modulePath, moduleVersion;
  int fl = 0;
  std::vector<BenchRow> rows;
};

// Times every width, handing each row to `onRow` as it is done.
template <typename OnRow>
BenchResult measureBench(const SessionOptions& session, const BenchOptions& options,
                         OnRow&& onRow) {
  BenchResult result;
  result.fl = options.fractionLength;
  std::mt19937 random(1u);
  for (const int width : options.widths.empty() ? kDefaultWidths : options.widths) {
    BlockSession block(session, options.fractionLength, width);
    if (result.rows.empty()) {
      result.modulePath = block.modulePath();
      result.moduleVersion = block.moduleVersion();
    }
    const auto n = static_cast<std::size_t>(width);
    DoubleSignals real{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n),
                       std::vector<double>(n), std::vector<double>(n)};
    std::vector<double>* values[3] = {&real.d, &real.q, &real.theta};
    for (int p = 0; p < 3; ++p) {
      std::int32_t* words = block.inputSignal(p);
      for (std::size_t i = 0; i < n; ++i) {
        words[i] = static_cast<std::int32_t>(random());
        (*values[p])[i] = std::ldexp(static_cast<double>(words[i]), -options.fractionLength);
      }
    }
    const double blockSeconds = secondsPerCall([&block] { block.stepInPlace(); });
    block.checkGuards();
    volatile double sink = 0;
    const double doubleSeconds = secondsPerCall([&real, &sink] {
      real.compute();
      sink = sink + real.alpha[0] + real.beta[real.beta.size() - 1];
    });
    const BenchRow row{width, blockSeconds * 1e9 / width, doubleSeconds * 1e9 / width};
    onRow(row);
    result.rows.push_back(row);
  }
  return result;
}

void printBenchHead(int fl) {
  std::printf(
      "simhost bench: fl %d, the block's outputs call per time step against double "
      "precision (std::sin, std::cos) on the same values; medians of %d runs\n",
      fl, kRuns);
  std::printf("%8s  %11s  %13s  %11s  %13s  %8s\n", "width", "ns/element", "elements/s",
              "double ns", "double el/s", "speed-up");
}

void printBenchRow(const BenchRow& r) {
  std::printf("%8d  %11.2f  %13.4g  %11.2f  %13.4g  %7.2fx\n", r.width, r.blockNs, 1e9 / r.blockNs,
              r.doubleNs, 1e9 / r.doubleNs, r.doubleNs / r.blockNs);
}

void writeBenchJson(JsonWriter& json, const BenchResult& result) {
  beginResult(json, "bench", result.modulePath, result.moduleVersion);
  json.key("fl").value(result.fl);
  json.key("runs").value(kRuns);
  json.key("widths").beginArray();
  for (const BenchRow& r : result.rows) {
    json.beginObject();
    json.key("width").value(r.width);
    json.key("nsPerElement").value(r.blockNs);
    json.key("elementsPerSecond").value(1e9 / r.blockNs);
    json.key("doubleNsPerElement").value(r.doubleNs);
    json.key("doubleElementsPerSecond").value(1e9 / r.doubleNs);
    json.key("speedUp").value(r.doubleNs / r.blockNs);
    json.endObject();
  }
  json.endArray();
}

}  // namespace

int inverseParkBench(const SessionOptions& session, const BenchOptions& options) {
  if (options.json) {
    const BenchResult result = measureBench(session, options, [](const BenchRow&) {});
    JsonWriter json;
    writeBenchJson(json, result);
    std::fputs(json.text().c_str(), stdout);
    return 0;
  }
  printBenchHead(options.fractionLength);
  measureBench(session, options, [](const BenchRow& row) {
    printBenchRow(row);
    std::fflush(stdout);
  });
  return 0;
}

void setupBenchCommand(CommandLine& commandLine) {
  auto bench = std::make_shared<BenchOptions>();
  CLI::App* command = commandLine.addCommand(
      "bench",
      "Time the block's outputs call per time step at each width (every port Q(fl), random\n"
      "words) and the same inverse Park in double precision; prints ns per element and\n"
      "elements per second",
      [bench](const SessionOptions& session) {
        return requireChecker(session, "bench").bench(session, *bench);
      });
  command->add_option("--fl", bench->fractionLength, "Fraction length of every signal, 1 to 29")
      ->check(fractionLengthCheck());
  command
      ->add_option("--width", bench->widths,
                   "Elements per time step, 1 to 16777216; repeat for several")
      ->default_str("1, 8, 64, 4096, 65536")
      ->check(wholeNumber(1, 1 << 24));
  command->add_flag("--json", bench->json,
                    "Print the figures as one JSON object (with the module's path and version) "
                    "instead of the table");
}

}  // namespace simhost
