#include "fixpt/type_registration.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "fixpt/type_queries.h"
#include "gateway/host_api.h"
#include "gateway/host_record_access.h"

namespace {

// Each operation's own warning buffer; zero at load, rewritten from its start
// by every composed warning of that operation, never cleared.
char inputOverrideWarningBuffer[kOverrideWarningBufferSize];
char outputOverrideWarningBuffer[kOverrideWarningBufferSize];

constexpr std::uint32_t kMinWordLength = 2;
constexpr std::uint32_t kMaxWordLength = 128;

// Room for the path in a composed warning: the text without its terminating
// zero may take kOverrideWarningBufferSize - 1 characters, of which the
// paragraph (less its "%s") and the advice take a fixed part.
constexpr std::size_t kFixedWarningLength = std::string_view(kOverrideWarningFormat).size() - 2 +
                                            std::string_view(kOverrideWarningAdvice).size();
static_assert(kFixedWarningLength < kOverrideWarningBufferSize);
constexpr std::size_t kPathRoom = kOverrideWarningBufferSize - 1 - kFixedWarningLength;

// Composes the override warning for the path into the buffer and shows it, or
// shows the generic text when the path does not fit. The path is compared
// with the room left, so that no length can wrap around.
void warnOverrideIgnored(const char* path, char (&buffer)[kOverrideWarningBufferSize]) {
  if (std::strlen(path) > kPathRoom) {
    kivWarnMsgTxt(kOverrideWarningGeneric);
    return;
  }
  const int written = std::snprintf(buffer, sizeof buffer, kOverrideWarningFormat, path);
  if (written < 0) {  // the formatting itself failed; the fixed text still informs
    kivWarnMsgTxt(kOverrideWarningGeneric);
    return;
  }
  const std::size_t length = static_cast<std::size_t>(written);
  for (std::size_t i = 0; i < length; ++i) {
    if (buffer[i] == '\n') buffer[i] = ' ';
  }
  std::snprintf(buffer + length, sizeof buffer - length, "%s", kOverrideWarningAdvice);
  kivWarnMsgTxt(buffer);
}

// Registers the type (slope 1.0, bias 0.0) with one override handling into
// `id`, the caller's variable for this registration; on failure leaves the
// library's text, or the generic one when the library only delivered the
// failed id, in the root's errorStatus and sets `id` to kRegistrationFailedId.
void registerFixedPointType(BlockInstance* block, BlockPropertyRecord& properties,
                            std::int32_t wordLength, std::int32_t isSigned,
                            std::int32_t fixedExponent, std::int32_t overrideHandling,
                            std::int32_t& id) {
  const char* error = fxpDataTypeRegisterFullWithCheck(
      &properties, 0, wordLength, isSigned, fixedExponent, 1.0, 0.0, overrideHandling, &id);
  if (error != nullptr) {
    setErrorStatus(block, error);
    id = kRegistrationFailedId;
  } else if (id == kRegistrationFailedId) {
    setErrorStatus(block, kRegistrationFailedMessage);
  }
}

// The one implementation of both operations; they differ in the port's
// dataTypeId they set and in the buffer their warning goes to.
void registerPortFixedPointType(BlockInstance* block, std::int32_t& portDataTypeId,
                                char (&warningBuffer)[kOverrideWarningBufferSize],
                                std::int32_t wordLength, std::int32_t fractionLength,
                                std::int32_t signedFlag) {
  if (block->hostContext->mode == kStandAloneMode) {
    portDataTypeId = kDynamicDataTypeId;
    return;
  }
  const std::uint32_t unsignedWordLength = static_cast<std::uint32_t>(wordLength);
  if (unsignedWordLength < kMinWordLength || unsignedWordLength > kMaxWordLength) {
    setErrorStatus(block, kWordLengthRangeMessage);
    return;
  }

  BlockPropertyRecord properties{};
  fxpBlockProp_SetSFun(&properties, block);

  const std::int32_t isSigned = signedFlag == kSignedFlag ? 1 : 0;
  // Negated through unsigned arithmetic: a fraction length of -2^31 stays -2^31.
  const std::int32_t fixedExponent =
      static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(fractionLength));

  // The port carries the type registered with the override setting ignored;
  // the one registered obeying it only tells whether the setting would have
  // changed the type. Each registration delivers its id into a variable of its
  // own: the first stays as delivered, whatever the second call writes.
  std::int32_t ignoringId = kRegistrationFailedId;
  std::int32_t obeyingId = kRegistrationFailedId;
  registerFixedPointType(block, properties, wordLength, isSigned, fixedExponent,
                         kOverrideHandlingIgnore, ignoringId);
  if (ignoringId == kRegistrationFailedId) return;
  portDataTypeId = ignoringId;

  registerFixedPointType(block, properties, wordLength, isSigned, fixedExponent,
                         kOverrideHandlingObey, obeyingId);
  if (obeyingId == kRegistrationFailedId || obeyingId == ignoringId) return;
  warnOverrideIgnored(block->path, warningBuffer);
}

}  // namespace

void dspRegisterInputPortFixedPointType(BlockInstance* block, std::int32_t port,
                                        std::int32_t wordLength, std::int32_t fractionLength,
                                        std::int32_t signedFlag) {
  registerPortFixedPointType(block, block->inputPorts[port].dataTypeId, inputOverrideWarningBuffer,
                             wordLength, fractionLength, signedFlag);
}

void dspRegisterOutputPortFixedPointType(BlockInstance* block, std::int32_t port,
                                         std::int32_t wordLength, std::int32_t fractionLength,
                                         std::int32_t signedFlag) {
  registerPortFixedPointType(block, block->outputPorts[port].dataTypeId,
                             outputOverrideWarningBuffer, wordLength, fractionLength, signedFlag);
}
