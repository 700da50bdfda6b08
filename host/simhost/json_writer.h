// One JSON object, written for scripts and CI (`--json`): members in the
// order they are added, two spaces of indent a level, numbers in their
// shortest exact form, a value that is not finite as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace simhost {

class JsonWriter {
 public:
  JsonWriter();

  // A member of the innermost object (the key) or an element of the
  // innermost array (no key).
  JsonWriter& key(std::string_view name);
  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
  JsonWriter& value(double number);
  JsonWriter& value(std::int64_t number);
  JsonWriter& value(std::uint64_t number);
  JsonWriter& value(int number) { return value(std::int64_t{number}); }
  JsonWriter& value(bool truth);
  JsonWriter& null();
  // A text, or null without one.
  JsonWriter& value(const std::optional<std::string>& text);

  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();

  // The whole object and a line end, once every level is closed.
  std::string text() const;

 private:
  void beforeValue();
  void newline();
  void appendString(std::string_view text);

  std::string out_;
  int depth_ = 0;
  bool first_ = true;      // nothing yet in the innermost level
  bool afterKey_ = false;  // a key waits for its value
};

// A file's path as --json gives it: absolute, as the file system names it
// from the current folder; "-" (standard input or output) as it is.
std::string jsonPath(const std::string& path);

// The object every `--json` result starts with: which simhost ran which
// module.
void beginResult(JsonWriter& json, const char* command, const std::string& modulePath,
                 const std::string& moduleVersion);

}  // namespace simhost
