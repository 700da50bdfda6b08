// The program that the instruction counts of the kernel are taken on. Each measured call runs
// between two calls of countMark and is named on a line before it; run under QEMU with one
// instruction per translated block and the execution log on, the log lines between the marks
// are the instructions the call executed (target_figures.sh counts them). In order:
// - "path NAME ADDRESS": 256 elements of pseudo-random words at fraction length 24 through every
//   path the table of paths has for this core, in the table's order (the address of the path's
//   loop, for its size and stack);
// - "call bqx_inverse_park 256 24": the C API's array call on the same words; then "call NAME 4
//   24", every path and the C API over four of them;
// - "same NAME ELEMENTS FL": one call each, through every path over 8 elements and through the C
//   API (bqx_inverse_park over 8 and over 1 element, bqx_inverse_park_one, bqx_sin_cos), of the
//   same pseudo-random words, then of the words a call's count must not depend on: every table
//   step and the edge words (INT32_MIN, INT32_MAX, 0, -1, 1 in every input) at fraction length
//   24, and vectors of the committed vector file at every fraction length.
#include <cstdint>

#include "kernel/capi/bqx_kernel.h"
#include "kernel/fastpath/inverse_park_paths.h"
#include "tests/target/target_text.h"
#include "tests/target/vector_file.h"

// noipa: the compiler may assume nothing of it, so that no instruction of the program moves
// across a mark (it would, knowing that the mark keeps every register).
extern "C" [[gnu::noinline, gnu::noipa]] void countMark() {
  asm volatile("");
}

extern "C" const std::uint32_t inverseParkVectors[];
extern "C" const std::uint32_t inverseParkVectorsEnd[];

namespace {

constexpr std::int32_t kElements = 256;
constexpr std::int32_t kFractionLength = 24;
// Elements per loop call of the constant-count runs.
constexpr std::int32_t kSameElements = 8;

// Built with 1, the program also counts every path over 1, 2 and 3 elements (how the shortest
// width of a vector path is found).
#ifndef BQX_COUNT_SHORT_WIDTHS
#define BQX_COUNT_SHORT_WIDTHS 0
#endif

std::int32_t d[kElements], q[kElements], theta[kElements], alpha[kElements], beta[kElements];
// Where the one-element calls write, as a control loop keeps its outputs.
bqx_alpha_beta_t oneOut;
bqx_sin_cos_t sinCosOut;

// xorshift32: the same words on every run.
std::uint32_t next(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

void name(const char* kind, const char* what, std::int32_t elements,
          std::int32_t fl = kFractionLength) {
  TextLine()
      .text(kind)
      .text(" ")
      .text(what)
      .text(" ")
      .decimal(elements)
      .text(" ")
      .decimal(fl)
      .write();
}

// One measured call of every way of running the kernel, on elements [0, count) of the inputs
// given, at fraction length fl.
void measureSame(const std::int32_t* dIn, const std::int32_t* qIn, const std::int32_t* thetaIn,
                 std::int32_t count, std::int32_t fl) {
  for (const bqx::InverseParkPathRow& path : bqx::inverseParkPaths()) {
    if (!path.available()) continue;
    name("same", path.name, count, fl);
    countMark();
    path.loop(dIn, qIn, thetaIn, alpha, beta, count, fl);
    countMark();
  }
  name("same", "bqx_inverse_park", count, fl);
  countMark();
  bqx_inverse_park(dIn, qIn, thetaIn, alpha, beta, count, fl);
  countMark();
  for (std::int32_t i = 0; i < count; ++i) {
    name("same", "bqx_inverse_park", 1, fl);
    countMark();
    bqx_inverse_park(dIn + i, qIn + i, thetaIn + i, alpha, beta, 1, fl);
    countMark();
    name("same", "bqx_inverse_park_one", 1, fl);
    countMark();
    bqx_inverse_park_one(dIn[i], qIn[i], thetaIn[i], fl, &oneOut);
    countMark();
    name("same", "bqx_sin_cos", 1, fl);
    countMark();
    sinCosOut = bqx_sin_cos(thetaIn[i], fl);
    countMark();
  }
}

// The edge words: every table step and its neighbours at fraction length 24 (a step is 2^15),
// and INT32_MIN, INT32_MAX, 0, -1 and 1 in every input.
void measureEdges() {
  constexpr std::int32_t kEdges[] = {INT32_MIN, INT32_MAX, 0, -1, 1};
  constexpr std::int32_t kEdgeCount = sizeof kEdges / sizeof kEdges[0];
  std::int32_t n = 0;
  for (std::int32_t a = 0; a < kEdgeCount; ++a) {
    for (std::int32_t b = 0; b < kEdgeCount; ++b) {
      for (std::int32_t c = 0; c < kEdgeCount; ++c) {
        d[n] = kEdges[a];
        q[n] = kEdges[b];
        theta[n] = kEdges[c];
        if (++n == kSameElements) {
          measureSame(d, q, theta, n, kFractionLength);
          n = 0;
        }
      }
    }
  }
  // Every step, the last word before each (negative on odd steps), then steps again to fill the
  // last call.
  for (std::int32_t k = 0; k < 2 * 512 || n != 0; ++k) {
    const std::int32_t step = (k % 512) * (1 << (kFractionLength - 9));
    d[n] = INT32_MAX - k;
    q[n] = INT32_MIN + k;
    theta[n] = k < 512 ? step : (k % 2 == 0 ? step - 1 : 1 - step);
    if (++n == kSameElements) {
      measureSame(d, q, theta, n, kFractionLength);
      n = 0;
    }
  }
}

// The first vectors of every group of the committed vector file: every fraction length.
void measureVectorFile() {
  const std::uint32_t* at = inverseParkVectors + vector_file::kHeaderWords;
  const std::uint32_t groups = inverseParkVectors[vector_file::kGroupCountWord];
  for (std::uint32_t g = 0; g < groups; ++g) {
    const auto fl = static_cast<std::int32_t>(at[vector_file::kFractionLengthWord]);
    const auto count = static_cast<std::int32_t>(at[vector_file::kCountWord]);
    const auto* column = reinterpret_cast<const std::int32_t*>(at + vector_file::kGroupHeaderWords);
    const std::int32_t n = count < kSameElements ? count : kSameElements;
    measureSame(column + vector_file::kD * count, column + vector_file::kQ * count,
                column + vector_file::kTheta * count, n, fl);
    at += vector_file::kGroupHeaderWords + vector_file::kColumns * count;
  }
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

  name("call", "bqx_inverse_park", kElements);
  countMark();
  bqx_inverse_park(d, q, theta, alpha, beta, kElements, kFractionLength);
  countMark();
  // Four motors: every path and the C API over 4 elements.
  for (const bqx::InverseParkPathRow& path : bqx::inverseParkPaths()) {
    if (!path.available()) continue;
    name("call", path.name, 4);
    countMark();
    path.loop(d, q, theta, alpha, beta, 4, kFractionLength);
    countMark();
  }
  name("call", "bqx_inverse_park", 4);
  countMark();
  bqx_inverse_park(d, q, theta, alpha, beta, 4, kFractionLength);
  countMark();
  for (std::int32_t width = 1; width <= 3 && BQX_COUNT_SHORT_WIDTHS; ++width) {
    for (const bqx::InverseParkPathRow& path : bqx::inverseParkPaths()) {
      if (!path.available()) continue;
      name("call", path.name, width);
      countMark();
      path.loop(d, q, theta, alpha, beta, width, kFractionLength);
      countMark();
    }
  }
  // The first 64 of the same words, eight at a time, one call each: the counts per call.
  for (std::int32_t first = 0; first < 64; first += kSameElements) {
    measureSame(d + first, q + first, theta + first, kSameElements, kFractionLength);
  }
  measureEdges();
  measureVectorFile();
  return 0;
}
