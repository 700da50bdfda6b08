// simhost's messages on stderr: every error and note starts with "simhost: ",
// and text from outside (file names, cells, the loader's reasons) is shown
// with its unprintable bytes escaped, so that it cannot move the cursor or
// ring the terminal.
#pragma once

#include <string>
#include <string_view>

namespace simhost {

// The text with control bytes, DEL, C1 controls and bytes that are not
// UTF-8 written as \t, \r, \n or \xNN; line ends are kept when keepNewlines
// is set.
std::string printable(std::string_view text, bool keepNewlines = false);

// "simhost: " and the message, made printable, on stderr after anything
// pending on stdout.
void printError(std::string_view message);

}  // namespace simhost
