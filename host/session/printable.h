// Text from outside (a module's messages, file names, cells) as a host shows
// it on a terminal: its unprintable bytes escaped, so that it cannot move the
// cursor or ring the terminal.
#pragma once

#include <string>
#include <string_view>

namespace sim {

// The text with control bytes, DEL, C1 controls and bytes that are not
// UTF-8 written as \t, \r, \n or \xNN; line ends are kept when keepNewlines
// is set.
std::string printable(std::string_view text, bool keepNewlines = false);

}  // namespace sim
