// The ports of the block simhost drives as its signal files hold them: a
// column for each port, the inputs in one file and the outputs in the other,
// in the block's order. The counts are what the module declares; the names
// and the real form of each are its checker's (block_checker.h), or in1..inN
// and out1..outM for a block simhost has no checker of.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace simhost {

// How a real-valued CSV cell stands for a port's word: a value in Q(fl),
// which saturates at the word's range, or an angle in revolutions, which is
// taken modulo one revolution.
enum class RealForm { value, angle };

struct PortColumn {
  std::string name;
  RealForm real = RealForm::value;
};
using PortColumns = std::vector<PortColumn>;

struct PortModel {
  PortColumns inputs, outputs;
};

// The names joined by commas: "d,q,theta".
std::string columnList(const PortColumns& columns, const char* separator = ",");
// In words for a message: "three int32 words (d, q, theta: 12 bytes a row)".
std::string rowDescription(const PortColumns& columns);
// "one", "two", ... "ten", then digits.
std::string countWord(std::size_t n);
// The columns of a block simhost has no checker of: in1.., out1...
PortModel numberedPorts(std::size_t inputs, std::size_t outputs);

}  // namespace simhost
