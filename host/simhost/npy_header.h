// The header of a .npy file, judged as NumPy's reader judges it
// (numpy.lib.format): the text is a Python literal, read as Python's safe
// literal evaluation reads it, that must be a dictionary of exactly the keys
// 'descr', 'fortran_order' and 'shape', with a bool for the order and a tuple
// of integers (bools among them, as Python counts them) for the shape. Keys
// may repeat, the last one counting; strings take every form of Python's
// (quotes, prefixes, escapes, adjacent strings joined), integers every base,
// underscores and a sign, and in versions 1.0 and 2.0 an 'L' after a number
// (written by Python 2) is dropped. What the values mean, the type in
// 'descr' and the shape's sizes, is the reader's to judge.
//
// One thing is not followed: a \N{...} escape (a character by its Unicode
// name) is not looked up, and its string matches no key or type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simhost {

// An integer of the header as written, and its value where it fits.
struct NpyInteger {
  bool negative = false;
  std::optional<std::uint64_t> magnitude;  // none: 2^64 or more
  std::string text;                        // as written, sign and all
};

struct NpyHeaderFields {
  std::optional<std::string> descr;  // UTF-8; none: not a plain string
  bool fortranOrder = false;
  std::vector<NpyInteger> shape;
};

// The longest header NumPy reads without being told to trust the file, in
// characters (max_header_size).
inline constexpr std::size_t kNpyMaxHeaderCharacters = 10000;

// The characters of the header's bytes `text` as NumPy counts them: bytes of
// Latin-1 in versions 1 and 2, UTF-8 in version 3 (none where it is not).
std::optional<std::size_t> npyHeaderCharacters(std::string_view text, unsigned major);

// Reads `text`, the header's bytes, of a file of format version `major`.0:
// Latin-1 text in versions 1 and 2, UTF-8 in version 3. False where NumPy
// refuses the header.
bool parseNpyHeader(std::string_view text, unsigned major, NpyHeaderFields& fields);

}  // namespace simhost
