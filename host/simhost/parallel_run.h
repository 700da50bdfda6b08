// `simhost run --jobs N`: a regular input file cut into chunks of whole time
// steps, each run on one of N threads with a block session of its own, and
// their outputs written in order: the same bytes, statistics and messages as
// a run in sequence.
#pragma once

#include <cstdint>
#include <string>

#include "host/simhost/progress.h"
#include "host/simhost/run_command.h"
#include "host/simhost/run_observer.h"
#include "host/simhost/session.h"
#include "host/simhost/signal_format.h"
#include "host/simhost/signal_output.h"

namespace simhost {

// What the chunks' readers found, for the notes after the run.
struct InputTotals {
  std::int64_t saturatedCells = 0;
  std::string firstSaturated;
};

struct ParallelRun {
  const SessionOptions& session;
  const RunOptions& options;
  BlockSession& first;   // the run's session, which one thread takes
  SignalReader& reader;  // its header read
  SignalOutput& output;  // begun
  RunObservers& observers;
  Progress& progress;
  std::uint64_t inputSize;  // 0 when not known
};

// Runs every remaining step of the input on up to `jobs` threads and writes
// their outputs. Returns the number of threads, or 0, having read nothing,
// when not even two can be had; the run then goes in sequence. Rows computed
// before an error are written, then the error is thrown, as in sequence.
int runInParallel(const ParallelRun& run, int jobs, InputTotals& totals);

}  // namespace simhost
