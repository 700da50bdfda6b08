// `simhost report`: the block's accuracy for every fraction length it takes,
// against long-double math on the same words, checked against the error bound
// the block guarantees (error_bound.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "block/ports.h"
#include "host/simhost/block_checker.h"
#include "host/simhost/commands.h"
#include "host/simhost/error_bound.h"
#include "host/simhost/gnuplot.h"
#include "host/simhost/inverse_park_checker.h"
#include "host/simhost/json_writer.h"
#include "host/simhost/progress.h"
#include "host/simhost/reference.h"
#include "host/simhost/report_plot.h"
#include "host/simhost/report_result.h"

namespace simhost {
namespace {

// The three sample sets, all on the same sweep of angles.
enum class SampleSet {
  unitVector,  // d = 1, q = 0: alpha is the block's cosine, beta its sine
  unitRange,   // random |d|, |q| <= 1
  fullRange,   // random |d|, |q| up to the largest that cannot wrap
};

// The sweep of one revolution in `samples` angles, as Q(fl) words.
std::int32_t sweepAngle(std::size_t i, std::size_t samples, int fl) {
  // Rounding makes neighbouring angles share a word at small fl, and the last ones can reach 2^fl:
  // at fl 1, i = 768 of 1024 gives 1.5, rounded to 2, a whole revolution, which angleRadians
  // reduces to 0.
  return static_cast<std::int32_t>(std::llround(std::ldexp(double(i) / double(samples), fl)));
}

// The largest |d|, |q| word of the full-range set: sqrt(2) L for the exact
// value plus the bound of (|d| + |q|) E + 2 LSB stays inside the word range.
std::int32_t fullRangeLimit(int fl) {
  // With L counted in LSB, a result is at most L (sqrt(2) + 2 e / 2^fl) + 2. Limiting the product
  // to 2^31 - 3 leaves room for the 2, so the sum stays at or below 2^31 - 1, the largest word;
  // floor keeps the limit from rounding up past it.
  const double e = cosineErrorRange(fl).magnitude();
  return static_cast<std::int32_t>(
      std::floor((2147483648.0 - 3.0) / (std::sqrt(2.0) + 2.0 * std::ldexp(e, -fl))));
}

class Measurement {
 public:
  Measurement(const SessionOptions& session, int fl, std::size_t n, int width, std::mt19937_64& rng,
              ReportPlotData* plot, Progress& progress, std::size_t& done)
      : block_(session, fl, width),
        fl_(fl),
        n_(n),
        rng_(rng),
        plot_(plot),
        progress_(progress),
        done_(done) {
    // Chunks of whole steps keep the memory small whatever the sample count,
    // and the progress line moving.
    const std::size_t w = std::size_t(width);
    // The largest multiple of the width within 8192, for example 8 * 1000 = 8000 for width 1000.
    // The lower limit of one width keeps the chunk from becoming 0, with which run() would never
    // advance. Because n is a multiple of the width too, a shorter last chunk still holds whole
    // steps: 20480 is split into 8192, 8192 and 4096.
    chunk_ = std::max<std::size_t>(w, (std::size_t{1} << 13) / w * w);
    for (auto* v : {&d_, &q_, &theta_, &alpha_, &beta_}) v->resize(chunk_);
    sin_.resize(chunk_);
    cos_.resize(chunk_);
  }

  // A chunk of angles at a time, each set on it in turn: the exact sine and
  // cosine, the costly part, are computed once for all three.
  const BlockSession& block() const noexcept { return block_; }

  // Fills theta_, sin_ and cos_ for a chunk before runChunk() reads them, and returns the figures
  // gathered over all chunks. A second call would add to the same report_.
  FractionLengthReport run(Breach& breach) {
    for (std::size_t i = 0; i < n_; i += chunk_) {
      const std::size_t count = std::min(chunk_, n_ - i);
      for (std::size_t k = 0; k < count; ++k) {
        theta_[k] = sweepAngle(i + k, n_, fl_);
        // Taken from the rounded word and not from the ideal angle, so the rounding of the sweep
        // does not count as an error of the block.
        const Real a = angleRadians<Real>(theta_[k], fl_);
        sin_[k] = std::sin(a);
        cos_[k] = std::cos(a);
      }
      // The order of the sets fixes which numbers each draws from the shared generator; the unit
      // vector set draws none.
      for (SampleSet set : {SampleSet::unitVector, SampleSet::unitRange, SampleSet::fullRange})
        runChunk(set, i, count, breach);
    }
    return report_;
  }

 private:
  void fill(SampleSet set, std::size_t count) {
    const std::int32_t one = std::int32_t{1} << fl_;
    const std::int32_t limit = set == SampleSet::fullRange ? fullRangeLimit(fl_) : one;
    std::uniform_int_distribution<std::int32_t> value(-limit, limit);
    for (std::size_t k = 0; k < count; ++k) {
      if (set == SampleSet::unitVector) {
        d_[k] = one;
        q_[k] = 0;
      } else {
        // Two separate statements draw d before q, which keeps the order of the draws fixed for a
        // given seed.
        d_[k] = value(rng_);
        q_[k] = value(rng_);
      }
    }
  }

  // Adds the ratio of |error| to its bound; a ratio of 1 or more is a breach.
  void judge(const char* output, double ratio, double error, double bound, std::size_t k,
             Breach& breach) {
    if (ratio > report_.worstOfBound) {
      report_.worstOfBound = ratio;
      report_.worstOfBoundOutput = output;
    }
    if (ratio < 1.0) return;
    // The increment stands left of && so that it counts each breach; the details are stored only
    // for the first one over all fraction lengths, in the order the samples are judged.
    if (report_.breaches++ == 0 && breach.output == nullptr)
      breach = {fl_, output, d_[k], q_[k], theta_[k], error, bound};
  }

  // The sine or cosine word's error against its one-sided range.
  void judgeTrig(const char* output, Real error, TrigErrorRange range, std::size_t k,
                 Breach& breach) {
    // Each sign of the error has its own limit. range.below must be negative for a negative error
    // to give a positive ratio: -0.5 against -2 gives 0.25.
    const double e = double(error);
    const double ratio = e < 0 ? e / range.below : e / range.above;
    judge(output, ratio, e, e < 0 ? range.below : range.above, k, breach);
  }

  void runChunk(SampleSet set, std::size_t first, std::size_t count, Breach& breach) {
    fill(set, count);
    const std::int32_t* inputs[] = {d_.data(), q_.data(), theta_.data()};
    std::int32_t* outputs[] = {alpha_.data(), beta_.data()};
    block_.run(inputs, outputs, count);
    const TrigErrorRange sine = sineErrorRange(fl_);
    const TrigErrorRange cosine = cosineErrorRange(fl_);
    for (std::size_t k = 0; k < count; ++k) {
      const auto exact = rotate(d_[k], q_[k], sin_[k], cos_[k], fl_);
      const Real ea = errorLsb(alpha_[k], exact.alpha, fl_);
      const Real eb = errorLsb(beta_[k], exact.beta, fl_);
      const double degrees = 360.0 * double(first + k) / double(n_);
      switch (set) {
        case SampleSet::unitVector:
          report_.cosine.add(ea);
          report_.sine.add(eb);
          judgeTrig("cosine", ea, cosine, k, breach);
          judgeTrig("sine", eb, sine, k, breach);
          if (plot_ != nullptr) plot_->addTrig(degrees, double(eb), double(ea));
          break;
        case SampleSet::unitRange:
          report_.alpha.add(ea);
          report_.beta.add(eb);
          if (plot_ != nullptr) plot_->addAlphaBeta(degrees, double(ea), double(eb));
          [[fallthrough]];
        case SampleSet::fullRange: {
          const AlphaBetaBound bound = alphaBetaBound(d_[k], q_[k], theta_[k], fl_);
          judge("alpha", double(std::abs(ea)) / bound.alpha, double(ea), bound.alpha, k, breach);
          judge("beta", double(std::abs(eb)) / bound.beta, double(eb), bound.beta, k, breach);
          break;
        }
      }
    }
    done_ += count;
    progress_.update(done_);
  }

  BlockSession block_;
  int fl_;
  std::size_t n_;
  std::size_t chunk_ = 0;
  std::mt19937_64& rng_;
  ReportPlotData* plot_;
  Progress& progress_;
  std::size_t& done_;
  std::vector<std::int32_t> d_, q_, theta_, alpha_, beta_;
  std::vector<Real> sin_, cos_;  // exact, of theta_
  FractionLengthReport report_;
};

// Measures every fraction length, handing each row to `onRow` as it is done;
// the plot's curves go into `plot`.
ReportResult measureReport(const SessionOptions& session, const ReportOptions& options,
                           ReportPlotData& plot,
                           const std::function<void(const FractionLengthRow&)>& onRow) {
  const int width = static_cast<int>(std::min<std::size_t>(std::size_t(options.samples), 1024));
  const std::size_t n = (std::size_t(options.samples) + width - 1) / width * width;
  std::mt19937_64 rng(options.seed);
  ReportResult result;
  result.samples = n;
  result.seed = options.seed;
  Progress progress("samples",
                    3 * n * std::size_t(kMaxInputFractionLength - kMinInputFractionLength + 1));
  std::size_t done = 0;
  for (int fl = kMinInputFractionLength; fl <= kMaxInputFractionLength; ++fl) {
    const bool plotHere = !options.plot.empty() && fl == options.plotFractionLength;
    Measurement measurement(session, fl, n, width, rng, plotHere ? &plot : nullptr, progress, done);
    FractionLengthRow row;
    row.fl = fl;
    row.figures = measurement.run(result.firstBreach);
    if (fl == kMinInputFractionLength) {
      result.modulePath = measurement.block().modulePath();
      result.moduleVersion = measurement.block().moduleVersion();
    }
    const FractionLengthReport& r = row.figures;
    row.sineBound = sineErrorRange(fl).magnitude();
    row.cosineBound = cosineErrorRange(fl).magnitude();
    const AlphaBetaBound unit = alphaBetaBound(1 << fl, 1 << fl, 0, fl);
    row.alphaBound = unit.alpha;
    row.betaBound = unit.beta;
    progress.clearLine();
    onRow(row);
    plot.addFractionLength(fl, double(r.sine.worst), double(r.cosine.worst), double(r.alpha.worst),
                           double(r.beta.worst), row.sineBound, row.cosineBound, unit.alpha,
                           unit.beta);
    result.breaches += r.breaches;
    if (r.worstOfBound > result.closest) {
      result.closest = r.worstOfBound;
      result.closestFl = fl;
      result.closestOutput = r.worstOfBoundOutput;
    }
    result.rows.push_back(row);
  }
  progress.clearLine();
  progress.finish();
  result.errors = done * 2;
  return result;
}

}  // namespace

int inverseParkReport(const SessionOptions& session, const ReportOptions& options) {
  // The plot's folder and gnuplot are there, or the report fails before it starts.
  std::string gnuplot;
  if (!options.plot.empty()) {
    checkPlotPath(options.plot);
    gnuplot = findGnuplot(options.gnuplot);
  }
  const std::size_t width = std::min<std::size_t>(std::size_t(options.samples), 1024);
  const std::size_t samples = (std::size_t(options.samples) + width - 1) / width * width;
  ReportPlotData plot(options.plotFractionLength, samples);
  const bool drawn = !options.plot.empty();
  if (options.json) {
    const ReportResult result = measureReport(session, options, plot, [](const auto&) {});
    JsonWriter json;
    writeReportJson(json, result, result.breaches == 0 ? options.plot : "");
    if (result.breaches == 0 && drawn) plot.draw(options.plot, gnuplot);
    std::fputs(json.text().c_str(), stdout);
    return result.breaches > 0 ? 1 : 0;
  }
  ReportResult head;
  head.samples = samples;
  printReportHead(head);
  const ReportResult result = measureReport(session, options, plot, printReportRow);
  printReportVerdict(result);
  if (result.breaches > 0) return 1;
  if (drawn) {
    std::fflush(stdout);
    plot.draw(options.plot, gnuplot);
    std::printf("plot written to %s\n", options.plot.c_str());
  }
  return 0;
}

void setupReportCommand(CommandLine& commandLine) {
  auto report = std::make_shared<ReportOptions>();
  CLI::App* command = commandLine.addCommand(
      "report",
      "Print the largest error in LSB for every fraction length 1 to 29 and check it against "
      "the block's guaranteed bound (exit status 1 when it is exceeded)",
      [report](const SessionOptions& session) {
        return requireChecker(session, "report").report(session, *report);
      });
  command
      ->add_option("--samples", report->samples,
                   "Angles and random (d, q) pairs per fraction length, 1 to 10000000")
      ->check(wholeNumber(1, 10000000));
  command->add_option("--seed", report->seed, "Seed of the random inputs")
      ->check(wholeNumber<std::uint64_t>(0, UINT64_MAX));
  CLI::Option* plot = command->add_option(
      "--plot", report->plot,
      "Also draw the error of sine, cosine, alpha and beta against the angle and against the "
      "fraction length into this PNG file (needs gnuplot)");
  command
      ->add_option("--fl", report->plotFractionLength,
                   "Fraction length of the plot's errors against the angle, 1 to 29; needs --plot")
      ->check(fractionLengthCheck())
      ->needs(plot);
  addGnuplotOption(*command, report->gnuplot, plot);
  command->add_flag("--json", report->json,
                    "Print the figures as one JSON object (with the module's path and version) "
                    "instead of the table; exit status as without");
}

}  // namespace simhost
