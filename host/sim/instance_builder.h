// A strict stand-in host for one block instance: builds the BlockInstance with
// its HostContext, extension table, sample-time arrays and port services the
// way a host does, owns everything it hands out, traces every service call and
// aborts with a clear message when the block misuses a service.
//
//   sim::HostInstance host;                     // every service offered, accepting
//   host.refuse.inputDims.insert(1);            // ...but refuse input port 1's dims
//   mdlDeclareSizes(host.block());
//   host.trace();                               // what the block asked for, in order
//
// Services run on the host's thread only; an instance must outlive every call
// into the module that uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gateway/host_records.h"
#include "host/sim/guarded_signal.h"

namespace sim {

enum class HostService {
  setNumInputPorts,
  setNumOutputPorts,
  setInputPortDimsInfo,
  setOutputPortDimsInfo,
  dataTypeSize,
};
const char* serviceName(HostService service) noexcept;

// One service call as the host saw it.
struct TraceEntry {
  HostService service;
  std::int32_t argument;     // count, port index or data type id
  const DimsInfo* dimsInfo;  // dims services: the pointer passed; else null
  std::int32_t width;        // dims services: the DimsInfo's fields
  std::int32_t numDims;
  std::vector<std::int32_t> dims;  // dims services: a copy of the dims passed
  std::int32_t result;             // what the service answered
  std::string text() const;        // e.g. "setInputPortDimsInfo(1, w4 [4]) -> 1"
};

// What the services refuse (answer 0 and change nothing). May change at any time.
struct Refusals {
  bool setNumInputPorts = false;
  bool setNumOutputPorts = false;
  std::set<std::int32_t> inputDims;   // input ports whose dimensions are refused
  std::set<std::int32_t> outputDims;  // output ports whose dimensions are refused
};

// Size in bytes of the built-in data type ids 0 to 8.
inline constexpr std::int32_t kBuiltInTypeSizes[9] = {8, 4, 1, 1, 2, 2, 4, 4, 1};

struct InstanceOptions {
  std::string moduleName = "brennoquax";
  std::string path = "model/brennoquax";
  std::int32_t mode = 0;  // HostContext mode (1 = stand-alone)
  // Services offered; false leaves the slot null.
  bool setNumInputPorts = true;
  bool setNumOutputPorts = true;
  bool setInputPortDimsInfo = true;
  bool setOutputPortDimsInfo = true;
  bool dataTypeSize = true;
  // What a port-count service puts in every record it allocates; set host bits
  // of attributes here to see that the block keeps them.
  InputPortRecord inputTemplate{-1, 0, -1, 0, nullptr, 1, 0u, nullptr, -1};
  OutputPortRecord outputTemplate{-1, -1, 0, nullptr, 1, 0u};
  std::int32_t sampleTimeSlots = 1;  // elements of sampleTimes and offsetTimes
  // The data type property service, copied into hostContext->dataTypeAccess
  // (the fixed-point library's host side supplies it).
  DataTypeAccess* dataTypeAccess = nullptr;
  bool printTrace = false;  // also print every trace entry to stderr
};

class HostInstance {
 public:
  explicit HostInstance(InstanceOptions options = {});
  ~HostInstance();
  HostInstance(const HostInstance&) = delete;
  HostInstance& operator=(const HostInstance&) = delete;

  BlockInstance* block() noexcept { return &block_; }
  HostContext* context() noexcept { return &context_; }
  ExtMethodTable* extMethods() noexcept { return &ext_; }

  Refusals refuse;

  // Records, checked: aborts unless the port exists.
  InputPortRecord& input(std::int32_t port);
  OutputPortRecord& output(std::int32_t port);
  // The dimensions the host stored on a port (empty while none were stored).
  const std::vector<std::int32_t>& storedInputDims(std::int32_t port) const;
  const std::vector<std::int32_t>& storedOutputDims(std::int32_t port) const;

  // Settings a host makes before it calls the block.
  void setRoot(BlockInstance* root) noexcept { block_.root = root; }
  void setModuleName(std::string name);
  void setPath(std::string path);
  void setCallArg(std::int32_t value) noexcept;
  void setIntArg(std::int32_t value) noexcept { context_.intArg = value; }
  void setDimsArg(const DimsInfo* dims) noexcept { context_.dimsArg = dims; }
  void setSampleTimeArgs(double period, double offset) noexcept;
  // numParamsPassed and params; the arrays stay the caller's.
  void setParams(std::vector<const vyArray*> params);
  void setDataTypeAccess(DataTypeAccess* access) noexcept { context_.dataTypeAccess = access; }
  // Size the size service answers for a registered id (9 and above).
  void setDataTypeSize(std::int32_t id, std::int32_t bytes);

  // Signal buffers of `count` int32 elements, zero-filled, with kGuardWords
  // guard words on each side; the port's `signal` points at element 0.
  std::int32_t* giveInputSignal(std::int32_t port, std::int32_t count);
  std::int32_t* giveOutputSignal(std::int32_t port, std::int32_t count);
  // Empty when every guard word (signals and sample-time arrays) is intact;
  // otherwise one line per damaged word, with its raw value in hex.
  std::string guardDamage() const;

  const std::vector<TraceEntry>& trace() const noexcept { return trace_; }
  std::string traceText() const;  // entries' texts, one per line
  std::int32_t callCount(HostService service) const noexcept;
  void clearTrace() noexcept { trace_.clear(); }

 private:
  struct PortDims {
    std::vector<std::int32_t> dims;
  };
  // One direction's ports: the records the block sees, the arrays a later
  // count replaced (kept alive, as a host's would, in case the block still
  // holds them), the dimensions stored per port, and whether a count was set.
  template <typename Record>
  struct PortSide {
    std::vector<Record> records;
    std::vector<std::vector<Record>> retired;
    std::vector<PortDims> dims;
    bool countSet = false;
    // `count` copies of `blank` in place of the records; null for no ports.
    Record* replace(std::int32_t count, const Record& blank) {
      retired.push_back(std::move(records));
      records.assign(static_cast<std::size_t>(count), blank);
      dims.assign(static_cast<std::size_t>(count), PortDims{});
      countSet = true;
      return count > 0 ? records.data() : nullptr;
    }
  };

  static std::int32_t serveNumInputPorts(void* context, std::int32_t count);
  static std::int32_t serveNumOutputPorts(void* context, std::int32_t count);
  // The dimension service of one direction, setInputPortDimsInfo or
  // setOutputPortDimsInfo.
  template <HostService Service>
  static std::int32_t serveDims(BlockInstance* block, std::int32_t port, const DimsInfo* info);
  static std::int32_t serveDataTypeSize(void* context, std::int32_t id);

  bool acceptPortCount(HostService service, std::int32_t count, bool refused);
  std::int32_t storeDims(HostService service, std::int32_t port, const DimsInfo* info);
  std::int32_t* giveSignal(void** slot, const std::string& label, std::int32_t count);
  void record(TraceEntry entry);

  InstanceOptions options_;
  BlockInstance block_{};
  HostContext context_{};
  ExtMethodTable ext_{};
  std::string moduleName_;
  std::string path_;
  std::vector<const vyArray*> params_;
  PortSide<InputPortRecord> inputs_;
  PortSide<OutputPortRecord> outputs_;
  std::vector<double> sampleTimes_;  // guard, slots, guard
  std::vector<double> offsetTimes_;
  std::vector<GuardedSignal> signals_;
  std::vector<std::pair<std::int32_t, std::int32_t>> registeredSizes_;
  std::vector<TraceEntry> trace_;
};

}  // namespace sim
