#include "host/simhost/progress.h"

#include <cstdio>
#include <utility>

#if defined(_WIN32)
#include <io.h>
#define SIMHOST_ISATTY _isatty
#define SIMHOST_FILENO _fileno
#else
#include <unistd.h>
#define SIMHOST_ISATTY isatty
#define SIMHOST_FILENO fileno
#endif

namespace simhost {

Progress::Progress(std::string unit, std::size_t total)
    : unit_(std::move(unit)),
      total_(total),
      shown_(total >= kLargeWork && SIMHOST_ISATTY(SIMHOST_FILENO(stderr)) != 0) {}

Progress::~Progress() {
  finish();
}

void Progress::update(std::size_t done) {
  if (!shown_) return;
  std::fprintf(stderr, "\rsimhost: %zu of %zu %s (%3.0f%%)", done, total_, unit_.c_str(),
               100.0 * double(done) / double(total_));
  std::fflush(stderr);
}

void Progress::clearLine() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
}

void Progress::finish() {
  if (!shown_) return;
  std::fputc('\n', stderr);
  shown_ = false;
}

}  // namespace simhost
