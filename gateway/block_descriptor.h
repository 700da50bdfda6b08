// The description of one kind of block, everything block-specific that the gateway needs: the
// block's name, the methods it puts in the host's slots, the methods that method calls reach
// directly, and its port model. A block exports one of these as a constant; a module is the
// gateway and one block, joined by that constant (bqx_add_block_module, ModuleLibrary.cmake).
// Layout only: the gateway reads it; nothing here runs.
#pragma once

#include <cstdint>

#include "gateway/host_records.h"

// A method of the gateway's own that a block may ask for in a slot that takes the instance
// alone, in place of a method of its own.
enum class GenericMethod : std::uint8_t {
  none,                  // the slot keeps what the host put there (null in a stand-alone instance)
  doNothing,             // returns at once, changing nothing
  noVariableSampleTime,  // stores the text for a block without a variable sample time
  noZeroCrossings,       // stores the text for a block without zero crossings
};

// What the initialization call stores in a slot that takes the instance alone: the block's
// method when there is one, else the generic method named.
struct InstanceSlot {
  BlockMethodFn method = nullptr;
  GenericMethod generic = GenericMethod::none;
};

// The block's methods by slot of BlockInstance and ExtMethodTable; a null method leaves its
// slot as the host filled it. The port-size methods are dimension methods: registering the
// block sets usesPortDimsInfo. Slots not named here are always left to the host.
struct BlockSlots {
  InstanceSlot sizes;
  PortDimsMethodFn inputPortDims = nullptr;
  PortDimsMethodFn outputPortDims = nullptr;
  PortIntMethodFn inputPortDataType = nullptr;
  PortIntMethodFn outputPortDataType = nullptr;
  InstanceSlot sampleTimes;
  InstanceSlot checkParameters;
  InstanceSlot nextVarHit;
  OutputsMethodFn outputs = nullptr;
  InstanceSlot zeroCrossings;
  InstanceSlot methodAfterZeroCrossings;
  PortIntMethodFn inputPortFrameData = nullptr;  // in the extension table
};

// The block's rows of the method-call table: the methods that flags 101 and 104 call directly,
// whatever the slots hold. A null method makes its flag an unexpected call.
struct MethodCallRows {
  BlockMethodFn declareSampleTimes = nullptr;  // flag 101
  OutputsMethodFn computeOutputs = nullptr;    // flag 104, with the task argument
};

// The block's ports as a host sees them: how many of each, and the role of each by index.
struct PortModel {
  std::int32_t numInputPorts;
  std::int32_t numOutputPorts;
  const char* const* inputRoles;   // numInputPorts names
  const char* const* outputRoles;  // numOutputPorts names
};

// owner: the block (a constant with static storage); when: read by the gateway in every call.
struct BlockDescriptor {
  // The block's name. The module's file carries it (without the extension) and the
  // initialization call compares it with the host's moduleName.
  const char* name;
  // What the initialization call's argument-check messages quote for their %s.
  const char* moduleDescription;
  BlockSlots slots;
  MethodCallRows methodCalls;
  PortModel ports;
};
