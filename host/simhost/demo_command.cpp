// `simhost demo`: a phasor d = 0.5, q = -0.25 turned through two revolutions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/simhost/block_checker.h"
#include "host/simhost/commands.h"
#include "host/simhost/inverse_park_checker.h"
#include "host/simhost/q_format.h"
#include "host/simhost/reference.h"

namespace simhost {
namespace {

// The demo's phasor and what the block made of it.
struct DemoRun {
  // The fraction length comes from a constant shared with other code; the width and the step count
  // are fixed here, and the printed table relies on all three.
  static constexpr int kFractionLength = kDemoFractionLength;
  static constexpr int kWidth = 8;
  static constexpr int kSteps = 24;
  // Element k of step s sits at s * kWidth + k in all five vectors, so one index reads an input
  // and its output together.
  std::vector<std::int32_t> d, q, theta, alpha, beta;  // kSteps * kWidth elements
  std::string moduleVersion;
};

// Runs the demo's signals through the block.
DemoRun runDemoSignals(const SessionOptions& session) {
  constexpr int fl = DemoRun::kFractionLength;
  constexpr int width = DemoRun::kWidth;
  constexpr int steps = DemoRun::kSteps;
  // The braces accept the int because steps is a constant expression that fits; the product, 24 *
  // 8 = 192, is then computed as std::size_t.
  constexpr std::size_t count = std::size_t{steps} * width;
  DemoRun run;
  // d and q hold the same word in every element, so only theta changes over the run. At the Q24
  // that the command's help names, 0.5 is the word 8388608 and -0.25 is -4194304.
  run.d.assign(count, realToQ(0.5, fl).word);
  run.q.assign(count, realToQ(-0.25, fl).word);
  run.theta.resize(count);
  // Element 0 of step s carries the phasor's angle, two revolutions over the
  // run; element k the same phasor k eighths of a revolution further on.
  for (int s = 0; s < steps; ++s) {
    for (int k = 0; k < width; ++k) {
      // The angle is in revolutions, not radians, and is not wrapped at 1. Step 3, element 2 gives
      // 2 * 3 / 24 + 2 / 8 = 0.5; the largest, step 23, element 7, is about 2.79. The leading 2.0
      // keeps the division from being done in integers.
      const double revolutions = 2.0 * s / steps + double(k) / width;
      run.theta[std::size_t(s) * width + k] = realToQ(revolutions, fl).word;
    }
  }
  // The outputs get their full size before their data pointers are taken below; a later resize
  // could leave those pointers dangling.
  run.alpha.resize(count);
  run.beta.resize(count);
  BlockSession block(session, fl, width);
  run.moduleVersion = shownVersion(block.moduleVersion());
  const std::int32_t* inputs[] = {run.d.data(), run.q.data(), run.theta.data()};
  std::int32_t* outputs[] = {run.alpha.data(), run.beta.data()};
  // The length passed is the total number of elements, 192, not the number of steps.
  block.run(inputs, outputs, count);
  return run;
}

}  // namespace

// Prints element 0 of each step as a table, then scans all elements for the largest error. The
// errors are only reported: whatever their size, the status is 0.
int inverseParkDemo(const SessionOptions& session) {
  constexpr int fl = DemoRun::kFractionLength;
  constexpr int width = DemoRun::kWidth;
  const DemoRun run = runDemoSignals(session);

  std::printf(
      "brennoquax inverse Park (module version %s), driven through kivFunction: every port\n"
      "sfix32 with fraction length %d (Q%d), %d elements a step (element k runs k/%d revolution\n"
      "ahead), no frames. Phasor d = 0.5, q = -0.25 over two revolutions; element 0 of each\n"
      "step:\n\n",
      run.moduleVersion.c_str(), fl, fl, width, width);
  std::printf("%4s %8s %10s %10s %11s %11s\n", "step", "theta/deg", "d", "q", "alpha", "beta");
  for (int s = 0; s < DemoRun::kSteps; ++s) {
    const std::size_t i = std::size_t(s) * width;
    // Matches the angle of element 0: step 3 gives 720 * 3 / 24 = 90 degrees, the 0.25 revolution
    // set in runDemoSignals.
    const double degrees = 720.0 * s / DemoRun::kSteps;
    std::printf("%4d %8.1f %10.6f %10.6f %11.7f %11.7f\n", s, degrees, qToReal(run.d[i], fl),
                qToReal(run.q[i], fl), qToReal(run.alpha[i], fl), qToReal(run.beta[i], fl));
  }
  double worstAlpha = 0.0;
  double worstBeta = 0.0;
  for (std::size_t i = 0; i < run.alpha.size(); ++i) {
    // The reference starts from the same input words the block received, so the rounding of d, q
    // and theta to words does not count as the block's error.
    const auto exact = inversePark<double>(run.d[i], run.q[i], run.theta[i], fl);
    // The magnitude is compared, as a negative error would otherwise never exceed the starting
    // 0.0.
    worstAlpha = std::max(worstAlpha, std::abs(errorLsb(run.alpha[i], exact.alpha, fl)));
    worstBeta = std::max(worstBeta, std::abs(errorLsb(run.beta[i], exact.beta, fl)));
  }
  std::printf(
      "\nlargest error against double-precision math over all %zu elements:\n"
      "  alpha %.2f LSB, beta %.2f LSB (1 LSB = 2^-%d = %.3g)\n",
      run.alpha.size(), worstAlpha, worstBeta, fl, std::ldexp(1.0, -fl));
  return 0;
}

namespace {

int demoCommand(const SessionOptions& session) {
  return requireChecker(session, "demo").demo(session);
}

}  // namespace

void setupDemoCommand(CommandLine& commandLine) {
  commandLine.addCommand("demo",
                         "Run a rotating phasor through the block and print a table (Q24, width 8)",
                         demoCommand);
  // The same handler is registered under its name and as the default, so both lead to the same
  // demo.
  commandLine.setDefault(demoCommand);
}

}  // namespace simhost
