// The block's dimension and frame rules, written out from their steps: an
// input's dimensions go to the host, must be 1-D or 2-D, and once every input
// width is known the three inputs must agree and pass their dimensions to
// every output of unknown width; an output's dimensions go to the host and
// nothing else; a frame setting goes to its input and to every port that
// still reads as inherited. Each host service call the block should make is
// appended to the instance's expectedCalls.
#pragma once

#include <cstdint>

#include "gateway/host_records.h"
#include "tests/model/instance_model.h"
#include "tests/model/known_messages.h"

namespace model {

class DimsRules {
 public:
  explicit DimsRules(Instance& instance) : block_(instance) {}

  void setInputDims(std::int32_t p, const DimsInfo& info) {
    if (block_.inputDimsService && !storeInput(p, info)) return;
    const Port& port = block_.input(p);
    if (port.numDims != 1 && port.numDims != 2) {
      block_.error = known::kNot1DOr2D;
      return;
    }
    for (std::int32_t i = 0; i < kNumInputPorts; ++i)
      if (block_.input(i).width == -1) return;
    if (!inputsHaveSameDims()) {
      block_.error = known::kInputsDiffer;
      return;
    }
    if (block_.output(0).width == -1 && block_.outputDimsService && !storeOutput(0, info)) return;
    if (block_.output(1).width == -1 && block_.outputDimsService) storeOutput(1, info);
  }

  void setOutputDims(std::int32_t p, const DimsInfo& info) {
    if (block_.outputDimsService) storeOutput(p, info);
  }

  void setInputFrame(std::int32_t p, std::int32_t value) {
    const std::uint32_t m =
        value == -1 ? kFrameInheritedField : static_cast<std::uint32_t>(value) & 1u;
    block_.input(p).frame = m;
    for (Port& port : block_.ports)
      if ((port.frame & 2u) != 0) port.frame = m;
  }

 private:
  // The host's side of a dimension service: a refusal changes nothing; an
  // accepted DimsInfo describes the port afterwards.
  bool storeInput(std::int32_t p, const DimsInfo& info) {
    block_.expectedCalls.push_back({ServiceCall::inputDims, p});
    if (block_.refusedInputDims.count(p) != 0) return false;
    Port& port = block_.input(p);
    port.width = info.width;
    port.numDims = info.numDims;
    port.dims.clear();
    if (info.numDims > 0) port.dims.assign(info.dims, info.dims + info.numDims);
    return true;
  }
  bool storeOutput(std::int32_t p, const DimsInfo& info) {
    block_.expectedCalls.push_back({ServiceCall::outputDims, p});
    if (block_.refusedOutputDims.count(p) != 0) return false;
    block_.output(p).width = info.width;
    return true;
  }

  // Same numDims on all three, and equal entries below it (none compared
  // when the common count is 0 or less).
  bool inputsHaveSameDims() {
    const Port& a = block_.input(0);
    const Port& b = block_.input(1);
    const Port& c = block_.input(2);
    if (a.numDims != b.numDims || b.numDims != c.numDims) return false;
    for (std::int32_t i = 0; i < a.numDims; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (a.dims[k] != b.dims[k] || b.dims[k] != c.dims[k]) return false;
    }
    return true;
  }

  Instance& block_;
};

}  // namespace model
