#include "host/simhost/npy_header.h"

#include <cstring>
#include <utility>

namespace simhost {
namespace {

// Python's tokenizer refuses a bracket opened inside 200 open ones.
constexpr int kMaxBrackets = 200;

// A value of a Python literal, as far as the header's checks need it.
struct Value {
  enum class Kind {
    str,
    bytes,
    integer,
    boolean,
    none,
    real,
    complex,
    ellipsis,
    tuple,
    list,
    set,
    dict
  };
  Kind kind = Kind::none;
  std::string text;          // str (UTF-8) and bytes
  bool unnamed = false;      // str: holds a \N{...} escape, not looked up
  NpyInteger integer;        // integer, boolean (0 or 1)
  std::vector<Value> items;  // tuple, list, set; dict: key, value, key, value ...
  // How a number came about, for the sums Python's literal evaluation takes:
  // a sign before a number, and a number plus or minus an imaginary one.
  bool signedNumber = false;
  bool sum = false;
};

bool isNumber(const Value& v) {
  return v.kind == Value::Kind::integer || v.kind == Value::Kind::real ||
         v.kind == Value::Kind::complex;
}

// Whether a value may be a key or in a set: lists, sets and dicts may not.
bool hashable(const Value& v) {
  if (v.kind == Value::Kind::list || v.kind == Value::Kind::set || v.kind == Value::Kind::dict)
    return false;
  for (const Value& item : v.items)
    if (!hashable(item)) return false;
  return true;
}

bool identifierByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 0x80;
}

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The characters of UTF-8 text; none where it is not UTF-8.
std::optional<std::size_t> utf8Characters(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return std::nullopt;
    std::uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return std::nullopt;
      cp = cp << 6 | (d & 0x3F);
    }
    constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kShortest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += n;
  }
  return count;
}

// Python's literal grammar, over the header's text.
class LiteralParser {
 public:
  LiteralParser(std::string_view text, bool latin1, bool dropLongSuffix)
      : s_(text), latin1_(latin1), dropL_(dropLongSuffix) {}

  // The one expression of the text; false where Python refuses it.
  bool parse(Value& v) {
    // Python's literal evaluation strips leading spaces and tabs.
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    if (!blankLines()) return false;
    if (!expression(v)) return false;
    skipSpace();
    if (!blankLines()) return false;
    return i_ == s_.size();
  }

 private:
  bool atEnd() const { return i_ >= s_.size(); }
  char peek(std::size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }
  bool newlineAt(std::size_t at) const {
    return at < s_.size() && (s_[at] == '\n' || s_[at] == '\r');
  }
  // Past the line end at i_ (\n, \r\n or \r).
  void takeNewline() {
    if (s_[i_] == '\r' && peek(1) == '\n') ++i_;
    ++i_;
  }

  // Spaces, comments and continued lines; inside brackets line ends too.
  // Stops at a line end outside brackets and at anything else.
  void skipSpace() {
    while (!atEnd()) {
      const char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\f') {
        ++i_;
      } else if (c == '#') {
        while (!atEnd() && !newlineAt(i_)) ++i_;
      } else if (c == '\\' && newlineAt(i_ + 1)) {
        ++i_;
        takeNewline();
        if (atEnd() && brackets_ == 0) continuedIntoEnd_ = true;
      } else if ((c == '\n' || c == '\r') && brackets_ > 0) {
        takeNewline();
      } else {
        return;
      }
    }
  }

  // Outside brackets: the line ends before or after the expression, with
  // blank or comment lines between them; a line after one that starts
  // indented is refused ("unexpected indent").
  bool blankLines() {
    skipSpace();
    while (!atEnd() && newlineAt(i_)) {
      takeNewline();
      bool indented = false;
      while (!atEnd() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\f')) {
        indented = indented || s_[i_] != '\f';
        ++i_;
      }
      skipSpace();
      if (indented && !atEnd() && !newlineAt(i_)) return false;
    }
    return !continuedIntoEnd_;
  }

  bool take(char c) {
    skipSpace();
    if (peek() != c || atEnd()) return false;
    ++i_;
    return true;
  }

  bool open() {
    if (brackets_ >= kMaxBrackets) return false;
    ++brackets_;
    ++i_;
    return true;
  }
  bool close(char c) {
    if (!take(c)) return false;
    --brackets_;
    return true;
  }

  // A number, a number with a sign, or a sum of a number and an imaginary
  // number: the only operators Python's literal evaluation takes.
  bool expression(Value& v) {
    if (!signedAtom(v)) return false;
    skipSpace();
    const char op = peek();
    if (atEnd() || (op != '+' && op != '-')) return true;
    ++i_;
    Value right;
    if (!atom(right)) return false;
    if (!isNumber(v) || v.sum || right.kind != Value::Kind::complex || right.signedNumber ||
        right.sum)
      return false;
    v.kind = Value::Kind::complex;
    v.sum = true;
    skipSpace();
    return atEnd() || (peek() != '+' && peek() != '-');
  }

  bool signedAtom(Value& v) {
    skipSpace();
    const char sign = peek();
    if (atEnd() || (sign != '+' && sign != '-')) return atom(v);
    ++i_;
    if (!atom(v) || !isNumber(v) || v.signedNumber || v.sum) return false;
    if (sign == '-' && v.kind == Value::Kind::integer) {
      v.integer.negative = !v.integer.negative && v.integer.magnitude != 0u;
      v.integer.text = "-" + v.integer.text;
    }
    v.signedNumber = true;
    return true;
  }

  bool atom(Value& v) {
    skipSpace();
    if (atEnd()) return false;
    const char c = s_[i_];
    if (c == '(') return parenthesized(v);
    if (c == '[') return sequence(v, Value::Kind::list, ']');
    if (c == '{') return braces(v);
    if (c == '\'' || c == '"') return strings(v);
    if ((c >= '0' && c <= '9') || (c == '.' && peek(1) >= '0' && peek(1) <= '9')) return number(v);
    if (c == '.' && peek(1) == '.' && peek(2) == '.') {
      i_ += 3;
      v.kind = Value::Kind::ellipsis;
      return true;
    }
    if (identifierByte(static_cast<unsigned char>(c)) && !(c >= '0' && c <= '9')) return name(v);
    return false;
  }

  bool parenthesized(Value& v) {
    if (!open()) return false;
    if (close(')')) {
      v.kind = Value::Kind::tuple;
      return true;
    }
    Value first;
    if (!expression(first)) return false;
    if (close(')')) {
      v = std::move(first);  // only grouped
      return true;
    }
    if (!take(',')) return false;
    v.kind = Value::Kind::tuple;
    v.items.push_back(std::move(first));
    return rest(v, ')');
  }

  // The items after the first comma, to the closing bracket.
  bool rest(Value& v, char closing) {
    while (true) {
      if (close(closing)) return true;
      Value item;
      if (!expression(item)) return false;
      v.items.push_back(std::move(item));
      if (close(closing)) return true;
      if (!take(',')) return false;
    }
  }

  bool sequence(Value& v, Value::Kind kind, char closing) {
    if (!open()) return false;
    v.kind = kind;
    return rest(v, closing);
  }

  bool braces(Value& v) {
    if (!open()) return false;
    v.kind = Value::Kind::dict;
    if (close('}')) return true;
    Value first;
    if (!expression(first)) return false;
    if (!take(':')) {
      // A set.
      v.kind = Value::Kind::set;
      v.items.push_back(std::move(first));
      if (!close('}') && !(take(',') && rest(v, '}'))) return false;
      for (const Value& item : v.items)
        if (!hashable(item)) return false;
      return true;
    }
    while (true) {
      Value value;
      if (!expression(value)) return false;
      v.items.push_back(std::move(first));
      v.items.push_back(std::move(value));
      if (close('}')) return true;
      if (!take(',')) return false;
      if (close('}')) return true;
      first = Value{};
      if (!expression(first) || !take(':')) return false;
    }
  }

  bool name(Value& v) {
    const std::size_t start = i_;
    while (!atEnd() && identifierByte(static_cast<unsigned char>(s_[i_]))) ++i_;
    const std::string_view word = s_.substr(start, i_ - start);
    if (peek() == '\'' || peek() == '"') {
      i_ = start;
      return strings(v);
    }
    if (word == "True" || word == "False") {
      v.kind = Value::Kind::boolean;
      v.integer.magnitude = word == "True" ? 1 : 0;
      v.integer.text = std::string(word);
      return true;
    }
    if (word == "None") {
      v.kind = Value::Kind::none;
      return true;
    }
    // set(): the empty set.
    if (word == "set" && take('(') && take(')')) {
      v.kind = Value::Kind::set;
      return true;
    }
    return false;
  }

  // One string literal or several in a row, joined.
  bool strings(Value& v) {
    bool first = true;
    while (true) {
      skipSpace();
      const std::size_t start = i_;
      while (!atEnd() && identifierByte(static_cast<unsigned char>(s_[i_])) &&
             !(s_[i_] >= '0' && s_[i_] <= '9'))
        ++i_;
      std::string prefix(s_.substr(start, i_ - start));
      for (char& ch : prefix) ch = static_cast<char>(ch | 0x20);
      if (peek() != '\'' && peek() != '"') {
        i_ = start;
        return !first;
      }
      const bool bytes = prefix.find('b') != std::string::npos;
      const bool raw = prefix.find('r') != std::string::npos;
      if (!(prefix.empty() || prefix == "r" || prefix == "u" || prefix == "b" || prefix == "br" ||
            prefix == "rb"))
        return false;  // f-strings are no literals; anything else is no prefix
      if (!first && bytes != (v.kind == Value::Kind::bytes)) return false;
      v.kind = bytes ? Value::Kind::bytes : Value::Kind::str;
      if (!stringBody(v, raw, bytes)) return false;
      first = false;
    }
  }

  bool stringBody(Value& v, bool raw, bool bytes) {
    const char quote = s_[i_];
    const bool triple = peek(1) == quote && peek(2) == quote;
    i_ += triple ? 3 : 1;
    while (true) {
      if (atEnd()) return false;
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (triple && c == quote && peek(1) == quote && peek(2) == quote) {
        i_ += 3;
        return true;
      }
      if (!triple && c == quote) {
        ++i_;
        return true;
      }
      if (!triple && (c == '\n' || c == '\r')) return false;
      if (c == '\\') {
        if (i_ + 1 >= s_.size()) return false;
        if (raw) {
          v.text += '\\';
          ++i_;
          if (newlineAt(i_)) {
            v.text += '\n';
            takeNewline();
          } else {
            if (!character(v, bytes)) return false;
          }
          continue;
        }
        if (!escape(v, bytes)) return false;
        continue;
      }
      if (!character(v, bytes)) return false;
    }
  }

  // One character of the text into the string: a byte of UTF-8 or of
  // Latin-1 (as its UTF-8); a bytes literal takes ASCII only.
  bool character(Value& v, bool bytes) {
    const auto c = static_cast<unsigned char>(s_[i_++]);
    if (c >= 0x80 && bytes) return false;
    if (c >= 0x80 && latin1_) {
      appendUtf8(v.text, c);
    } else {
      v.text += static_cast<char>(c);
    }
    return true;
  }

  bool hexDigits(std::size_t count, std::uint32_t& cp) {
    cp = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const int d = digitValue(peek());
      if (atEnd() || d > 15) return false;
      cp = cp * 16 + std::uint32_t(d);
      ++i_;
    }
    return true;
  }

  bool escape(Value& v, bool bytes) {
    ++i_;  // the backslash
    if (newlineAt(i_)) {
      takeNewline();  // a continued line
      return true;
    }
    const char e = s_[i_++];
    static constexpr std::pair<char, char> kSimple[] = {
        {'\\', '\\'}, {'\'', '\''}, {'"', '"'},  {'a', '\a'}, {'b', '\b'},
        {'f', '\f'},  {'n', '\n'},  {'r', '\r'}, {'t', '\t'}, {'v', '\v'}};
    for (const auto& [name, value] : kSimple) {
      if (e == name) {
        v.text += value;
        return true;
      }
    }
    std::uint32_t cp = 0;
    if (e >= '0' && e <= '7') {
      cp = std::uint32_t(e - '0');
      for (int k = 0; k < 2 && peek() >= '0' && peek() <= '7' && !atEnd(); ++k)
        cp = cp * 8 + std::uint32_t(s_[i_++] - '0');
      if (bytes && cp > 0xFF) return false;
    } else if (e == 'x') {
      if (!hexDigits(2, cp)) return false;
    } else if (!bytes && e == 'u') {
      if (!hexDigits(4, cp)) return false;
    } else if (!bytes && e == 'U') {
      if (!hexDigits(8, cp) || cp > 0x10FFFF) return false;
    } else if (!bytes && e == 'N') {
      // A character by its name: not looked up.
      if (peek() != '{') return false;
      const std::size_t end = s_.find('}', i_);
      if (end == std::string_view::npos || end == i_ + 1) return false;
      i_ = end + 1;
      v.unnamed = true;
      return true;
    } else {
      // Python keeps an unknown escape as it stands.
      v.text += '\\';
      --i_;
      return character(v, bytes);
    }
    if (bytes) {
      v.text += static_cast<char>(cp);
    } else {
      appendUtf8(v.text, cp);
    }
    return true;
  }

  // Digits with single underscores between them, of a base; false when
  // there is none or an underscore is not followed by a digit.
  bool digits(int base, std::string& out) {
    bool any = false;
    while (!atEnd()) {
      if (s_[i_] == '_' && any) {
        ++i_;
        if (atEnd() || digitValue(s_[i_]) >= base) return false;
      }
      if (atEnd() || digitValue(s_[i_]) >= base) break;
      out += s_[i_++];
      any = true;
    }
    return any;
  }

  bool number(Value& v) {
    const std::size_t start = i_;
    int base = 10;
    std::string whole;
    v.kind = Value::Kind::integer;
    if (s_[i_] == '0' &&
        ((peek(1) | 0x20) == 'x' || (peek(1) | 0x20) == 'o' || (peek(1) | 0x20) == 'b')) {
      base = (peek(1) | 0x20) == 'x' ? 16 : (peek(1) | 0x20) == 'o' ? 8 : 2;
      i_ += 2;
      if (peek() == '_') ++i_;
      if (!digits(base, whole)) return false;
    } else {
      if (s_[i_] != '.' && !digits(10, whole)) return false;
      if (peek() == '.' && !atEnd()) {
        ++i_;
        std::string fraction;
        if (peek() >= '0' && peek() <= '9' && !digits(10, fraction)) return false;
        if (whole.empty() && fraction.empty()) return false;
        v.kind = Value::Kind::real;
      }
      if ((peek() | 0x20) == 'e' && !atEnd()) {
        const std::size_t e = i_++;
        if (peek() == '+' || peek() == '-') ++i_;
        std::string exponent;
        if (peek() >= '0' && peek() <= '9' && digits(10, exponent)) {
          v.kind = Value::Kind::real;
        } else {
          i_ = e;  // an 'e' that begins no exponent: refused below
        }
      }
      if ((peek() | 0x20) == 'j' && !atEnd()) {
        ++i_;
        v.kind = Value::Kind::complex;
      }
      // No leading zeros in a decimal integer, except in zero itself.
      if (v.kind == Value::Kind::integer && whole.size() > 1 && whole[0] == '0' &&
          whole.find_first_not_of('0') != std::string::npos)
        return false;
    }
    v.integer.text = std::string(s_.substr(start, i_ - start));
    if (v.kind == Value::Kind::integer) {
      std::uint64_t n = 0;
      bool fits = true;
      for (const char d : whole) {
        const auto digit = std::uint64_t(digitValue(d));
        if (n > (UINT64_MAX - digit) / std::uint64_t(base)) fits = false;
        n = n * std::uint64_t(base) + digit;
      }
      if (fits) v.integer.magnitude = n;
    }
    if (dropL_) dropLongSuffixes();
    return atEnd() || !identifierByte(static_cast<unsigned char>(s_[i_]));
  }

  // Versions 1.0 and 2.0: an 'L' after a number, as Python 2 wrote long
  // integers, is dropped, as NumPy drops it.
  void dropLongSuffixes() {
    while (true) {
      std::size_t at = i_;
      while (at < s_.size()) {
        if (s_[at] == ' ' || s_[at] == '\t' || s_[at] == '\f') {
          ++at;
        } else if (s_[at] == '\\' && newlineAt(at + 1)) {
          at += s_[at + 1] == '\r' && at + 2 < s_.size() && s_[at + 2] == '\n' ? 3 : 2;
        } else {
          break;
        }
      }
      if (at >= s_.size() || s_[at] != 'L' ||
          (at + 1 < s_.size() && identifierByte(static_cast<unsigned char>(s_[at + 1]))))
        return;
      i_ = at + 1;
    }
  }

  std::string_view s_;
  bool latin1_;
  bool dropL_;
  std::size_t i_ = 0;
  int brackets_ = 0;
  bool continuedIntoEnd_ = false;
};

}  // namespace

std::optional<std::size_t> npyHeaderCharacters(std::string_view text, unsigned major) {
  if (major < 3) return text.size();
  return utf8Characters(text);
}

bool parseNpyHeader(std::string_view text, unsigned major, NpyHeaderFields& fields) {
  // Python takes no NUL in source text, and version 3 is UTF-8.
  if (text.find('\0') != std::string_view::npos) return false;
  if (major >= 3 && !utf8Characters(text)) return false;
  Value dict;
  if (!LiteralParser(text, major < 3, major < 3).parse(dict) || dict.kind != Value::Kind::dict)
    return false;
  const Value* descr = nullptr;
  const Value* order = nullptr;
  const Value* shape = nullptr;
  for (std::size_t k = 0; k < dict.items.size(); k += 2) {
    const Value& key = dict.items[k];
    if (key.kind != Value::Kind::str || key.unnamed) return false;
    // A key given again: the later value counts.
    const Value* value = &dict.items[k + 1];
    if (key.text == "descr") {
      descr = value;
    } else if (key.text == "fortran_order") {
      order = value;
    } else if (key.text == "shape") {
      shape = value;
    } else {
      return false;
    }
  }
  if (descr == nullptr || order == nullptr || shape == nullptr) return false;
  if (shape->kind != Value::Kind::tuple || order->kind != Value::Kind::boolean) return false;
  fields.shape.clear();
  for (const Value& size : shape->items) {
    if (size.kind != Value::Kind::integer && size.kind != Value::Kind::boolean) return false;
    fields.shape.push_back(size.integer);
  }
  fields.fortranOrder = order->integer.magnitude == 1u;
  fields.descr.reset();
  if (descr->kind == Value::Kind::str && !descr->unnamed) fields.descr = descr->text;
  return true;
}

}  // namespace simhost
