// A strict reader of one JSON text, for the tests of simhost's --json: the
// whole text must be one value, with nothing but white space after it.
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace simhost_test {

// Turns JSON text into a tree of values that tests can index by member name or array position.
// Parsing is recursive descent: one shared offset moves forward through the text, and parseValue
// picks a branch from the next character and calls itself for nested arrays and objects. Any
// mismatch throws and leaves no partial result. The finished tree owns copies of its strings, so
// it may outlive the text it was read from.
struct Json {
  enum class Kind { null, boolean, number, string, array, object };
  // Selects which field below carries the value; the others keep their defaults, so reading number
  // from a string value gives 0 rather than an error.
  Kind kind = Kind::null;
  bool truth = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  // A member of an object; throws when there is none of that name.
  const Json& operator[](std::string_view name) const {
    // A linear search in text order: for a duplicated key the first entry wins. A value that is
    // not an object has no members, so the lookup throws for it too.
    for (const auto& [key, value] : members)
      if (key == name) return value;
    throw std::runtime_error("no member " + std::string(name));
  }
  const Json& operator[](std::size_t index) const { return items.at(index); }
  bool isNull() const { return kind == Kind::null; }
};

class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : s_(text) {}

  Json parseWhole() {
    Json value = parseValue();
    space();
    if (i_ != s_.size()) fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(i_));
  }
  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t'))
      ++i_;
  }
  // Skips white space first, and that skip stands even when the character does not match and false
  // is returned.
  bool take(char c) {
    space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!take(c)) fail(std::string("expected '") + c + "'");
  }
  // Compares at the current offset without skipping white space and moves only on a full match, so
  // a failed try leaves the next alternative the same text.
  bool word(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  std::string parseString() {
    expect('"');
    std::string out;
    while (i_ < s_.size() && s_[i_] != '"') {
      const char c = s_[i_++];
      if (static_cast<unsigned char>(c) < 0x20) fail("a control character in a string");
      if (c != '\\') {
        out += c;
        const auto lead = static_cast<unsigned char>(c);
        if (lead >= 0x80) {
          // A UTF-8 sequence: a lead byte and its continuation bytes; JSON text is UTF-8.
          const int more = lead >= 0xF0 && lead <= 0xF4   ? 3
                           : lead >= 0xE0 && lead <= 0xEF ? 2
                           : lead >= 0xC2 && lead <= 0xDF ? 1
                                                          : -1;
          if (more < 0) fail("a byte that begins no UTF-8 sequence");
          for (int k = 0; k < more; ++k) {
            if (i_ >= s_.size() || (static_cast<unsigned char>(s_[i_]) & 0xC0) != 0x80) {
              fail("a UTF-8 sequence cut short");
            }
            out += s_[i_++];
          }
        }
        continue;
      }
      if (i_ >= s_.size()) fail("an escape at the end");
      const char e = s_[i_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          if (i_ + 4 > s_.size()) fail("a short \\u escape");
          const unsigned long code = std::stoul(std::string(s_.substr(i_, 4)), nullptr, 16);
          i_ += 4;
          if (code >= 0xD800 && code <= 0xDFFF)
            fail("a \\u escape of a surrogate (not used by simhost)");
          // Encodes the code point as UTF-8: 0xE9 becomes C3 A9 (two bytes), 0xFFFD becomes EF BF
          // BD (three).
          if (code < 0x80) {
            out += static_cast<char>(code);
          } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
          }
          break;
        }
        default:
          fail("an unknown escape");
      }
    }
    expect('"');
    return out;
  }
  Json parseValue() {
    space();
    Json v;
    if (i_ >= s_.size()) fail("no value");
    const char c = s_[i_];
    if (c == '{') {
      ++i_;
      v.kind = Json::Kind::object;
      // The empty object is settled before the loop, because after each comma the loop demands
      // another key; a trailing comma therefore fails.
      if (take('}')) return v;
      do {
        space();
        std::string key = parseString();
        expect(':');
        // The move is only a cast here; key is emptied inside emplace_back, after the nested
        // parseValue has returned.
        v.members.emplace_back(std::move(key), parseValue());
      } while (take(','));
      expect('}');
    } else if (c == '[') {
      ++i_;
      v.kind = Json::Kind::array;
      if (take(']')) return v;
      do {
        v.items.push_back(parseValue());
      } while (take(','));
      expect(']');
    } else if (c == '"') {
      v.kind = Json::Kind::string;
      v.text = parseString();
    } else if (word("true") || word("false")) {
      v.kind = Json::Kind::boolean;
      // The offset is now just past the word: "true" ends in "ue" and "false" in "se", so the
      // letter before the last tells them apart.
      v.truth = s_[i_ - 1] == 'e' && s_[i_ - 2] == 'u';
    } else if (word("null")) {
      v.kind = Json::Kind::null;
    } else {
      // strtod needs a terminated string, which a view does not promise, hence the copy. For
      // "12,3" it stops at the comma, and the offset advances by 2.
      const std::string rest(s_.substr(i_, 40));
      char* end = nullptr;
      v.number = std::strtod(rest.c_str(), &end);
      if (end == rest.c_str()) fail("not a value");
      v.kind = Json::Kind::number;
      i_ += static_cast<std::size_t>(end - rest.c_str());
    }
    return v;
  }

  // Not owned: the text must stay alive while the parser runs.
  std::string_view s_;
  std::size_t i_ = 0;
};

inline Json parseJson(std::string_view text) {
  return JsonParser(text).parseWhole();
}

}  // namespace simhost_test
