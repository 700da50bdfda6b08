// The process's side of simhost's conventions, set up before anything else:
// the same bytes on every system, a quiet closed pipe, and UTF-8 text.
#pragma once

#include <string>
#include <vector>

namespace simhost {

// Standard input, output and error in binary mode on Windows (LF line ends,
// the bytes written are the bytes that arrive; a byte 0x1A does not end the
// input), a console that shows UTF-8, and a closed pipe that is a write error
// (EPIPE) and no signal; the other ending signals caught
// (installEndingSignalHandlers).
void prepareStandardStreams();

// True when the last failed write of the C library found the reader of its
// pipe gone; `error` is the errno it left.
bool readerClosedPipe(int error);

}  // namespace simhost
