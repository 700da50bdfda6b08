// A block instance the way the host hands it over for propagation: three
// inputs and two outputs, all dynamic, the stand-in fixed-point library's
// property service, and a size service that counts its calls. Resets the
// library and the recorded messages.
#pragma once

#include <cstdint>

#include "gateway/host_records.h"
#include "host/fixedpoint/fixedpoint_host.h"
#include "host/kiv/kiv_host.h"

struct FixtureBlock {
  FixtureBlock() {
    fxpHostReset();
    kivClearMessages();
    kivSetWarningEcho(0);
    context.dataTypeAccess = fxpHostDataTypeAccess();
    block.path = "model/inverse park";
    block.root = &block;
    block.hostContext = &context;
    block.inputPorts = inputs;
    block.outputPorts = outputs;
    block.dataTypeSizeContext = &sizeCalls;
    block.dataTypeSizeService = &elementSize;
    for (auto& port : inputs) port.dataTypeId = -1;
    for (auto& port : outputs) port.dataTypeId = -1;
  }
  FixtureBlock(const FixtureBlock&) = delete;
  FixtureBlock& operator=(const FixtureBlock&) = delete;

  // Element sizes in bytes of the built-in ids 0 to 8; 4 for any other id.
  static std::int32_t elementSize(void* context, std::int32_t id) {
    ++*static_cast<int*>(context);
    static constexpr std::int32_t kSizes[] = {8, 4, 1, 1, 2, 2, 4, 4, 1};
    return (id >= 0 && id <= 8) ? kSizes[id] : 4;
  }

  BlockInstance block{};
  HostContext context{};
  InputPortRecord inputs[3]{};
  OutputPortRecord outputs[2]{};
  int sizeCalls = 0;
};
