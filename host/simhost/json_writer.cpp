#include "host/simhost/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace simhost {

JsonWriter::JsonWriter() {
  out_ = "{";
  depth_ = 1;
}

void JsonWriter::newline() {
  out_ += '\n';
  out_.append(static_cast<std::size_t>(2 * depth_), ' ');
}

void JsonWriter::beforeValue() {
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

void JsonWriter::appendString(std::string_view text) {
  out_ += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out_ += '\\';
      out_ += c;
    } else if (u < 0x20 || u == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out_ += escaped;
    } else {
      out_ += c;  // UTF-8 passes as it is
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
  --depth_;
  if (!first_) newline();
  out_ += '}';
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
  std::string whole = out_;
  whole += first_ ? "}\n" : "\n}\n";
  return whole;
}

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
