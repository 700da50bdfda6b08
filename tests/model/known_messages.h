// Every text the module may leave in errorStatus, hand to kivErrMsgTxt or show
// as a warning, written out here independently of the module's own constants,
// so that the fuzz targets and the session checker hold the module to the
// exact texts.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace known {

// ---- errorStatus texts ----------------------------------------------------

inline constexpr char kInvalidFlag[] = "Invalid flag encountered in corvane";
inline constexpr char kNoVariableSampleTime[] =
    "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
    "mdlGetTimeOfNextVarHit routine";
inline constexpr char kNoZeroCrossings[] =
    "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a "
    "mdlZeroCrossings routine";

// TypeRules::setInputType leaves this text when a step of its conjunction answers false or the
// word length is not 32. A property query that fails with the answer false or 0 therefore has its
// own text replaced by this one.
inline constexpr char kInputType[] =
    "Input must be signed 32-bit fixed-point (with zero bias and power-of-two slope).";
// Both ends are accepted: 1 and 29 pass, 0 and 30 leave this text. A failed fraction length query
// answers -999, so during setInputType this text then replaces kQueryFractionLength.
inline constexpr char kInputFractionLength[] =
    "The input fraction length has to be between 1 and 29 (inclusive)";
inline constexpr char kOutputType[] =
    "Output must be signed 32-bit fixed-point (with zero bias and power-of-two slope).";
// Belongs to the propagation, not to the check of the type being set: the walk over the ports
// stops with it at the first connected input whose type is not fixed-point.
inline constexpr char kInputNotFixedPoint[] = "Input must be fixed-point.";
inline constexpr char kOutputNotFixedPoint[] = "Output must be fixed-point.";

inline constexpr char kNot1DOr2D[] = "Input must be 1-D or 2-D.";
inline constexpr char kInputsDiffer[] = "All inputs must have same dimensions";

// The failed query answers false, so setInputType and setOutputType put their own type text over
// this one, and the propagation puts the not-fixed-point text of the port over it.
inline constexpr char kQueryFixedPoint[] =
    "Error occurred querying whether data type is fixed-point, possibly due to an invalid data "
    "type or a missing fixed-point license.";
inline constexpr char kQuerySigned[] =
    "Error occurred querying whether data type is signed, possibly due to an invalid data type "
    "or a missing fixed-point license.";
// A failed slope query answers true, as does a failed bias query, so the checks after it still run
// and this text stays unless a later one reports something else.
inline constexpr char kQueryUnitSlope[] =
    "Error occurred querying whether data type has unit slope, possibly due to an invalid data "
    "type or a missing fixed-point license.";
inline constexpr char kQueryZeroBias[] =
    "Error occurred querying whether data type has zero bias, possibly due to an invalid data "
    "type or a missing fixed-point license.";
inline constexpr char kQueryWordLength[] =
    "Error occurred getting data type word length, possibly due to an invalid data type or a "
    "missing fixed-point license.";
inline constexpr char kQueryFractionLength[] =
    "Error occurred getting data type fraction length, possibly due to an invalid data type or a "
    "missing fixed-point license.";

// Tested before anything is registered. TypeRules compares as unsigned, so -1 is refused just like
// 129, while 2 and 128 pass.
inline constexpr char kWordLengthRange[] =
    "DSP fixed-point infrastructure supports word lengths from 2 to 128 bits, inclusive.";
// Used when the registration returns -10 without a text. If the library supplies a text, that one
// goes into errorStatus instead.
inline constexpr char kRegistrationFailed[] =
    "Error occurred during fixed-point data type registration.";

// "Unexpected call to <method>" for the dispatcher's slots.
inline constexpr const char* kUnexpectedMethods[] = {
    "mdlSetWorkWidths",
    "mdlCheckParameters",
    "mdlSetInputPortDataType",
    "mdlSetOutputPortDataType",
    "mdlSetInputPortWidth",
    "mdlSetOutputPortWidth",
    "mdlSetInputPortComplexSignal",
    "mdlSetOutputPortComplexSignal",
    "mdlSetInputPortSampleTime",
    "mdlSetOutputPortSampleTime",
    "mdlSetInputPortDimensionInfo",
    "mdlSetOutputPortDimensionInfo",
    "mdlSetInputPortFrameData",
    "mdlSetDefaultPortDimensionInfo",
    "mdlSetDefaultPortDataTypes",
    "mdlSetDefaultPortComplexSignals",
};

// True when text is one of the fixed errorStatus texts of the module.
inline bool isModuleErrorStatus(const char* text) {
  // A new errorStatus constant must be added to this list as well, since declaring it above does
  // not make it recognized. The comparison is exact, final period included, and text must not be
  // null.
  static constexpr const char* kFixed[] = {
      kInvalidFlag,         kNoVariableSampleTime, kNoZeroCrossings,    kInputType,
      kInputFractionLength, kOutputType,           kInputNotFixedPoint, kOutputNotFixedPoint,
      kNot1DOr2D,           kInputsDiffer,         kQueryFixedPoint,    kQuerySigned,
      kQueryUnitSlope,      kQueryZeroBias,        kQueryWordLength,    kQueryFractionLength,
      kWordLengthRange,     kRegistrationFailed,
  };
  for (const char* known : kFixed)
    if (std::strcmp(text, known) == 0) return true;
  // The dispatcher's texts are matched in two parts, so "Unexpected call to mdlSetWorkWidths"
  // passes and the same prefix with an unlisted method does not.
  constexpr std::string_view prefix = "Unexpected call to ";
  const std::string_view t(text);
  // substr shortens its count to what is there, so a text shorter than the prefix compares unequal
  // instead of throwing.
  if (t.substr(0, prefix.size()) != prefix) return false;
  for (const char* method : kUnexpectedMethods)
    if (t.substr(prefix.size()) == method) return true;
  return false;
}

// ---- initialization-call errors (kivErrMsgTxt) ---------------------------------

inline constexpr char kModuleDescription[] = "KIV level2 S-function \"brennoquax\"";
// Must stay equal to the name quoted inside kModuleDescription, which is a separate literal.
inline constexpr char kBlockName[] = "brennoquax";

// The format must hold exactly one %s, which receives the module description. A result longer than
// 255 characters would be cut by snprintf.
inline std::string withDescription(const char* format) {
  char text[256];
  std::snprintf(text, sizeof text, format, kModuleDescription);
  return text;
}
inline std::string tooFewRightHand() {
  return withDescription("%s must be called with at least 4 right hand arguments");
}
inline std::string tooManyLeftHand() {
  return withDescription("%s called with too many left hand arguments");
}
inline std::string flagNotInteger() {
  return withDescription("The 4th right hand argument, FLAG, passed to %s must be an integer");
}
inline std::string invalidFlag() {
  return withDescription("Invalid flag passed to %s");
}
// The whole name-mismatch text; the module may cut it to 255 characters.
inline std::string nameMismatch(const char* moduleName) {
  // Built as a string and not through withDescription, so a long module name is kept whole here; a
  // comparison has to allow for the cut.
  return std::string("S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME ") +
         kBlockName + "\", whereas name of the S-function KIV file is \"" + moduleName +
         "\". The source needs to be updated";
}

// ---- the Data Type Override warning ---------------------------------------------

inline constexpr char kOverrideFormatHead[] =
    "Blocks in the Velmora do not support mixed floating-point and fixed-point data types. "
    "Therefore, the Data Type Override setting of the Fixed-Point Settings interface has been "
    "ignored for block '";
// The trailing space separates the quoted path from kOverrideAdvice, which is appended directly.
inline constexpr char kOverrideFormatTail[] = "'. ";
inline constexpr char kOverrideAdvice[] =
    "In order for this block to obey the Data Type Override setting, place a Data Type Conversion "
    "block before the input to the first block in the subsystem. Set the output data type of the "
    "Data Type Conversion block to the input data type of the subsystem.";
// Not the composed text minus its path: it also says "for the block" where the advice says "for
// this block". TypeRules compares a warning with this text to tell that no port buffer was used.
inline constexpr char kOverrideGeneric[] =
    "Blocks in the Velmora do not support mixed floating-point and fixed-point data types. "
    "Therefore, the Data Type Override setting of the Fixed-Point Settings interface has been "
    "ignored. In order for the block to obey the Data Type Override setting, place a Data Type "
    "Conversion block before the input to the first block in the subsystem. Set the output data "
    "type of the Data Type Conversion block to the input data type of the subsystem.";

// The warning shown for a block with this path: the composed text when it
// fits 1023 characters, the generic one otherwise.
inline std::string overrideWarning(const char* path) {
  // Works on a copy because line breaks in the path become spaces. The swap is one for one, so it
  // does not affect the length test below.
  std::string quoted(path);
  for (char& c : quoted)
    if (c == '\n') c = ' ';
  std::string text = kOverrideFormatHead + quoted + kOverrideFormatTail;
  // The fixed pieces take 449 characters, so a path of 574 gives exactly 1023 and is still
  // composed, while one of 575 gets the generic text.
  if (text.size() + std::strlen(kOverrideAdvice) > 1023) return kOverrideGeneric;
  return text + kOverrideAdvice;
}

}  // namespace known
