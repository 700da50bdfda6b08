// Registration of a fixed-point type on a port with the host's fixed-point
// library, ignoring the host's Data Type Override setting and warning the user
// when that setting would have changed the type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/host_records.h"

inline constexpr char kWordLengthRangeMessage[] =
    "DSP fixed-point infrastructure supports word lengths from 2 to 128 bits, inclusive.";
inline constexpr char kRegistrationFailedMessage[] =
    "Error occurred during fixed-point data type registration.";

// The override warning: this paragraph with the block path for its one %s,
// then the advice. The paragraph ends with ". " so that the advice follows
// after one space.
inline constexpr char kOverrideWarningFormat[] =
    "Blocks in the Velmora do not support mixed floating-point and fixed-point data types. "
    "Therefore, the Data Type Override setting of the Fixed-Point Settings interface has been "
    "ignored for block '%s'. ";
inline constexpr char kOverrideWarningAdvice[] =
    "In order for this block to obey the Data Type Override setting, place a Data Type Conversion "
    "block before the input to the first block in the subsystem. Set the output data type of the "
    "Data Type Conversion block to the input data type of the subsystem.";
// Shown instead when the composed warning would not fit its buffer.
inline constexpr char kOverrideWarningGeneric[] =
    "Blocks in the Velmora do not support mixed floating-point and fixed-point data types. "
    "Therefore, the Data Type Override setting of the Fixed-Point Settings interface has been "
    "ignored. In order for the block to obey the Data Type Override setting, place a Data Type "
    "Conversion block before the input to the first block in the subsystem. Set the output data "
    "type of the Data Type Conversion block to the input data type of the subsystem.";

// Size of each operation's static warning buffer, terminating zero included.
inline constexpr std::size_t kOverrideWarningBufferSize = 1024;

// The signedness flag that means signed; every other value means unsigned.
inline constexpr std::int32_t kSignedFlag = 1;

// Registers the fixed-point type (wordLength bits, taken unsigned and limited
// to 2..128; fixed exponent -fractionLength; slope 1.0; bias 0.0; signed when
// signedFlag is 1) and sets the port's dataTypeId to the id registered with
// the override setting ignored. In a stand-alone instance (mode 1) the port is
// only made dynamic. Failures leave their text in the root's errorStatus.
void dspRegisterInputPortFixedPointType(BlockInstance* block, std::int32_t port,
                                        std::int32_t wordLength, std::int32_t fractionLength,
                                        std::int32_t signedFlag);
void dspRegisterOutputPortFixedPointType(BlockInstance* block, std::int32_t port,
                                         std::int32_t wordLength, std::int32_t fractionLength,
                                         std::int32_t signedFlag);
