// The host's records as the block sees them: the block instance, its port
// records, the per-call host context, dimension descriptions, the method slots
// and the extension method table.
//
// One header for the module, the stand-in host and the tests. Fields are in
// the host's record order. Every record and slot carries one comment line of
// the form
//
//   owner: <who allocates and frees it>; when: <when it may be read or called>
//
// All integers are 32 bits wide; pointers and function pointers are native,
// and every function pointer uses the C calling convention (HOST_CALL).
// Layout only: the helpers that read and write these records live in
// host_record_access.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/calling_convention.h"

struct vyArray;  // the host's array value; handled only through the array library
struct BlockInstance;
struct InputPortRecord;
struct OutputPortRecord;
struct HostContext;
struct ExtMethodTable;
struct DataTypeAccess;

// ---------------------------------------------------------------------------
// Dimensions

// owner: host (the module's DynamicDimsInfo is a constant); when: passed by
// pointer to a dimension service or a dims-mode dimension method.
struct DimsInfo {
  std::int32_t width;    // number of elements; -1 while not yet known
  std::int32_t numDims;  // number of dimensions; -1 while not yet known
  std::int32_t* dims;    // numDims entries
};

// Stored on a port, declares its dimensions as not yet known.
inline constexpr DimsInfo DynamicDimsInfo{-1, -1, nullptr};

// ---------------------------------------------------------------------------
// Function types of the host services and of the method slots, each declared
// once. Services return nonzero for "accepted" and 0 for "refused".

using SetNumPortsFn = std::int32_t(HOST_CALL*)(void* context, std::int32_t count);
using SetPortDimsInfoFn = std::int32_t(HOST_CALL*)(BlockInstance* block, std::int32_t port,
                                                   const DimsInfo* dimsInfo);
using DataTypeSizeFn = std::int32_t(HOST_CALL*)(void* context, std::int32_t dataTypeId);
// Answers a pointer to the type's FixedPointProperties bytes, or null.
using GetDataTypePropertiesFn = const void*(HOST_CALL*)(void* context, const char* blockPath,
                                                        std::int32_t dataTypeId,
                                                        std::int32_t selector);

using BlockMethodFn = void(HOST_CALL*)(BlockInstance* block);
using PortIntMethodFn = void(HOST_CALL*)(BlockInstance* block, std::int32_t port,
                                         std::int32_t value);
using PortDimsMethodFn = void(HOST_CALL*)(BlockInstance* block, std::int32_t port,
                                          const DimsInfo* dimsInfo);
using PortSampleTimeMethodFn = void(HOST_CALL*)(BlockInstance* block, std::int32_t port,
                                                double period, double offset);
using OutputsMethodFn = void(HOST_CALL*)(BlockInstance* block, std::int32_t task);

// A port-size slot holds a width method (width mode) or a dimension method
// (dims mode); bit usesPortDimsInfo of the instance's flags says which member
// is the live one.
union PortSizeMethod {
  PortIntMethodFn width;
  PortDimsMethodFn dims;
};

// ---------------------------------------------------------------------------
// Port records

// owner: host (allocated by its port-count services); when: between the
// port-count call and the end of the instance.
struct InputPortRecord {
  std::int32_t width;              // number of elements; -1 while not yet known
  std::int32_t directFeedThrough;  // 1: used for the outputs of the same step
  std::int32_t dataTypeId;         // -1 while dynamic
  std::int32_t complexSignal;      // 0: real
  void* signal;                    // the elements, one contiguous vector
  std::int32_t connected;          // nonzero when a signal is attached
  std::uint32_t attributes;        // bit fields, see the field descriptors below
  std::int32_t* dims;              // numDims entries
  std::int32_t numDims;
};

// owner: host (allocated by its port-count services); when: as for inputs.
struct OutputPortRecord {
  std::int32_t width;          // number of elements; -1 while not yet known
  std::int32_t dataTypeId;     // -1 while dynamic
  std::int32_t complexSignal;  // 0: real
  void* signal;                // the elements, one contiguous vector
  std::int32_t connected;      // nonzero when a signal is attached
  std::uint32_t attributes;    // bit fields, see the field descriptors below
};

// A field of an attributes word: `width` bits starting at bit `shift`. Read
// and written through the helpers of host_record_access.h.
struct BitField {
  unsigned shift;
  unsigned width;
};

inline constexpr BitField kInputHostOptionBit0{0, 1};
inline constexpr BitField kInputHostOptionBits1To2{1, 2};
inline constexpr BitField kInputFrameSetting{3, 2};
inline constexpr BitField kInputContiguous{5, 1};
inline constexpr BitField kOutputHostOptionBits0To1{0, 2};
inline constexpr BitField kOutputFrameSetting{2, 2};

// Values of a two-bit frameSetting field.
inline constexpr std::uint32_t kFrameNone = 0;
inline constexpr std::uint32_t kFrameFrames = 1;
inline constexpr std::uint32_t kFrameInherited = 3;

// ---------------------------------------------------------------------------
// Host context

// owner: host; when: its per-call arguments are valid during the method call
// they belong to; its services during any method call.
struct HostContext {
  std::int32_t mode;                        // 1: stand-alone instance
  const DimsInfo* dimsArg;                  // dims-mode port dimensions call (126, 127)
  std::int32_t intArg;                      // width, type, complex, frame calls
  SetPortDimsInfoFn setInputPortDimsInfo;   // may be null
  SetPortDimsInfoFn setOutputPortDimsInfo;  // may be null
  DataTypeAccess* dataTypeAccess;           // may be null
  double sampleTimeArg;                     // port sample-time calls (122, 123)
  double offsetTimeArg;
};

inline constexpr std::int32_t kStandAloneMode = 1;

// A row of pointer-sized words; the block uses the first and the eighth.
// owner: host; when: during any method call.
struct DataTypeAccess {
  void* context;  // first argument of getDataTypeProperties
  void* hostWords[6];
  GetDataTypePropertiesFn getDataTypeProperties;
};

// Selector asking getDataTypeProperties for a FixedPointProperties record.
inline constexpr std::int32_t kFixedPointPropertiesSelector = 2;

// The description that getDataTypeProperties delivers, 24 little-endian bytes.
// The first word packs classCode (bits 0-14), isSigned (bit 15) and
// wordLength (bits 16-31); read it through the fields below.
// owner: host; when: read at once after the call that returned it.
struct FixedPointProperties {
  std::uint32_t packedWord;
  std::int32_t fixedExponent;
  double slopeAdjustment;
  double bias;
};
static_assert(sizeof(FixedPointProperties) == 24);

inline constexpr BitField kPropClassCode{0, 15};
inline constexpr BitField kPropIsSigned{15, 1};
inline constexpr BitField kPropWordLength{16, 16};

// ---------------------------------------------------------------------------
// Extension method table

// owner: host; when: its slots are filled by the initialization call and
// called by the host (or the dispatcher) during propagation.
struct ExtMethodTable {
  void* hostSlotsBefore[4];
  PortIntMethodFn inputPortFrameDataMethod;  // port, frame setting (-1 inherited)
  BlockMethodFn defaultPortDimsMethod;
  BlockMethodFn defaultPortDataTypesMethod;
  BlockMethodFn defaultPortComplexMethod;
  void* hostSlotsAfter[4];
};

// ---------------------------------------------------------------------------
// Sizes words

inline constexpr int kSizesWordCount = 38;

// Named sizes words; the others are the host's.
enum class SizesWord : int {
  numOutputPorts = 2,
  numInputPorts = 3,
  callArg = 4,
  numSampleTimes = 6,
  numParamsExpected = 7,
  version = 19,
  options = 23,
  flags = 31,
};

// flags bits
inline constexpr std::uint32_t kFlagUsesPortDimsInfo = 1u << 0;
inline constexpr std::uint32_t kFlagPortCountsSet = 1u << 1;

// options: the whole word the block declares, and the bit the initialization
// call adds once the declaration has run.
inline constexpr std::uint32_t kDeclaredOptions = 0x24200002u;  // bits 1, 21, 26, 29
inline constexpr std::uint32_t kOptionInitialized = 0x2000u;    // bit 13

// The interface version, also the handshake marker.
inline constexpr std::int32_t BLOCK_INSTANCE_VERSION = 5200229;  // 0x4F5965

// ---------------------------------------------------------------------------
// Block instance

// owner: host (or, for the stand-alone instance, the host's allocator through
// vyCalloc); when: from the initialization call until the host frees it.
struct BlockInstance {
  const char* moduleName;                // module file name without its extension
  const char* path;                      // the block's full path in the model
  BlockInstance* root;                   // errors are stored in root->errorStatus
  const char* errorStatus;               // root only: null, or the last error's static text
  std::uint32_t sizes[kSizesWordCount];  // see SizesWord and isUnsignedSizesWord

  SetNumPortsFn setNumInputPorts;  // never null in a working instance
  void* setNumInputPortsContext;
  SetNumPortsFn setNumOutputPorts;
  void* setNumOutputPortsContext;
  InputPortRecord* inputPorts;    // numInputPorts records
  OutputPortRecord* outputPorts;  // numOutputPorts records
  std::int32_t numParamsPassed;
  const vyArray** params;  // numParamsPassed dialog parameters
  ExtMethodTable* extMethods;
  std::int32_t zeroedWord;  // set to 0 by the size declaration
  HostContext* hostContext;
  void* dataTypeSizeContext;
  DataTypeSizeFn dataTypeSizeService;  // may be null
  double* sampleTimes;                 // one period per sample time
  double* offsetTimes;                 // one offset per sample time

  // Method slots.
  // owner: host record, filled by the initialization call; when: the host
  // calls them directly or through a method call of the entry point.
  BlockMethodFn sizesMethod;
  PortSizeMethod inputPortDimsMethod;
  PortSizeMethod outputPortDimsMethod;
  PortIntMethodFn inputPortDataTypeMethod;
  PortIntMethodFn outputPortDataTypeMethod;
  BlockMethodFn sampleTimesMethod;
  PortSampleTimeMethodFn inputPortSampleTimeMethod;
  PortSampleTimeMethodFn outputPortSampleTimeMethod;
  BlockMethodFn workWidthsMethod;
  BlockMethodFn checkParametersMethod;
  BlockMethodFn nextVarHitMethod;
  OutputsMethodFn outputsMethod;
  BlockMethodFn zeroCrossingsMethod;
  BlockMethodFn methodAfterZeroCrossings;
  PortIntMethodFn inputPortComplexMethod;
  PortIntMethodFn outputPortComplexMethod;
};

// ---------------------------------------------------------------------------
// The module's one export. A left-hand count of 0 or more makes an
// initialization call; a negative count a method call.
// owner: module; when: on the host's thread, one call at a time.
using KivFunctionFn = void(HOST_CALL*)(std::int32_t nlhs, vyArray** plhs, std::int32_t nrhs,
                                       const vyArray** prhs);
inline constexpr char kEntryPointName[] = "kivFunction";
