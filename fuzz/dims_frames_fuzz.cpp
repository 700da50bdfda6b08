// Dimension and frame methods against a model of their rules, on a strict
// stand-in host: fuzzed sequences of proposed DimsInfo for the five ports,
// frame settings of any value, host refusals switched on and off between
// calls, dimension services present or absent. After every call the host
// services called, their order and arguments, the ports' frame settings, the
// untouched attribute bits and errorStatus must be those the model predicts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "block/dims_frames.h"
#include "fuzz/fuzz_input.h"
#include "gateway/host_record_access.h"
#include "host/sim/instance_builder.h"

namespace {

using sim::HostService;

[[noreturn]] void fail(const std::string& what, const sim::HostInstance& host) {
  std::fprintf(stderr, "dims/frames model mismatch: %s\nhost trace:\n%s\n", what.c_str(),
               host.traceText().c_str());
  std::abort();
}

// A host-valid DimsInfo read from the input: numDims -1 to 4, dimensions -1
// (not yet known) to 7, width derived as a host derives it.
struct ProposedDims {
  DimsInfo info{};
  std::int32_t dims[4] = {};
};
void readDims(FuzzInput& in, ProposedDims& out) {
  const std::uint8_t shape = in.byte();
  out.info.numDims = static_cast<std::int32_t>(shape % 6) - 1;
  out.info.dims = out.dims;
  bool unknown = false;
  std::int32_t width = 1;
  for (std::int32_t i = 0; i < out.info.numDims; ++i) {
    out.dims[i] = static_cast<std::int32_t>(in.byte() % 9) - 1;
    if (out.dims[i] < 0) unknown = true;
    width *= out.dims[i] < 0 ? 1 : out.dims[i];
  }
  if (out.info.numDims > 0) {
    out.info.width = unknown ? -1 : width;
  } else {
    out.info.width = static_cast<std::int32_t>(in.byte() % 10) - 1;
    if (shape & 0x80) out.info.dims = nullptr;
  }
}

// What a port holds after the host stored `info` on it.
struct PortDimsState {
  std::int32_t width;
  std::vector<std::int32_t> dims;  // numDims entries
  std::int32_t numDims;
};
PortDimsState stored(const DimsInfo& info) {
  PortDimsState s{info.width, {}, info.numDims};
  if (info.numDims > 0) s.dims.assign(info.dims, info.dims + info.numDims);
  return s;
}
PortDimsState inputState(sim::HostInstance& host, std::int32_t p) {
  const InputPortRecord& r = host.input(p);
  PortDimsState s{r.width, {}, r.numDims};
  if (r.numDims > 0 && r.dims != nullptr) s.dims.assign(r.dims, r.dims + r.numDims);
  return s;
}

// Messages are compared by text: each translation unit may hold its own copy
// of a literal.
bool sameText(const char* a, const char* b) {
  return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

struct ExpectedCall {
  HostService service;
  std::int32_t port;
};

class Session {
 public:
  Session(FuzzInput& in, sim::InstanceOptions options) : in_(in), host_(options) {
    block_ = host_.block();
    block_->setNumInputPorts(block_->setNumInputPortsContext, 3);
    block_->setNumOutputPorts(block_->setNumOutputPortsContext, 2);
    for (std::int32_t p = 0; p < 3; ++p) host_.input(p).attributes = in_.uword();
    for (std::int32_t p = 0; p < 2; ++p) host_.output(p).attributes = in_.uword();
    host_.clearTrace();
  }

  void run() {
    while (in_.remaining() != 0) {
      switch (in_.byte() % 7) {
        case 0:
        case 1:
          inputDims();
          break;
        case 2:
          outputDims();
          break;
        case 3:
          frame();
          break;
        case 4:
          toggle(host_.refuse.inputDims, in_.byte() % 3);
          break;
        case 5:
          toggle(host_.refuse.outputDims, in_.byte() % 2);
          break;
        default:
          block_->errorStatus = nullptr;  // the host reads and clears it
          expectedError_ = nullptr;
          break;
      }
    }
  }

 private:
  static void toggle(std::set<std::int32_t>& refused, std::int32_t port) {
    if (!refused.erase(port)) refused.insert(port);
  }

  bool serviceAccepts(bool input, std::int32_t port) const {
    const auto& refused = input ? host_.refuse.inputDims : host_.refuse.outputDims;
    return refused.count(port) == 0;
  }

  void inputDims() {
    const std::int32_t p = in_.byte() % 3;
    ProposedDims proposed;
    readDims(in_, proposed);

    // The model, on the ports as they are now.
    std::vector<ExpectedCall> calls;
    PortDimsState ports[3] = {inputState(host_, 0), inputState(host_, 1), inputState(host_, 2)};
    const bool inService = block_->hostContext->setInputPortDimsInfo != nullptr;
    const bool outService = block_->hostContext->setOutputPortDimsInfo != nullptr;
    const char* error = expectedError_;
    [&] {
      if (inService) {
        calls.push_back({HostService::setInputPortDimsInfo, p});
        if (!serviceAccepts(true, p)) return;
        ports[p] = stored(proposed.info);
      }
      if (ports[p].numDims != 1 && ports[p].numDims != 2) {
        error = kInputNot1DOr2DMessage;
        return;
      }
      for (const auto& port : ports)
        if (port.width == -1) return;
      const bool same = ports[0].numDims == ports[1].numDims &&
                        ports[1].numDims == ports[2].numDims &&
                        (ports[0].numDims <= 0 ||
                         (ports[0].dims == ports[1].dims && ports[1].dims == ports[2].dims));
      if (!same) {
        error = kInputsDifferInDimsMessage;
        return;
      }
      if (host_.output(0).width == -1 && outService) {
        calls.push_back({HostService::setOutputPortDimsInfo, 0});
        if (!serviceAccepts(false, 0)) return;
      }
      if (host_.output(1).width == -1 && outService) {
        calls.push_back({HostService::setOutputPortDimsInfo, 1});
      }
    }();

    const std::size_t before = host_.trace().size();
    const auto attributes = snapshotAttributes();
    mdlSetInputPortDimensionInfo(block_, p, &proposed.info);
    check("mdlSetInputPortDimensionInfo", before, calls, &proposed.info, error, attributes);
  }

  void outputDims() {
    const std::int32_t p = in_.byte() % 2;
    ProposedDims proposed;
    readDims(in_, proposed);
    std::vector<ExpectedCall> calls;
    if (block_->hostContext->setOutputPortDimsInfo != nullptr)
      calls.push_back({HostService::setOutputPortDimsInfo, p});
    const std::size_t before = host_.trace().size();
    const auto attributes = snapshotAttributes();
    mdlSetOutputPortDimensionInfo(block_, p, &proposed.info);
    check("mdlSetOutputPortDimensionInfo", before, calls, &proposed.info, expectedError_,
          attributes);
  }

  void frame() {
    const std::int32_t p = in_.byte() % 3;
    const std::uint8_t pick = in_.byte();
    const std::int32_t value = pick < 200 ? static_cast<std::int32_t>(pick % 6) - 2 : in_.word();
    const std::uint32_t m = value == -1 ? 3u : (static_cast<std::uint32_t>(value) & 1u);

    std::uint32_t in[3];
    std::uint32_t out[2];
    for (std::int32_t i = 0; i < 3; ++i) in[i] = host_.input(i).attributes;
    for (std::int32_t i = 0; i < 2; ++i) out[i] = host_.output(i).attributes;
    in[p] = setField(kInputFrameSetting, in[p], m);
    for (auto& a : in)
      if (getField(kInputFrameSetting, a) & 2u) a = setField(kInputFrameSetting, a, m);
    for (auto& a : out)
      if (getField(kOutputFrameSetting, a) & 2u) a = setField(kOutputFrameSetting, a, m);

    const std::size_t before = host_.trace().size();
    mdlSetInputPortFrameData(block_, p, value);
    if (host_.trace().size() != before) fail("the frame method called a host service", host_);
    if (!sameText(block_->errorStatus, expectedError_))
      fail("the frame method changed errorStatus", host_);
    for (std::int32_t i = 0; i < 3; ++i)
      if (host_.input(i).attributes != in[i])
        fail("input " + std::to_string(i) + " attributes after frame value " +
                 std::to_string(value) + ": " + hex(host_.input(i).attributes) + ", want " +
                 hex(in[i]),
             host_);
    for (std::int32_t i = 0; i < 2; ++i)
      if (host_.output(i).attributes != out[i])
        fail("output " + std::to_string(i) + " attributes after frame value " +
                 std::to_string(value) + ": " + hex(host_.output(i).attributes) + ", want " +
                 hex(out[i]),
             host_);
  }

  std::vector<std::uint32_t> snapshotAttributes() {
    return {host_.input(0).attributes, host_.input(1).attributes, host_.input(2).attributes,
            host_.output(0).attributes, host_.output(1).attributes};
  }

  static std::string hex(std::uint32_t word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", word);
    return text;
  }

  void check(const char* method, std::size_t before, const std::vector<ExpectedCall>& calls,
             const DimsInfo* passed, const char* error,
             const std::vector<std::uint32_t>& attributes) {
    const auto& trace = host_.trace();
    if (trace.size() - before != calls.size())
      fail(std::string(method) + ": " + std::to_string(trace.size() - before) +
               " service calls, model says " + std::to_string(calls.size()),
           host_);
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const sim::TraceEntry& e = trace[before + i];
      if (e.service != calls[i].service || e.argument != calls[i].port || e.dimsInfo != passed)
        fail(std::string(method) + ": call " + std::to_string(i) + " is " + e.text(), host_);
    }
    if (!sameText(block_->errorStatus, error))
      fail(std::string(method) + ": errorStatus \"" +
               (block_->errorStatus ? block_->errorStatus : "(null)") + "\", model says \"" +
               (error ? error : "(null)") + "\"",
           host_);
    if (snapshotAttributes() != attributes)
      fail(std::string(method) + " changed attributes", host_);
    if (const std::string damage = host_.guardDamage(); !damage.empty()) fail(damage, host_);
    expectedError_ = error;
  }

  FuzzInput& in_;
  sim::HostInstance host_;
  BlockInstance* block_ = nullptr;
  const char* expectedError_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t services = in.byte();
  sim::InstanceOptions options;
  options.setInputPortDimsInfo = (services & 1u) == 0;
  options.setOutputPortDimsInfo = (services & 2u) == 0;
  Session session(in, options);
  session.run();
  return 0;
}
