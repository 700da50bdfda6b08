// `simhost report`: the block's accuracy for every fraction length it takes,
// against long-double math on the same words.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "block/ports.h"
#include "host/simhost/commands.h"
#include "host/simhost/plot.h"
#include "host/simhost/q_format.h"
#include "host/simhost/reference.h"

namespace simhost {
namespace {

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

struct FractionLengthReport {
  ErrorStats sine, cosine, alpha, beta;
};

// The sweep of one revolution in `samples` angles, as Q(fl) words.
std::int32_t sweepAngle(std::size_t i, std::size_t samples, int fl) {
  return static_cast<std::int32_t>(std::llround(std::ldexp(double(i) / double(samples), fl)));
}

// Runs one fraction length: first `n` elements with d = 1, q = 0, so that
// alpha is the block's cosine and beta its sine exactly, then `n` elements of
// random d and q on the same angles. n is a multiple of the width.
FractionLengthReport measure(const SessionOptions& session, int fl, std::size_t n, int width,
                             std::mt19937_64& rng, SineErrorCurve* curve) {
  std::vector<std::int32_t> d(2 * n), q(2 * n), theta(2 * n), alpha(2 * n), beta(2 * n);
  const std::int32_t one = std::int32_t{1} << fl;
  std::uniform_int_distribution<std::int32_t> unit(-one, one);
  for (std::size_t i = 0; i < n; ++i) {
    theta[i] = theta[n + i] = sweepAngle(i, n, fl);
    d[i] = one;
    q[i] = 0;
    d[n + i] = unit(rng);
    q[n + i] = unit(rng);
  }
  BlockSession block(session, fl, width);
  block.run(d.data(), q.data(), theta.data(), alpha.data(), beta.data(), 2 * n);

  FractionLengthReport r;
  for (std::size_t i = 0; i < 2 * n; ++i) {
    const auto exact = inversePark<Real>(d[i], q[i], theta[i], fl);
    const Real ea = errorLsb(alpha[i], exact.alpha, fl);
    const Real eb = errorLsb(beta[i], exact.beta, fl);
    if (i < n) {
      r.cosine.add(ea);
      r.sine.add(eb);
      if (curve != nullptr) {
        curve->degrees.push_back(360.0 * double(theta[i]) / double(one));
        curve->sineLsb.push_back(double(eb));
        curve->cosineLsb.push_back(double(ea));
      }
    } else {
      r.alpha.add(ea);
      r.beta.add(eb);
    }
  }
  return r;
}

}  // namespace

int reportCommand(const SessionOptions& session, const ReportOptions& options) {
  const int width = static_cast<int>(std::min<std::size_t>(std::size_t(options.samples), 1024));
  const std::size_t n = (std::size_t(options.samples) + width - 1) / width * width;
  std::mt19937_64 rng(options.seed);
  SineErrorCurve curve;
  curve.fractionLength = DemoRun::kFractionLength;

  std::printf(
      "Largest error in LSB of the block against long-double math on the same words:\n"
      "sine and cosine over %zu angles of one revolution; alpha and beta for random\n"
      "|d|, |q| <= 1 on the same angles. Mean: the average signed error (a negative\n"
      "mean shows the truncation toward minus infinity).\n\n",
      n);
  std::printf("%3s %7s %7s %7s %7s %11s %11s\n", "fl", "sin", "cos", "alpha", "beta", "alpha mean",
              "beta mean");
  for (int fl = kMinInputFractionLength; fl <= kMaxInputFractionLength; ++fl) {
    const bool curveHere = !options.plot.empty() && fl == curve.fractionLength;
    const FractionLengthReport r =
        measure(session, fl, n, width, rng, curveHere ? &curve : nullptr);
    std::printf("%3d %7.3f %7.3f %7.3f %7.3f %11.3f %11.3f\n", fl, double(r.sine.worst),
                double(r.cosine.worst), double(r.alpha.worst), double(r.beta.worst),
                double(r.alpha.mean()), double(r.beta.mean()));
  }
  std::fflush(stdout);
  if (!options.plot.empty()) {
    const DemoRun demo = runDemoSignals(session);
    writePlot(options.plot, curve, demo);
    std::printf("\nplot written to %s\n", options.plot.c_str());
  }
  return 0;
}

}  // namespace simhost
