// simhost's error kinds and the exit status each ends the process with. A
// command throws one of these; the command line (command_line.cpp) prints it
// after "simhost: " and turns it into the status.
#pragma once

#include <stdexcept>

#include "host/session/block_session.h"

namespace simhost {

// Exit statuses: success, a problem with the input, the output or the module,
// and a command line simhost cannot take.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// A problem with the user's input or files; the text names the file and,
// where there is one, the line. Exit status 1.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The module could not be loaded, refused a call or left an error (the host
// library's error). Exit status 1.
using sim::HostError;

// A command line simhost cannot take, found once the command runs (options
// that do not fit the files they name). Exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reader of an output pipe went away (simhost run | head). simhost ends
// quietly with status 0, as the reader asked for no more.
class OutputClosed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace simhost
