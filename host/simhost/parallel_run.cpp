#include "host/simhost/parallel_run.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "host/simhost/block_checker.h"

#if defined(__GLIBC__)
#include <pthread.h>
#endif

namespace simhost {
namespace {

// The input bytes of a chunk: large enough that handing it on costs little
// beside its conversion, small enough that the chunks in flight stay a few
// megabytes.
constexpr std::size_t kChunkBytes = 1 << 19;
// The stack of a thread: the block and the readers need little.
constexpr std::size_t kThreadStackBytes = 1 << 20;

// One chunk on its way: cut by the main thread, run by a worker, written by
// the main thread in order.
struct Slot {
  StepChunk in;
  std::unique_ptr<SignalReader> reader;            // of `in`, made by the main thread
  std::string out;                                 // the rows in the writer's form
  std::unique_ptr<RunCheck> statistics;            // null without the block's checker
  std::vector<std::vector<std::int32_t>> signals;  // each input's, each output's, for the plot
  std::int64_t saturatedCells = 0;
  std::string firstSaturated;
  std::exception_ptr error;  // what ended the chunk; `out` holds the rows before it
  bool done = false;
};

class Workers {
 public:
  Workers(const ParallelRun& run, std::vector<BlockSession*> sessions)
      : width_(static_cast<std::size_t>(run.options.width)),
        observers_(run.observers),
        plot_(run.observers.plots()),
        writer_(run.output.writer()) {
    for (BlockSession* session : sessions) {
      try {
        threads_.emplace_back([this, session] { work(*session); });
      } catch (const std::system_error&) {
        break;  // as many as the system gives
      }
    }
  }
  ~Workers() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  std::size_t size() const noexcept { return threads_.size(); }

  void submit(Slot& slot) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      slot.done = false;
      queue_.push_back(&slot);
    }
    ready_.notify_one();
  }

  void wait(const Slot& slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return slot.done; });
  }

 private:
  void work(BlockSession& block) {
    while (true) {
      Slot* slot = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        slot = queue_.front();
        queue_.pop_front();
      }
      runChunk(*slot, block);
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        slot->done = true;
      }
      finished_.notify_all();
    }
  }

  // The chunk's steps, as the run in sequence does them.
  void runChunk(Slot& slot, BlockSession& block) {
    const std::size_t width = width_;
    slot.out.clear();
    slot.error = nullptr;
    for (auto& signal : slot.signals) signal.clear();
    try {
      slot.statistics = observers_.partStatistics(slot.in.firstRow);
      const std::span<std::int32_t* const> inputs = block.inputSignals();
      const StepSignals step = hostBufferStep(block);
      const SignalWriter& writer = writer_;
      if (plot_) slot.signals.resize(step.inputs.size() + step.outputs.size());
      while (slot.reader->readStep(inputs)) {
        block.stepInPlace();
        writer.appendRows(slot.out, step.outputs, width);
        if (slot.statistics) slot.statistics->observe(step);
        if (plot_) {
          std::size_t k = 0;
          for (const auto* signals : {&step.inputs, &step.outputs})
            for (const std::int32_t* signal : *signals) {
              slot.signals[k].insert(slot.signals[k].end(), signal, signal + width);
              ++k;
            }
        }
      }
      block.checkGuards();
    } catch (...) {
      slot.error = std::current_exception();
      // Rows a block computed after writing outside its buffers are not
      // written.
      try {
        block.checkGuards();
      } catch (...) {
        slot.error = std::current_exception();
        slot.out.clear();
      }
    }
    slot.saturatedCells = slot.reader->saturatedCells();
    slot.firstSaturated = slot.reader->firstSaturated();
  }

  // What the threads read of the run, taken before they start.
  const std::size_t width_;
  const RunObservers& observers_;
  const bool plot_;
  const SignalWriter& writer_;
  std::mutex mutex_;
  std::condition_variable ready_, finished_;
  std::deque<Slot*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The plot's steps of a chunk, in order.
void observePlot(RunObservers& observers, const Slot& slot, std::size_t inputs, int width, int fl) {
  const std::size_t w = static_cast<std::size_t>(width);
  StepSignals step;
  step.elements = w;
  step.fl = fl;
  for (std::size_t i = 0; i + w <= slot.signals[0].size(); i += w) {
    step.inputs.clear();
    step.outputs.clear();
    for (std::size_t k = 0; k < slot.signals.size(); ++k)
      (k < inputs ? step.inputs : step.outputs).push_back(slot.signals[k].data() + i);
    observers.observePlot(step);
  }
}

}  // namespace

int runInParallel(const ParallelRun& run, int jobs, InputTotals& totals) {
#if defined(__GLIBC__)
  // Small stacks, so that the threads fit where the address space is tight.
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) == 0) {
    pthread_attr_setstacksize(&attributes, kThreadStackBytes);
    pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
  }
#endif
  // A session for each further thread, set up as the first; their warnings
  // are the first one's.
  std::vector<std::unique_ptr<BlockSession>> more;
  std::vector<BlockSession*> sessions{&run.first};
  for (int j = 1; j < jobs; ++j) {
    more.push_back(std::make_unique<BlockSession>(run.session, run.options.fractionLength,
                                                  run.options.width,
                                                  BlockSession::Warnings::sameAsEarlier));
    sessions.push_back(more.back().get());
  }
  std::vector<Slot> slots;
  std::optional<Workers> workers;
  try {
    slots.resize(2 * static_cast<std::size_t>(jobs));
    for (Slot& slot : slots) {
      slot.in.bytes.reserve(kChunkBytes + kChunkBytes / 4);
      slot.out.reserve(kChunkBytes);
    }
    workers.emplace(run, sessions);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (workers->size() < 2) return 0;

  const std::size_t depth = 2 * workers->size();
  // A chunk's rows, at most: so that its output, and the signals kept for the
  // plot, stay within kChunkBytes too where a row of them is longer than one
  // of the input (int32 words in, CSV text out).
  const std::size_t ports = std::size_t(run.first.inputCount() + run.first.outputCount());
  const std::size_t rowBytes = run.output.writer().maxRowBytes() +
                               (run.observers.plots() ? ports * sizeof(std::int32_t) : 0);
  const std::uint64_t maxRows = std::max<std::size_t>(1, kChunkBytes / rowBytes);
  std::uint64_t taken = 0, written = 0;
  bool inputDone = false;
  std::exception_ptr inputError;  // from cutting the input, after the chunks before it
  while (true) {
    while (!inputDone && taken - written < depth) {
      Slot& slot = slots[taken % depth];
      try {
        if (!run.reader.takeSteps(slot.in, kChunkBytes, maxRows)) {
          inputDone = true;
          break;
        }
        slot.reader = run.reader.chunkReader(slot.in);
      } catch (...) {
        inputError = std::current_exception();
        inputDone = true;
        break;
      }
      workers->submit(slot);
      ++taken;
    }
    if (written == taken) break;
    Slot& slot = slots[written % depth];
    workers->wait(slot);
    run.output.write(slot.out);
    if (slot.error) std::rethrow_exception(slot.error);
    if (slot.statistics) run.observers.mergeStatistics(*slot.statistics);
    if (run.observers.plots())
      observePlot(run.observers, slot, std::size_t(run.first.inputCount()), run.options.width,
                  run.options.fractionLength);
    if (slot.saturatedCells > 0 && totals.saturatedCells == 0)
      totals.firstSaturated = slot.firstSaturated;
    totals.saturatedCells += slot.saturatedCells;
    ++written;
    run.progress.update(
        slot.reader->rows(),
        run.inputSize != 0 ? double(run.reader.bytesRead()) / double(run.inputSize) : -1.0);
  }
  if (inputError) std::rethrow_exception(inputError);
  return static_cast<int>(workers->size());
}

}  // namespace simhost
