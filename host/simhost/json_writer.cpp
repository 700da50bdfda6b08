/*
 * Builds the JSON text in one growing string. Keys, values and opening brackets pass through
 * beforeValue, which decides on the comma and the line break from two flags, first_ and afterKey_.
 * No stack of open levels is kept, so the caller must pair each begin with its matching end and
 * give members of an object their keys. text() closes the outermost object.
 */
#include "host/simhost/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/sim/file_names.h"

namespace simhost {

std::string jsonPath(const std::string& path) {
  if (path == "-") return path;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(sim::pathFromUtf8(path), ec);
  // Dots are resolved by text alone, without following links: from /work, "a/../b.csv" gives
  // "/work/b.csv". If the current folder cannot be had, the path is returned as given.
  return ec ? path : sim::utf8FromPath(absolute.lexically_normal());
}

JsonWriter::JsonWriter() {
  // The outermost object is opened here and not by beginObject, so it must not be closed with
  // endObject.
  out_ = "{";
  depth_ = 1;
}

void JsonWriter::newline() {
  out_ += '\n';
  out_.append(static_cast<std::size_t>(2 * depth_), ' ');
}

void JsonWriter::beforeValue() {
  // key() has already written the comma and the line break, so its value stays on the same line.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_) out_ += ',';
  first_ = false;
  newline();
}

JsonWriter& JsonWriter::key(std::string_view name) {
  beforeValue();
  appendString(name);
  out_ += ": ";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  beforeValue();
  appendString(text);
  return *this;
}

namespace {

// The length of the well-formed UTF-8 sequence that starts text[at] (no overlong form, no
// surrogate, nothing above U+10FFFF), or 0 where the bytes there are not one.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned lead = byte(0);
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // These limits keep out what the lead byte alone would let through: E0 80 80 is overlong, and
    // ED A0 80 is the surrogate U+D800.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the other bytes are read; a sequence cut off by the end of the text counts as
  // malformed.
  if (at + length > text.size()) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

// Malformed bytes are replaced one at a time: a lone E2 82 gives two replacement characters.
void JsonWriter::appendString(std::string_view text) {
  out_ += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out_ += '\\';
      out_ += c;
    } else if (u < 0x20 || u == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out_ += escaped;
    } else if (u < 0x80) {
      out_ += c;
    } else if (const std::size_t length = utf8SequenceLength(text, i); length != 0) {
      out_.append(text.substr(i, length));  // UTF-8 passes as it is
      // The loop's own ++i takes the last byte: for three bytes, 2 here and 1 there.
      i += length - 1;
    } else {
      // A byte that is not UTF-8 (a file name on a system that does not keep names in UTF-8):
      // the replacement character, so that the object stays valid JSON.
      out_ += "\\ufffd";
    }
  }
  out_ += '"';
}

JsonWriter& JsonWriter::value(double number) {
  beforeValue();
  if (!std::isfinite(number)) {
    out_ += "null";
    return *this;
  }
  char text[32];
  // The shortest digits that read back as the same double, independent of the locale: 0.1 gives
  // 0.1 and 2.0 gives 2. At most 24 characters are needed.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, number);
  out_.append(text, ec == std::errc{} ? end : text);
  return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
  beforeValue();
  out_ += std::to_string(number);
  return *this;
}

JsonWriter& JsonWriter::value(std::uint64_t number) {
  beforeValue();
  out_ += std::to_string(number);
  return *this;
}

JsonWriter& JsonWriter::value(bool truth) {
  beforeValue();
  out_ += truth ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null() {
  beforeValue();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::value(const std::optional<std::string>& text) {
  return text ? value(std::string_view(*text)) : null();
}

JsonWriter& JsonWriter::beginObject() {
  beforeValue();
  out_ += '{';
  ++depth_;
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  // Lowered before the line break, so the brace lines up with the line that opened it. An empty
  // object gets no break and stays {}.
  --depth_;
  if (!first_) newline();
  out_ += '}';
  // The closed object is itself an item of the level around it, so the next item there needs a
  // comma. This is why no stack is needed.
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  beforeValue();
  out_ += '[';
  ++depth_;
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  --depth_;
  if (!first_) newline();
  out_ += ']';
  first_ = false;
  return *this;
}

std::string JsonWriter::text() const {
  // Works on a copy, so the writer itself stays unchanged.
  std::string whole = out_;
  whole += first_ ? "}\n" : "\n}\n";
  return whole;
}

// Expects a fresh writer and leaves the outermost object open for the command's own members.
void beginResult(JsonWriter& json, const char* command, const std::string& modulePath,
                 const std::string& moduleVersion) {
  json.key("simhost").value(SIMHOST_VERSION);
  json.key("command").value(command);
  json.key("module").beginObject();
  json.key("path").value(modulePath);
  json.key("version").value(moduleVersion.empty() ? std::nullopt
                                                  : std::optional<std::string>(moduleVersion));
  json.endObject();
}

}  // namespace simhost
