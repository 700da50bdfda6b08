// simhost's messages on stderr: every error and note starts with "simhost: ",
// and text from outside (file names, cells, the loader's reasons) is shown
// with its unprintable bytes escaped, so that it cannot move the cursor or
// ring the terminal.
#pragma once

#include <string_view>

#include "host/session/printable.h"

namespace simhost {

using sim::printable;

// "simhost: " and the message, made printable, on stderr after anything
// pending on stdout.
void printError(std::string_view message);

}  // namespace simhost
