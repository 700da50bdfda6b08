/*
 * Builds the port columns' names and the wording that messages use for them; rowDescription
 * combines countWord and columnList into one phrase.
 */
#include "host/simhost/port_model.h"

namespace simhost {

std::string columnList(const PortColumns& columns, const char* separator) {
  std::string list;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i != 0) list += separator;
    list += columns[i].name;
  }
  return list;
}

std::string countWord(std::size_t n) {
  constexpr const char* kWords[] = {"no",  "one",   "two",   "three", "four", "five",
                                    "six", "seven", "eight", "nine",  "ten"};
  // The table is indexed by the count itself, so 0 gives "no", 10 gives "ten" and 11 falls through
  // to digits.
  return n < std::size(kWords) ? kWords[n] : std::to_string(n);
}

std::string rowDescription(const PortColumns& columns) {
  // Each column is a 4-byte word: a single column in1 gives "one int32 word (in1: 4 bytes a row)".
  const std::size_t n = columns.size();
  return countWord(n) + " int32 word" + (n == 1 ? "" : "s") + " (" + columnList(columns, ", ") +
         ": " + std::to_string(4 * n) + " bytes a row)";
}

PortModel numberedPorts(std::size_t inputs, std::size_t outputs) {
  PortModel model;
  for (std::size_t i = 1; i <= inputs; ++i) model.inputs.push_back({"in" + std::to_string(i)});
  for (std::size_t i = 1; i <= outputs; ++i) model.outputs.push_back({"out" + std::to_string(i)});
  return model;
}

}  // namespace simhost
