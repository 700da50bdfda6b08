// The inverse Park block's signals of a run's time steps by the role of each
// port (block/ports.h): what its checks and its plot read.
#pragma once

#include <cstdint>
#include <span>

#include "block/ports.h"
#include "host/simhost/run_observer.h"

namespace simhost {

struct InverseParkStep {
  std::span<const std::int32_t> d, q, theta, alpha, beta;
  int fl;
};

inline InverseParkStep byRole(const StepSignals& step) {
  return {step.input(kInputD),       step.input(kInputQ),      step.input(kInputTheta),
          step.output(kOutputAlpha), step.output(kOutputBeta), step.fl};
}

}  // namespace simhost
