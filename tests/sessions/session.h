// One seeded random host session of the loaded module: one block instance, or
// two of them in one host with their calls interleaved, each an
// initialization on a strict stand-in host instance with random services,
// refusals, paths, names and host words, then method calls in random order,
// through the entry point or the slots, with random proposals, faults
// injected into the fixed-point library, and outputs at random widths.
//
// Every call's outcome is predicted by the models of tests/model and
// compared in full: errorStatus (text, or address for a library text), every
// port's data type id, width, dimensions and frame setting, the sizes words,
// the host services called and their arguments, the property requests and
// registration calls, each warning's text. Beyond the model: every other
// field of the records unchanged, guard words intact, signals of the ports
// the call may not write unchanged, and the output step allocation-free and
// equal to the 64-bit reference where the fraction length lies in its domain.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/sim/instance_builder.h"
#include "host/sim/module_loader.h"
#include "tests/model/fixed_point_library_model.h"
#include "tests/model/instance_model.h"
#include "tests/sessions/random_numbers.h"
#include "tests/sessions/session_stats.h"

namespace sessions {

// A difference between the module and the model, or a broken invariant.
struct Failure {
  std::string what;
};

struct SessionOptions {
  int instances = 1;  // 1, or 2: two blocks of different types and widths in one host
  bool verbose = false;
};

class Session {
 public:
  Session(const sim::LoadedModule& module, std::uint64_t seed, Stats& stats,
          SessionOptions options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void run();  // throws Failure
  const std::vector<std::string>& log() const { return log_; }

 private:
  // One block instance under test, its host and its prediction.
  struct Subject {
    std::string name;  // in the call log when there are two
    std::string path;
    sim::InstanceOptions options;
    std::unique_ptr<sim::HostInstance> host;
    std::unique_ptr<sim::HostInstance> rootHost;  // when errors go to another instance
    BlockInstance* block = nullptr;
    BlockInstance* root = nullptr;
    model::Instance want;
    bool live = false;  // initialized and fully declared
    std::int32_t* signals[model::kPortCount] = {};
    std::int32_t signalCount[model::kPortCount] = {};
  };
  struct Snapshot {
    BlockInstance block;
    HostContext context;
    ExtMethodTable ext;
    std::vector<InputPortRecord> inputs;
    std::vector<OutputPortRecord> outputs;
    std::size_t traceSize;
    std::vector<std::vector<std::int32_t>> signals;
  };

  [[noreturn]] void fail(const std::string& what) const;
  void note(const std::string& line);

  void setUpLibraries();
  std::unique_ptr<Subject> makeSubject(int index);
  void standAloneCalls();
  bool initialize(Subject& s);
  void settle(Subject& s, std::int32_t typeId, std::int32_t width);
  void step();

  // Calls on the current subject, with their arguments chosen by the caller.
  void dataTypeCall(bool input, std::int32_t port, std::int32_t id);
  void dimsCall(bool input, std::int32_t port, const DimsInfo* info, bool widthFlag);
  void frameCall(std::int32_t port, std::int32_t value);
  void otherFlagCall(double flag);
  void sampleTimeCall();
  void outputsCall();
  // Random arguments for them.
  void randomDataTypeCall();
  void randomDimsCall();
  void armFault();
  void changeHost();

  // A method call through the entry point, or now and then straight through the slot.
  void invoke(double flag, const sim::MethodArgs& args, void (*direct)(BlockInstance*));
  double flagValue(double flag);
  std::int32_t pickId();

  // Checks.
  std::vector<Snapshot> prepare(const sim::MethodArgs& args);
  std::vector<Snapshot> snapshotAll();
  Snapshot snapshot(Subject& s);
  void checkAll(const std::vector<Snapshot>& before, const std::string& call,
                const DimsInfo* passed, const Subject* outputsWritten);
  void checkSubject(Subject& s, const Snapshot& before, const std::string& call,
                    const DimsInfo* passed, bool outputsWritten);
  void checkErrorStatus(Subject& s, const std::string& call);
  void checkPorts(Subject& s, const Snapshot* before, const std::string& call);
  void checkServiceCalls(Subject& s, std::size_t from, const std::string& call,
                         const DimsInfo* passed);
  void checkLibraries(const std::string& call);

  const sim::LoadedModule& module_;
  Rng rng_;
  Stats& stats_;
  SessionOptions options_;
  std::vector<std::string> log_;

  model::FixedPointLibrary library_;
  std::vector<std::unique_ptr<Subject>> subjects_;
  Subject* current_ = nullptr;
  std::vector<const char*> injectedTexts_;  // each arming hands out its own copy
  std::vector<std::unique_ptr<DimsInfo>> dimsInfos_;
  std::vector<std::unique_ptr<std::int32_t[]>> dimsStore_;
  std::int32_t registrationCallsChecked_ = 0;
  int warningsChecked_ = 0;
  // Where the module's composed warnings were handed over from.
  const char* inputWarningBuffer_ = nullptr;
  const char* outputWarningBuffer_ = nullptr;
};

}  // namespace sessions
