/*
 * Builds a block instance for a module to run against and plays the host's side of it. The
 * constructor points the instance's service pointers at static functions here, and each of these
 * finds its HostInstance again, from the context or, for dimensions, from the block's address. A
 * request is checked, traced and then either refused with 0 or stored in host-owned memory that
 * the block's records point into. A broken contract aborts the process through misuse. Port counts
 * come first, because dimensions and signals need an existing port record.
 */
#include "host/sim/instance_builder.h"

#include <bit>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unordered_set>
#include <utility>

#include "gateway/host_record_access.h"

namespace sim {

namespace {

// Guard around the sample-time arrays: the signals' guard word twice.
inline constexpr std::uint64_t kGuardDoubleBits = std::uint64_t{kGuardWord} << 32 | kGuardWord;

// Every live host instance; services check that they serve one of these.
std::unordered_set<const HostInstance*>& liveHosts() {
  // Built on first use, so an instance with static storage in another source file can register
  // itself whatever the initialization order.
  static std::unordered_set<const HostInstance*> hosts;
  return hosts;
}

[[noreturn]] __attribute__((format(printf, 1, 2))) void misuse(const char* format, ...) {
  std::fputs("simhost: misuse: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  // abort need not flush open streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

HostInstance* hostOf(void* context, const char* service) {
  auto* host = static_cast<HostInstance*>(context);
  // The pointer is only looked up, not followed, until the set confirms it; a context whose
  // instance was destroyed is therefore reported instead of read.
  if (host == nullptr || liveHosts().count(host) == 0) {
    misuse("%s called with a context that is no live host instance", service);
  }
  return host;
}

// Width 6 with dims {2, 3} gives "w6 [2x3]"; width -1 with numDims -1 gives "w-1 [dynamic]".
std::string dimsText(std::int32_t width, std::int32_t numDims,
                     const std::vector<std::int32_t>& dims) {
  std::string text = "w" + std::to_string(width) + " [";
  if (numDims < 0) text += "dynamic";
  for (std::size_t i = 0; i < dims.size(); ++i) text += (i ? "x" : "") + std::to_string(dims[i]);
  return text + "]";
}

}  // namespace

const char* serviceName(HostService service) noexcept {
  // There is no default label, so a compiler can warn about an enumerator without a case; a value
  // outside the cases ends at the "?" below.
  switch (service) {
    case HostService::setNumInputPorts:
      return "setNumInputPorts";
    case HostService::setNumOutputPorts:
      return "setNumOutputPorts";
    case HostService::setInputPortDimsInfo:
      return "setInputPortDimsInfo";
    case HostService::setOutputPortDimsInfo:
      return "setOutputPortDimsInfo";
    case HostService::dataTypeSize:
      return "dataTypeSizeService";
  }
  return "?";
}

// A dims call reads like "setInputPortDimsInfo(0, w6 [2x3]) -> 1", the others like
// "setNumInputPorts(2) -> 1".
std::string TraceEntry::text() const {
  std::string s = std::string(serviceName(service)) + "(" + std::to_string(argument);
  if (service == HostService::setInputPortDimsInfo ||
      service == HostService::setOutputPortDimsInfo) {
    s += ", " + dimsText(width, numDims, dims);
  }
  return s + ") -> " + std::to_string(result);
}

// moduleName_ and path_ are copied out of options_, not out of the moved-from parameter, so the
// class has to declare options_ before them.
HostInstance::HostInstance(InstanceOptions options)
    : options_(std::move(options)), moduleName_(options_.moduleName), path_(options_.path) {
  if (options_.sampleTimeSlots < 0) misuse("sampleTimeSlots %d < 0", options_.sampleTimeSlots);
  liveHosts().insert(this);

  // From here on the block holds addresses inside this object (strings, contexts, itself as root),
  // so the instance must stay where it was built.
  block_.moduleName = moduleName_.c_str();
  block_.path = path_.c_str();
  block_.root = &block_;
  // A service switched off in the options shows up as a null pointer, while its context is set
  // regardless.
  block_.setNumInputPorts = options_.setNumInputPorts ? &serveNumInputPorts : nullptr;
  block_.setNumInputPortsContext = this;
  block_.setNumOutputPorts = options_.setNumOutputPorts ? &serveNumOutputPorts : nullptr;
  block_.setNumOutputPortsContext = this;
  block_.extMethods = &ext_;
  block_.hostContext = &context_;
  block_.dataTypeSizeContext = this;
  block_.dataTypeSizeService = options_.dataTypeSize ? &serveDataTypeSize : nullptr;

  // The pattern's exponent bits are 0x5EA, which makes it an ordinary finite double rather than a
  // NaN, and copying it keeps its bits.
  const double guard = std::bit_cast<double>(kGuardDoubleBits);
  const auto slots = static_cast<std::size_t>(options_.sampleTimeSlots);
  // One extra element at each end is the guard: 1 slot gives {guard, 0.0, guard}.
  sampleTimes_.assign(slots + 2, guard);
  offsetTimes_.assign(slots + 2, guard);
  for (std::size_t i = 1; i <= slots; ++i) sampleTimes_[i] = offsetTimes_[i] = 0.0;
  // The module's element 0 is index 1 here. With 0 slots this is the address of the closing guard,
  // so even a write to element 0 shows in guardDamage().
  block_.sampleTimes = sampleTimes_.data() + 1;
  block_.offsetTimes = offsetTimes_.data() + 1;

  context_.mode = options_.mode;
  context_.setInputPortDimsInfo =
      options_.setInputPortDimsInfo ? &serveDims<HostService::setInputPortDimsInfo> : nullptr;
  context_.setOutputPortDimsInfo =
      options_.setOutputPortDimsInfo ? &serveDims<HostService::setOutputPortDimsInfo> : nullptr;
  context_.dataTypeAccess = options_.dataTypeAccess;
}

HostInstance::~HostInstance() {
  // After this, hostOf and serveDims no longer recognise the instance, and a late service call
  // ends in misuse.
  liveHosts().erase(this);
}

InputPortRecord& HostInstance::input(std::int32_t port) {
  if (port < 0 || static_cast<std::size_t>(port) >= inputs_.records.size()) {
    misuse("input port %d does not exist (%d input ports)", port,
           static_cast<int>(inputs_.records.size()));
  }
  return inputs_.records[static_cast<std::size_t>(port)];
}

OutputPortRecord& HostInstance::output(std::int32_t port) {
  if (port < 0 || static_cast<std::size_t>(port) >= outputs_.records.size()) {
    misuse("output port %d does not exist (%d output ports)", port,
           static_cast<int>(outputs_.records.size()));
  }
  return outputs_.records[static_cast<std::size_t>(port)];
}

// The reference is to the host's own vector, which the next accepted dims call for the port
// overwrites; copy it to compare before and after.
const std::vector<std::int32_t>& HostInstance::storedInputDims(std::int32_t port) const {
  if (port < 0 || static_cast<std::size_t>(port) >= inputs_.dims.size()) {
    misuse("input port %d does not exist", port);
  }
  return inputs_.dims[static_cast<std::size_t>(port)].dims;
}

const std::vector<std::int32_t>& HostInstance::storedOutputDims(std::int32_t port) const {
  if (port < 0 || static_cast<std::size_t>(port) >= outputs_.dims.size()) {
    misuse("output port %d does not exist", port);
  }
  return outputs_.dims[static_cast<std::size_t>(port)].dims;
}

void HostInstance::setModuleName(std::string name) {
  moduleName_ = std::move(name);
  // Assigning the string may replace its buffer, so the block's pointer is taken anew; one that
  // was read earlier may no longer be valid.
  block_.moduleName = moduleName_.c_str();
}

void HostInstance::setPath(std::string path) {
  path_ = std::move(path);
  block_.path = path_.c_str();
}

void HostInstance::setCallArg(std::int32_t value) noexcept {
  setSizesWord(&block_, SizesWord::callArg, value);
}

void HostInstance::setSampleTimeArgs(double period, double offset) noexcept {
  context_.sampleTimeArg = period;
  context_.offsetTimeArg = offset;
}

void HostInstance::setParams(std::vector<const vyArray*> params) {
  // Only the pointers are kept. The arrays stay the caller's and must live as long as the module
  // may read them.
  params_ = std::move(params);
  block_.numParamsPassed = static_cast<std::int32_t>(params_.size());
  block_.params = params_.empty() ? nullptr : params_.data();
}

void HostInstance::setDataTypeSize(std::int32_t id, std::int32_t bytes) {
  // Ids 0 to 8 are answered from kBuiltInTypeSizes, so a size stored for one of them would never
  // be used.
  if (id < 9) misuse("setDataTypeSize: id %d is not a registered id (9 and above)", id);
  // An existing entry is overwritten, which keeps one entry per id for the lookup in
  // serveDataTypeSize.
  for (auto& entry : registeredSizes_) {
    if (entry.first == id) {
      entry.second = bytes;
      return;
    }
  }
  registeredSizes_.emplace_back(id, bytes);
}

std::int32_t* HostInstance::giveSignal(void** slot, const std::string& label, std::int32_t count) {
  if (count < 0) misuse("%s: signal of %d elements", label.c_str(), count);
  // Each call adds a buffer. An earlier one for the same port stays in signals_ and is still
  // checked by guardDamage(). A count of 0 gives a non-null address, that of the closing guard
  // words.
  signals_.emplace_back(label, count);
  std::int32_t* elements = signals_.back().data();
  *slot = elements;
  return elements;
}

std::int32_t* HostInstance::giveInputSignal(std::int32_t port, std::int32_t count) {
  return giveSignal(&input(port).signal, "input " + std::to_string(port), count);
}

std::int32_t* HostInstance::giveOutputSignal(std::int32_t port, std::int32_t count) {
  return giveSignal(&output(port).signal, "output " + std::to_string(port), count);
}

std::string HostInstance::guardDamage() const {
  std::string report;
  for (const GuardedSignal& signal : signals_) report += signal.damage();
  const std::pair<const char*, const std::vector<double>*> arrays[] = {
      {"sampleTimes", &sampleTimes_}, {"offsetTimes", &offsetTimes_}};
  for (const auto& [name, values] : arrays) {
    for (std::size_t i : {std::size_t{0}, values->size() - 1}) {
      // Compared as bits, so that any changed bit counts as damage.
      const auto bits = std::bit_cast<std::uint64_t>((*values)[i]);
      if (bits != kGuardDoubleBits) {
        char line[160];
        // Positions are given as the module counts them: with 1 slot, the guards at indices 0 and
        // 2 are reported as elements -1 and 1.
        std::snprintf(line, sizeof line, "%s: guard at element %ld is 0x%016" PRIX64 "\n", name,
                      static_cast<long>(i) - 1, bits);
        report += line;
      }
    }
  }
  return report;
}

std::string HostInstance::traceText() const {
  std::string text;
  for (const TraceEntry& entry : trace_) text += entry.text() + "\n";
  return text;
}

std::int32_t HostInstance::callCount(HostService service) const noexcept {
  std::int32_t n = 0;
  // The comparison adds 1 for a match. Refused calls count too, since they are traced as well.
  for (const TraceEntry& entry : trace_) n += entry.service == service;
  return n;
}

void HostInstance::record(TraceEntry entry) {
  // Printed before the entry is moved into the trace, which would leave it without usable
  // contents.
  if (options_.printTrace) std::fprintf(stderr, "simhost: %s\n", entry.text().c_str());
  trace_.push_back(std::move(entry));
}

// ---- services -------------------------------------------------------------

// Checks and traces a port-count call; false when the host refuses the count.
bool HostInstance::acceptPortCount(HostService service, std::int32_t count, bool refused) {
  if (count < 0) misuse("%s with a negative count %d", serviceName(service), count);
  // Traced before the caller acts on the answer, so a refused call also appears, with result 0.
  record({service, count, nullptr, 0, 0, {}, refused ? 0 : 1});
  return !refused;
}

std::int32_t HostInstance::serveNumInputPorts(void* context, std::int32_t count) {
  HostInstance* host = hostOf(context, "setNumInputPorts");
  if (!host->acceptPortCount(HostService::setNumInputPorts, count, host->refuse.setNumInputPorts))
    return 0;
  // Reached only when the count is accepted; a refusal leaves the earlier records and count in
  // place. Pointer and count are updated together so that the block describes one set of ports.
  host->block_.inputPorts = host->inputs_.replace(count, host->options_.inputTemplate);
  setSizesWord(&host->block_, SizesWord::numInputPorts, count);
  return 1;
}

std::int32_t HostInstance::serveNumOutputPorts(void* context, std::int32_t count) {
  HostInstance* host = hostOf(context, "setNumOutputPorts");
  if (!host->acceptPortCount(HostService::setNumOutputPorts, count, host->refuse.setNumOutputPorts))
    return 0;
  host->block_.outputPorts = host->outputs_.replace(count, host->options_.outputTemplate);
  setSizesWord(&host->block_, SizesWord::numOutputPorts, count);
  return 1;
}

template <HostService Service>
std::int32_t HostInstance::serveDims(BlockInstance* block, std::int32_t port,
                                     const DimsInfo* info) {
  // The dims services receive the block and no context, so the owner is found by comparing block
  // addresses. The template parameter gives each of the two services its own function that knows
  // which one it is.
  for (const HostInstance* host : liveHosts()) {
    if (&host->block_ == block)
      return const_cast<HostInstance*>(host)->storeDims(Service, port, info);
  }
  misuse("%s called with an instance that no live host built", serviceName(Service));
}

// Stores a DimsInfo on a port: the dims go into host storage and the width is
// derived from them (-1 when one of them is not yet known).
std::int32_t HostInstance::storeDims(HostService service, std::int32_t port, const DimsInfo* info) {
  const bool isInput = service == HostService::setInputPortDimsInfo;
  const char* name = serviceName(service);
  // A count of 0 and a count never set both leave no records; countSet tells them apart, so a
  // wrong call order gets its own message.
  if (!(isInput ? inputs_.countSet : outputs_.countSet)) {
    misuse("%s(%d) before the port count was set", name, port);
  }
  const std::size_t ports = isInput ? inputs_.records.size() : outputs_.records.size();
  if (port < 0 || static_cast<std::size_t>(port) >= ports) {
    misuse("%s: port %d out of range (%d ports)", name, port, static_cast<int>(ports));
  }
  if (info == nullptr) misuse("%s(%d): null DimsInfo", name, port);
  // Both -1 (dynamic) and 0 pass without a dims vector; only a positive numDims needs one.
  if (info->numDims < -1) misuse("%s(%d): numDims %d", name, port, info->numDims);
  if (info->numDims > 0 && info->dims == nullptr) {
    misuse("%s(%d): %d dims but a null dims vector", name, port, info->numDims);
  }

  std::vector<std::int32_t> dims;
  // Copied because the array belongs to the caller and may be gone after the call.
  if (info->numDims > 0) dims.assign(info->dims, info->dims + info->numDims);
  std::int32_t width = info->width;
  if (info->numDims > 0) {
    std::int64_t product = 1;
    bool unknown = false;
    for (std::int32_t d : dims) {
      if (d < -1) misuse("%s(%d): dimension %d", name, port, d);
      if (d == -1) {
        unknown = true;
      } else {
        // The product is checked after every step, so both factors stay below 2^31 and the 64-bit
        // result cannot overflow.
        product *= d;
        if (product > std::numeric_limits<std::int32_t>::max()) {
          misuse("%s(%d): the dims give more than 2^31-1 elements", name, port);
        }
      }
    }
    // Dims {2, 3} give 6, and {-1, 3} give -1. The caller's width must say the same, or the call
    // is misuse.
    width = unknown ? -1 : static_cast<std::int32_t>(product);
    if (width != info->width) {
      misuse("%s(%d): DimsInfo width %d does not match its dims %s", name, port, info->width,
             dimsText(width, info->numDims, dims).c_str());
    }
  } else if (width < -1) {
    // Without dims nothing can confirm the width, so any value from -1 up is taken as given.
    misuse("%s(%d): width %d", name, port, width);
  }

  const std::set<std::int32_t>& refused = isInput ? refuse.inputDims : refuse.outputDims;
  // Refusal is decided after the checks, so a port set to refuse still aborts on a malformed
  // DimsInfo.
  const std::int32_t result = refused.count(port) ? 0 : 1;
  // The entry gets its own copy of dims, because the vector is moved into the port's storage
  // below.
  record({service, port, info, info->width, info->numDims, dims, result});
  if (result == 0) return 0;

  const auto index = static_cast<std::size_t>(port);
  if (isInput) {
    std::vector<std::int32_t>& stored = inputs_.dims[index].dims;
    stored = std::move(dims);
    InputPortRecord& record = inputs_.records[index];
    record.width = width;
    record.numDims = info->numDims;
    // Taken after the move, so that it points into the host's vector and not the local one;
    // without dims it is null.
    record.dims = stored.empty() ? nullptr : stored.data();
  } else {
    // An output record receives just the width; its dims are read back through storedOutputDims.
    outputs_.dims[index].dims = std::move(dims);
    outputs_.records[index].width = width;
  }
  return 1;
}

std::int32_t HostInstance::serveDataTypeSize(void* context, std::int32_t id) {
  HostInstance* host = hostOf(context, "dataTypeSizeService");
  std::int32_t bytes = 0;  // a type the host cannot size
  // Built-in ids index the size table directly. Others, negative ones included, are searched among
  // the sizes given to setDataTypeSize and keep 0 when absent: an unsized id 9 is traced as
  // "dataTypeSizeService(9) -> 0".
  if (id >= 0 && id < 9) {
    bytes = kBuiltInTypeSizes[id];
  } else {
    for (const auto& entry : host->registeredSizes_) {
      if (entry.first == id) bytes = entry.second;
    }
  }
  host->record({HostService::dataTypeSize, id, nullptr, 0, 0, {}, bytes});
  return bytes;
}

}  // namespace sim
