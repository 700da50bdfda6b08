/*
 * Ties the inverse Park block to the BlockChecker interface, so that callers need not know the
 * block. The port check throws on a mismatch, the two factories make new objects for a run, and
 * the commands are forwarded to this block's own functions. The checker has no state, so one
 * shared instance serves all callers.
 */
#include "host/simhost/inverse_park_checker.h"

#include "block/ports.h"
#include "host/simhost/errors.h"
#include "host/simhost/run_plot.h"
#include "host/simhost/run_statistics.h"

namespace simhost {
namespace {

class InverseParkChecker final : public BlockChecker {
 public:
  void checkPorts(const std::string& modulePath, const sim::DeclaredPorts& ports) const override {
    // Compares the counts only, not names or types.
    if (ports.inputs.size() != kNumInputPorts || ports.outputs.size() != kNumOutputPorts)
      throw HostError(modulePath + " declares " + std::to_string(ports.inputs.size()) +
                      " inputs and " + std::to_string(ports.outputs.size()) +
                      " outputs; simhost drives the inverse Park block, 3 inputs and 2 outputs");
  }
  const PortModel& ports() const override { return inverseParkPorts(); }
  // The caller owns the new object, so no statistics carry over between runs.
  std::unique_ptr<RunCheck> runCheck(bool check, std::uint64_t firstRow) const override {
    return std::make_unique<RunStatistics>(check, firstRow);
  }
  std::unique_ptr<RunPlotter> runPlot(const RunOptions& options) const override {
    return std::make_unique<RunPlot>(options);
  }
  int report(const SessionOptions& session, const ReportOptions& options) const override {
    return inverseParkReport(session, options);
  }
  int demo(const SessionOptions& session) const override { return inverseParkDemo(session); }
  int bench(const SessionOptions& session, const BenchOptions& options) const override {
    return inverseParkBench(session, options);
  }
};

}  // namespace

const BlockChecker& inverseParkChecker() {
  // Built on the first call; the reference stays valid until the program's static objects are
  // destroyed.
  static const InverseParkChecker checker;
  return checker;
}

const PortModel& inverseParkPorts() {
  static const PortModel ports = [] {
    PortModel model;
    // Sized first, because the ports are then stored by their index constants, whatever order the
    // lines stand in.
    model.inputs.resize(kNumInputPorts);
    model.inputs[kInputD] = {"d"};
    model.inputs[kInputQ] = {"q"};
    model.inputs[kInputTheta] = {"theta", RealForm::angle};
    model.outputs.resize(kNumOutputPorts);
    model.outputs[kOutputAlpha] = {"alpha"};
    model.outputs[kOutputBeta] = {"beta"};
    return model;
  }();
  return ports;
}

}  // namespace simhost
