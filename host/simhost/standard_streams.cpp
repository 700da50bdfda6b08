#include "host/simhost/standard_streams.h"

#include "host/simhost/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace simhost {

#if defined(_WIN32)
namespace {
UINT gConsoleOutputCodePage = 0;
void restoreConsoleCodePage() {
  if (gConsoleOutputCodePage != 0) SetConsoleOutputCP(gConsoleOutputCodePage);
}
}  // namespace
#endif

void prepareStandardStreams() {
#if defined(_WIN32)
  for (std::FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
  // simhost writes UTF-8; a console shows it as such while simhost runs.
  if (GetConsoleWindow() != nullptr) {
    gConsoleOutputCodePage = GetConsoleOutputCP();
    if (gConsoleOutputCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
      std::atexit(restoreConsoleCodePage);
  }
#else
  // A closed pipe (simhost run | head, a failed gnuplot) becomes a write
  // error, EPIPE, which ends simhost quietly.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // Every other ending signal removes the temporary files and says so.
  installEndingSignalHandlers();
}

bool readerClosedPipe(int error) {
  if (error == EPIPE) return true;
#if defined(_WIN32)
  // The C library reports a pipe without reader as EINVAL; the system's own
  // code tells it from a real invalid argument (Wine gives the last of them).
  const DWORD code = GetLastError();
  return error == EINVAL &&
         (code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED);
#else
  return false;
#endif
}

}  // namespace simhost
