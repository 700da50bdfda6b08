// Reading and writing the host's records: attribute bit fields, frame
// settings, sizes words, and the one way an error is reported. The layout
// itself is in host_records.h.
#pragma once

#include <cstdint>

#include "gateway/host_records.h"

// ---------------------------------------------------------------------------
// Attribute bit fields

constexpr std::uint32_t fieldMask(BitField field) noexcept {
  return ((field.width >= 32u) ? 0xFFFFFFFFu : ((1u << field.width) - 1u)) << field.shift;
}
// The field's value in `word`.
constexpr std::uint32_t getField(BitField field, std::uint32_t word) noexcept {
  return (word & fieldMask(field)) >> field.shift;
}
// `word` with the field replaced by the low bits of `value`; the other bits as they were.
constexpr std::uint32_t setField(BitField field, std::uint32_t word, std::uint32_t value) noexcept {
  return (word & ~fieldMask(field)) | ((value << field.shift) & fieldMask(field));
}

inline std::uint32_t frameSetting(const InputPortRecord& port) noexcept {
  return getField(kInputFrameSetting, port.attributes);
}
inline std::uint32_t frameSetting(const OutputPortRecord& port) noexcept {
  return getField(kOutputFrameSetting, port.attributes);
}
inline void setFrameSetting(InputPortRecord& port, std::uint32_t value) noexcept {
  port.attributes = setField(kInputFrameSetting, port.attributes, value);
}
inline void setFrameSetting(OutputPortRecord& port, std::uint32_t value) noexcept {
  port.attributes = setField(kOutputFrameSetting, port.attributes, value);
}

// ---------------------------------------------------------------------------
// Sizes words

// Sizes words 15 to 18 and 23 are unsigned; every other word is signed.
constexpr bool isUnsignedSizesWord(int index) noexcept {
  return (index >= 15 && index <= 18) || index == 23;
}

inline std::uint32_t sizesWordRaw(const BlockInstance* block, SizesWord word) noexcept {
  return block->sizes[static_cast<int>(word)];
}
inline std::int32_t sizesWord(const BlockInstance* block, SizesWord word) noexcept {
  return static_cast<std::int32_t>(sizesWordRaw(block, word));
}
inline void setSizesWord(BlockInstance* block, SizesWord word, std::int32_t value) noexcept {
  block->sizes[static_cast<int>(word)] = static_cast<std::uint32_t>(value);
}
inline void setSizesWordRaw(BlockInstance* block, SizesWord word, std::uint32_t value) noexcept {
  block->sizes[static_cast<int>(word)] = value;
}
inline void orSizesWordRaw(BlockInstance* block, SizesWord word, std::uint32_t bits) noexcept {
  block->sizes[static_cast<int>(word)] |= bits;
}

inline std::int32_t numInputPorts(const BlockInstance* block) noexcept {
  return sizesWord(block, SizesWord::numInputPorts);
}
inline std::int32_t numOutputPorts(const BlockInstance* block) noexcept {
  return sizesWord(block, SizesWord::numOutputPorts);
}
inline std::int32_t callArg(const BlockInstance* block) noexcept {
  return sizesWord(block, SizesWord::callArg);
}
inline bool usesPortDimsInfo(const BlockInstance* block) noexcept {
  return (sizesWordRaw(block, SizesWord::flags) & kFlagUsesPortDimsInfo) != 0;
}

// ---------------------------------------------------------------------------
// Errors

// The one way an error is reported: the static text goes into the root's
// errorStatus, and the caller returns normally. Nothing in the module clears it.
inline void setErrorStatus(BlockInstance* block, const char* message) noexcept {
  block->root->errorStatus = message;
}
