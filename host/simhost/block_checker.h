// What simhost knows of a block beyond what its module declares, behind one
// interface per block: the names and real forms of its ports, its exact
// reference and error bound (the statistics of `run --check`, the outputs
// that wrapped), its plot, and the commands that are the block's own
// (report, demo, bench). A checker is found by the module's name; simhost
// runs a module it has no checker of as the ports it declares, without them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "host/session/block_session.h"
#include "host/simhost/block_commands.h"
#include "host/simhost/port_model.h"
#include "host/simhost/run_command.h"

namespace simhost {

struct StepSignals;
class JsonWriter;

// What a run shows of its outputs besides them, for the run or for a part of
// it: fed every time step in order, merged part after part in order.
class RunCheck {
 public:
  virtual ~RunCheck() = default;
  virtual void observe(const StepSignals& step) = 0;
  // Adds the figures of the part of the run that follows this one's rows.
  virtual void merge(const RunCheck& later) = 0;
  // The figures on `out`, or as members of `json`. Return false when an
  // output lay beyond the block's error bound.
  virtual bool report(std::FILE* out) const = 0;
  virtual bool writeJson(JsonWriter& json) const = 0;
};

// The plot of `run --plot`: fed every time step in order, drawn at the end.
class RunPlotter {
 public:
  virtual ~RunPlotter() = default;
  virtual void observe(const StepSignals& step) = 0;
  // Throws InputError.
  virtual void draw() const = 0;
};

class BlockChecker {
 public:
  virtual ~BlockChecker() = default;

  // Throws HostError when the module declares ports other than the block's.
  virtual void checkPorts(const std::string& modulePath, const sim::DeclaredPorts& ports) const = 0;
  // The columns of its ports in the signal files.
  virtual const PortModel& ports() const = 0;
  // The figures of a run, or of the part of one after `firstRow` data rows:
  // with `check` the error against the exact reference and the bound.
  virtual std::unique_ptr<RunCheck> runCheck(bool check, std::uint64_t firstRow) const = 0;
  // Checks the plot's folder and gnuplot at once (throws InputError).
  virtual std::unique_ptr<RunPlotter> runPlot(const RunOptions& options) const = 0;

  // The block's own commands, each its exit status: its accuracy against its
  // reference at every fraction length, a demo of it, its time per element.
  virtual int report(const SessionOptions& session, const ReportOptions& options) const = 0;
  virtual int demo(const SessionOptions& session) const = 0;
  virtual int bench(const SessionOptions& session, const BenchOptions& options) const = 0;
};

// The checker of the block of this name, or null.
const BlockChecker* checkerOf(std::string_view moduleName);

// The checker of the module the session loads (found by its file's name);
// throws UsageError naming `what` (an option or a command) when simhost has
// none (after the module's own refusal, when it cannot be loaded or started).
const BlockChecker& requireChecker(const SessionOptions& session, std::string_view what);

}  // namespace simhost
