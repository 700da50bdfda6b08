/*
 * Redraws one count in place on stderr: each draw starts with \r and overwrites the previous one.
 * update() stores the newest count and calls maybeDraw() on every 64th call, which lets a draw
 * through by elapsed time; clearLine() and finish() write only when a line is showing.
 */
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
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFirstDraw = std::chrono::milliseconds(500);
constexpr auto kRedraw = std::chrono::milliseconds(100);

}  // namespace

Progress::Progress(std::string unit, std::uint64_t total)
    : unit_(std::move(unit)),
      total_(total),
      enabled_(SIMHOST_ISATTY(SIMHOST_FILENO(stderr)) != 0),
      start_(Clock::now()),
      lastDraw_(start_) {}

Progress::~Progress() {
  finish();
}

void Progress::maybeDraw() {
  const Clock::time_point now = Clock::now();
  // After clearLine() shown_ is false, so the next clock check redraws without the 100 ms wait.
  if (now - start_ < kFirstDraw || (shown_ && now - lastDraw_ < kRedraw)) return;
  lastDraw_ = now;
  shown_ = true;
  draw();
}

void Progress::draw() {
  const std::uint64_t done = done_;
  const double fraction = fraction_;
  const auto count = static_cast<unsigned long long>(done);
  if (total_ != 0) {
    std::fprintf(stderr, "\rsimhost: %llu of %llu %s (%3.0f%%)", count,
                 static_cast<unsigned long long>(total_), unit_.c_str(),
                 100.0 * double(done) / double(total_));
  } else if (fraction >= 0) {
    std::fprintf(stderr, "\rsimhost: %llu %s (%3.0f%% of the input)", count, unit_.c_str(),
                 100.0 * fraction);
  } else {
    std::fprintf(stderr, "\rsimhost: %llu %s", count, unit_.c_str());
  }
  std::fflush(stderr);
}

void Progress::clearLine() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

void Progress::finish() {
  // Drawn once more because done_ may be newer than the last drawn count. Clearing both flags
  // makes the destructor's second call write nothing.
  if (shown_) {
    draw();
    std::fputc('\n', stderr);
  }
  shown_ = false;
  enabled_ = false;
}

}  // namespace simhost
