// Dimension and frame methods against the model of their rules
// (tests/model/dims_rules.h), on a strict stand-in host: fuzzed sequences of
// proposed DimsInfo for the five ports, frame settings of any value, host
// refusals switched on and off between calls, dimension services present or
// absent. After every call the host services called, their order and
// arguments, the ports' dimensions and frame settings, the untouched
// attribute bits and errorStatus must be those the model predicts.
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
#include "tests/model/dims_rules.h"
#include "tests/model/instance_model.h"

using namespace inverse_park_block;

namespace {

using sim::HostService;

// Aborting is what makes the fuzzer record the current input as a failure, so a mismatch must end
// here and not return to the caller. The trace is printed first because it is lost with the
// process.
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
// One shape byte picks the rank, one byte follows for each dimension, and the width is computed
// from them. With rank -1 or 0 the loop does not run and the width comes from a byte of its own.
void readDims(FuzzInput& in, ProposedDims& out) {
  const std::uint8_t shape = in.byte();
  out.info.numDims = static_cast<std::int32_t>(shape % 6) - 1;
  // The record points into its own ProposedDims, so the object has to stay where it is while info
  // is in use; a copy would still refer to the first object's array.
  out.info.dims = out.dims;
  bool unknown = false;
  std::int32_t width = 1;
  for (std::int32_t i = 0; i < out.info.numDims; ++i) {
    out.dims[i] = static_cast<std::int32_t>(in.byte() % 9) - 1;
    if (out.dims[i] < 0) unknown = true;
    // An unknown dimension counts as 1 here, and the flag then replaces the product with -1.
    // Dimensions 2, 3 give width 6; 2, -1 give -1. The largest product, 7 to the fourth, is 2401
    // and cannot overflow.
    width *= out.dims[i] < 0 ? 1 : out.dims[i];
  }
  if (out.info.numDims > 0) {
    out.info.width = unknown ? -1 : width;
  } else {
    out.info.width = static_cast<std::int32_t>(in.byte() % 10) - 1;
    // Without dimensions the pointer may be null as well. Shape 132 gives 132 % 6 = 0, so numDims
    // is -1, and its top bit is set, so dims becomes null.
    if (shape & 0x80) out.info.dims = nullptr;
  }
}

// An input port's dimensions as its record holds them.
struct PortDimsState {
  std::int32_t width;
  std::vector<std::int32_t> dims;  // numDims entries
  std::int32_t numDims;
};
PortDimsState inputState(sim::HostInstance& host, std::int32_t p) {
  const InputPortRecord& r = host.input(p);
  PortDimsState s{r.width, {}, r.numDims};
  // The entries are copied out, so a state taken before a call does not change when the method or
  // the host writes to the port's array. The vector stays empty when there is no rank or no array.
  if (r.numDims > 0 && r.dims != nullptr) s.dims.assign(r.dims, r.dims + r.numDims);
  return s;
}

// Messages are compared by text: each translation unit may hold its own copy
// of a literal.
bool sameText(const char* a, const char* b) {
  // Equal pointers also cover two nulls; strcmp runs only when both texts exist, so null against a
  // text counts as different.
  return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

// Drives one simulated instance through a sequence of calls. Each step takes the present state,
// lets the model turn it into the predicted state, makes the real call and compares the two. State
// carries over between steps, so dimensions, refusals and errors left by one call are the starting
// point of the next.
class Session {
 public:
  Session(FuzzInput& in, sim::InstanceOptions options) : in_(in), host_(options) {
    block_ = host_.block();
    block_->setNumInputPorts(block_->setNumInputPortsContext, 3);
    block_->setNumOutputPorts(block_->setNumOutputPortsContext, 2);
    // Arbitrary attribute words give every port a random starting frame setting and random
    // neighbouring bits, so a method that writes outside its own field is noticed.
    for (std::int32_t p = 0; p < 3; ++p) host_.input(p).attributes = in_.uword();
    for (std::int32_t p = 0; p < 2; ++p) host_.output(p).attributes = in_.uword();
    host_.clearTrace();
  }

  // Each round consumes at least the selecting byte, so the loop ends with the input. A step that
  // runs out of bytes midway continues with zeros.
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
          // Both sides are cleared together; clearing only one would make the next comparison of
          // errorStatus fail.
          block_->errorStatus = nullptr;  // the host reads and clears it
          expectedError_ = nullptr;
          break;
      }
    }
  }

 private:
  static void toggle(std::set<std::int32_t>& refused, std::int32_t port) {
    // erase answers how many entries it removed, so a port already refused is accepted again and
    // any other becomes refused.
    if (!refused.erase(port)) refused.insert(port);
  }

  // The model's view of the instance as it is now: the ports' dimensions
  // and frame settings, the services offered, what they refuse, errorStatus.
  model::Instance current() {
    model::Instance m;
    m.inputDimsService = block_->hostContext->setInputPortDimsInfo != nullptr;
    m.outputDimsService = block_->hostContext->setOutputPortDimsInfo != nullptr;
    m.refusedInputDims = host_.refuse.inputDims;
    m.refusedOutputDims = host_.refuse.outputDims;
    // Taken from the prediction and not from the block, so a wrong errorStatus cannot slip into
    // the model as its own starting point.
    m.error = expectedError_;
    for (std::int32_t p = 0; p < 3; ++p) {
      const PortDimsState state = inputState(host_, p);
      model::Port& port = m.input(p);
      port.width = state.width;
      port.numDims = state.numDims;
      port.dims = state.dims;
      port.frame = frameSetting(host_.input(p));
    }
    // For outputs only width and frame setting are carried over; numDims and dims keep the model's
    // defaults.
    for (std::int32_t p = 0; p < 2; ++p) {
      m.output(p).width = host_.output(p).width;
      m.output(p).frame = frameSetting(host_.output(p));
    }
    return m;
  }

  void inputDims() {
    const std::int32_t p = in_.byte() % 3;
    ProposedDims proposed;
    readDims(in_, proposed);
    // The prediction must be finished before the real call, because current() reads the live
    // ports, which that call may change.
    model::Instance want = current();
    model::DimsRules(want).setInputDims(p, proposed.info);
    // Entries from this index on belong to the coming call; older ones stay in the trace.
    const std::size_t before = host_.trace().size();
    const auto attributes = snapshotAttributes();
    mdlSetInputPortDimensionInfo(block_, p, &proposed.info);
    check("mdlSetInputPortDimensionInfo", before, want, &proposed.info, attributes);
  }

  void outputDims() {
    const std::int32_t p = in_.byte() % 2;
    ProposedDims proposed;
    readDims(in_, proposed);
    model::Instance want = current();
    // The output variant follows the same order as inputDims: predict, note the trace length and
    // attributes, call, compare.
    model::DimsRules(want).setOutputDims(p, proposed.info);
    const std::size_t before = host_.trace().size();
    const auto attributes = snapshotAttributes();
    mdlSetOutputPortDimensionInfo(block_, p, &proposed.info);
    check("mdlSetOutputPortDimensionInfo", before, want, &proposed.info, attributes);
  }

  void frame() {
    const std::int32_t p = in_.byte() % 3;
    const std::uint8_t pick = in_.byte();
    // Most picks give a small value from -2 to 3, such as 7 % 6 - 2 = -1; picks from 200 up take
    // any 32-bit word.
    const std::int32_t value = pick < 200 ? static_cast<std::int32_t>(pick % 6) - 2 : in_.word();
    model::Instance want = current();
    model::DimsRules(want).setInputFrame(p, value);
    // Only the frame-setting bits of each attributes word change.
    std::uint32_t in[3];
    // The wanted words are built from the attributes as they stand before the call, with only the
    // model's frame setting put in.
    std::uint32_t out[2];
    for (std::int32_t i = 0; i < 3; ++i)
      in[i] = setField(kInputFrameSetting, host_.input(i).attributes, want.input(i).frame);
    for (std::int32_t i = 0; i < 2; ++i)
      out[i] = setField(kOutputFrameSetting, host_.output(i).attributes, want.output(i).frame);

    const std::size_t before = host_.trace().size();
    mdlSetInputPortFrameData(block_, p, value);
    if (host_.trace().size() != before) fail("the frame method called a host service", host_);
    if (!sameText(block_->errorStatus, expectedError_))
      fail("the frame method changed errorStatus", host_);
    // Whole words are compared for all ports, so both a wrong frame setting and a disturbed
    // neighbouring bit fail, also on ports other than the one addressed.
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

  void check(const char* method, std::size_t before, const model::Instance& want,
             const DimsInfo* passed, const std::vector<std::uint32_t>& attributes) {
    const auto& trace = host_.trace();
    const auto& calls = want.expectedCalls;
    // The counts are compared first; the loop below relies on this when it indexes the trace at
    // before + i.
    if (trace.size() - before != calls.size())
      fail(std::string(method) + ": " + std::to_string(trace.size() - before) +
               " service calls, model says " + std::to_string(calls.size()),
           host_);
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const sim::TraceEntry& e = trace[before + i];
      const HostService service = calls[i].kind == model::ServiceCall::inputDims
                                      ? HostService::setInputPortDimsInfo
                                      : HostService::setOutputPortDimsInfo;
      // The DimsInfo is compared by address: the service has to receive the very record the method
      // was given, not a copy with equal contents.
      if (e.service != service || e.argument != calls[i].port || e.dimsInfo != passed)
        fail(std::string(method) + ": call " + std::to_string(i) + " is " + e.text(), host_);
    }
    if (!sameText(block_->errorStatus, want.error))
      fail(std::string(method) + ": errorStatus \"" +
               (block_->errorStatus ? block_->errorStatus : "(null)") + "\", model says \"" +
               (want.error ? want.error : "(null)") + "\"",
           host_);
    const model::Instance now = current();
    for (std::int32_t p = 0; p < 5; ++p) {
      const model::Port& is = now.ports[static_cast<std::size_t>(p)];
      const model::Port& should = want.ports[static_cast<std::size_t>(p)];
      // Frame settings are left out here because the attribute comparison below covers those bits
      // along with the rest of each word.
      if (is.width != should.width || is.numDims != should.numDims || is.dims != should.dims)
        fail(std::string(method) + ": port " + std::to_string(p) + " holds width " +
                 std::to_string(is.width) + ", model says " + std::to_string(should.width),
             host_);
    }
    if (snapshotAttributes() != attributes)
      fail(std::string(method) + " changed attributes", host_);
    if (const std::string damage = host_.guardDamage(); !damage.empty()) fail(damage, host_);
    // The text left by this call stays expected until a later call changes it or the host clears
    // it.
    expectedError_ = want.error;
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
  // A set bit removes a service, so a first byte of 1 leaves only the output service, and 3 leaves
  // neither. Empty input reads as 0 and offers both.
  options.setInputPortDimsInfo = (services & 1u) == 0;
  options.setOutputPortDimsInfo = (services & 2u) == 0;
  Session session(in, options);
  session.run();
  return 0;
}
