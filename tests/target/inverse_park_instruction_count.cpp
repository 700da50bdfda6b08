// The program that the instruction count of the inverse Park loop is taken on: 256 elements of
// pseudo-random words at fraction length 24 through every path the table of paths has for this
// core, in the table's order, each call between two calls of countMark and named on a line
// "path NAME ADDRESS" before it (the address of the path's loop, for its size and stack). Run under
// QEMU with one instruction per translated block and the execution log on, the log lines between
// the marks are the instructions each call executed (target_figures.sh counts them).
#include <cstdint>

#include "kernel/fastpath/inverse_park_paths.h"
#include "tests/target/target_text.h"

extern "C" [[gnu::noinline]] void countMark() {
  asm volatile("");
}

namespace {

constexpr std::int32_t kElements = 256;
constexpr std::int32_t kFractionLength = 24;

std::int32_t d[kElements], q[kElements], theta[kElements], alpha[kElements], beta[kElements];

// xorshift32: the same words on every run.
std::uint32_t next(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

}  // namespace

int targetMain() {
  std::uint32_t state = 0x2545F491u;
  for (std::int32_t i = 0; i < kElements; ++i) {
    d[i] = static_cast<std::int32_t>(next(state));
    q[i] = static_cast<std::int32_t>(next(state));
    theta[i] = static_cast<std::int32_t>(next(state));
  }
  for (const bqx::InverseParkPathRow& path : bqx::inverseParkPaths()) {
    if (!path.available()) continue;
    TextLine()
        .text("path ")
        .text(path.name)
        .text(" ")
        .hex(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(path.loop)))
        .write();
    countMark();
    path.loop(d, q, theta, alpha, beta, kElements, kFractionLength);
    countMark();
  }
  return 0;
}
