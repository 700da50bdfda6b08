// The kernel on the Cortex-M0, against the words that the 64-bit reference arithmetic gave for
// the same inputs on the build machine (the committed vector file, read in place in flash):
// every vector through each way of running the inverse Park loop, with guard words after the
// outputs, and through the one-element calls and sine and cosine of the C and C++ APIs. Prints the
// first differing vectors in hex and exits 1 on any differing word.
#include <cstdint>

#include "kernel/capi/bqx_kernel.h"
#include "kernel/fastpath/inverse_park_paths.h"
#include "kernel/fastpath/one_element.h"
#include "kernel/inverse_park.h"
#include "kernel/trig.h"
#include "tests/target/target_text.h"
#include "tests/target/vector_file.h"

extern "C" const std::uint32_t inverseParkVectors[];
extern "C" const std::uint32_t inverseParkVectorsEnd[];

namespace {

namespace vf = vector_file;

constexpr std::int32_t kChunk = 64;  // elements per call of the loop
constexpr std::int32_t kGuardWords = 4;
constexpr std::int32_t kUnwritten = static_cast<std::int32_t>(0xA5A5A5A5u);
constexpr int kShownMismatches = 8;

// The loop a firmware runs through the C API, the choice the table makes when compiling.
constexpr bqx::InverseParkPathRow kAutomatic{bqx::InverseParkPath::automatic, "automatic", nullptr,
                                             bqx::inverseParkLoopAutomatic, 0};

// The C API's array call, which chooses its loop on its own (on a core with Helium, by width and
// overlap).
void cApiLoop(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
              std::int32_t* alpha, std::int32_t* beta, std::int32_t count,
              std::int32_t fl) noexcept {
  bqx_inverse_park(d, q, theta, alpha, beta, count, fl);
}
constexpr bqx::InverseParkPathRow kCApi{bqx::InverseParkPath::automatic, "bqx_inverse_park",
                                        nullptr, cApiLoop, 0};

// A way of running the loop: a path of the table this core runs, or kAutomatic, into separate
// outputs or writing alpha over d and beta over q.
struct Way {
  const bqx::InverseParkPathRow* path;
  bool inPlace;
};

// An output signal of up to kChunk words followed by guard words that nothing may write.
struct GuardedOutput {
  std::int32_t words[kChunk + kGuardWords];

  void fill() {
    for (std::int32_t& w : words) w = kUnwritten;
  }
  bool guardsIntact(std::int32_t count) const {
    for (std::int32_t i = count; i < kChunk + kGuardWords; ++i) {
      if (words[i] != kUnwritten) return false;
    }
    return true;
  }
};

// One group of the file: count vectors at fraction length fl, the columns in flash.
struct Group {
  std::int32_t fl;
  std::int32_t count;
  const std::int32_t* column[vf::kColumns];
};

struct Tally {
  std::int32_t vectors = 0;
  std::int32_t mismatches = 0;
};

GuardedOutput alpha;
GuardedOutput beta;

void run(Way way, const Group& g, std::int32_t first, std::int32_t count) {
  const std::int32_t* d = g.column[vf::kD] + first;
  const std::int32_t* q = g.column[vf::kQ] + first;
  const std::int32_t* theta = g.column[vf::kTheta] + first;
  alpha.fill();
  beta.fill();
  if (!way.inPlace) {
    way.path->loop(d, q, theta, alpha.words, beta.words, count, g.fl);
    return;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    alpha.words[i] = d[i];
    beta.words[i] = q[i];
  }
  way.path->loop(alpha.words, beta.words, theta, alpha.words, beta.words, count, g.fl);
}

// Appends the way's name: "portable in place".
TextLine& appendWay(TextLine& line, Way way) {
  line.text(way.path->name);
  return way.inPlace ? line.text(" in place") : line;
}

void report(Way way, const Group& g, std::int32_t i) {
  TextLine line;
  appendWay(line.text("mismatch: fl ").decimal(g.fl).text(", "), way).text(", vector ");
  line.decimal(i).text(": d ").hex(static_cast<std::uint32_t>(g.column[vf::kD][i]));
  line.text(" q ").hex(static_cast<std::uint32_t>(g.column[vf::kQ][i]));
  line.text(" theta ").hex(static_cast<std::uint32_t>(g.column[vf::kTheta][i]));
  line.write();
  const std::int32_t chunkIndex = i % kChunk;
  line.text("  alpha ").word(alpha.words[chunkIndex]).text(", expected ");
  line.word(g.column[vf::kAlpha][i]).write();
  line.text("  beta  ").word(beta.words[chunkIndex]).text(", expected ");
  line.word(g.column[vf::kBeta][i]).write();
}

void check(Way way, const Group& g, Tally& tally) {
  for (std::int32_t first = 0; first < g.count; first += kChunk) {
    const std::int32_t count = g.count - first < kChunk ? g.count - first : kChunk;
    run(way, g, first, count);
    for (std::int32_t k = 0; k < count; ++k) {
      const std::int32_t i = first + k;
      if (alpha.words[k] == g.column[vf::kAlpha][i] && beta.words[k] == g.column[vf::kBeta][i]) {
        continue;
      }
      if (tally.mismatches++ < kShownMismatches) report(way, g, i);
    }
    if (!alpha.guardsIntact(count) || !beta.guardsIntact(count)) {
      ++tally.mismatches;
      TextLine line;
      appendWay(line.text("overrun: fl ").decimal(g.fl).text(", "), way);
      line.text(": a word after the outputs was written").write();
    }
  }
  tally.vectors += g.count;
}

void reportOne(const char* call, const Group& g, std::int32_t i, std::int32_t got0,
               std::int32_t got1, std::int32_t want0, std::int32_t want1) {
  TextLine line;
  line.text("mismatch: fl ").decimal(g.fl).text(", ").text(call).text(", vector ").decimal(i);
  line.text(": d ").hex(static_cast<std::uint32_t>(g.column[vf::kD][i]));
  line.text(" q ").hex(static_cast<std::uint32_t>(g.column[vf::kQ][i]));
  line.text(" theta ").hex(static_cast<std::uint32_t>(g.column[vf::kTheta][i])).write();
  line.text("  ").word(got0).text(" ").word(got1).text(", expected ").word(want0).text(" ");
  line.word(want1).write();
}

// The one-element calls on every vector of the group: bqx_inverse_park_one and
// bqx::inverseParkElement against the file's words, bqx_sin_cos and bqx::sinCosOnFastPath
// against the kernel's 32-bit qSinCos.
void checkOneElement(const Group& g, Tally& tally) {
  for (std::int32_t i = 0; i < g.count; ++i) {
    const std::int32_t dI = g.column[vf::kD][i];
    const std::int32_t qI = g.column[vf::kQ][i];
    const std::int32_t thetaI = g.column[vf::kTheta][i];
    const std::int32_t wantAlpha = g.column[vf::kAlpha][i];
    const std::int32_t wantBeta = g.column[vf::kBeta][i];
    bqx_alpha_beta_t one{kUnwritten, kUnwritten};
    if (bqx_inverse_park_one(dI, qI, thetaI, g.fl, &one) != 1 || one.alpha != wantAlpha ||
        one.beta != wantBeta) {
      if (tally.mismatches++ < kShownMismatches) {
        reportOne("bqx_inverse_park_one", g, i, one.alpha, one.beta, wantAlpha, wantBeta);
      }
    }
    const bqx::AlphaBeta element = bqx::inverseParkElement(dI, qI, thetaI, g.fl);
    if (element.alpha != wantAlpha || element.beta != wantBeta) {
      if (tally.mismatches++ < kShownMismatches) {
        reportOne("inverseParkElement", g, i, element.alpha, element.beta, wantAlpha, wantBeta);
      }
    }
    const bqx::SinCos want = bqx::qSinCos(thetaI, g.fl);
    const bqx_sin_cos_t c = bqx_sin_cos(thetaI, g.fl);
    const bqx::SinCos cpp = bqx::sinCosOnFastPath(thetaI, g.fl);
    if (c.sin != want.sin || c.cos != want.cos || cpp.sin != want.sin || cpp.cos != want.cos) {
      if (tally.mismatches++ < kShownMismatches) {
        reportOne("bqx_sin_cos", g, i, c.sin, c.cos, want.sin, want.cos);
      }
    }
  }
  tally.vectors += g.count;
}

// alpha one element above d, over it: each element's alpha overwrites the next element's d
// before that element reads it, one element at a time. The C API and automatic against the
// scalar loop on the same layout, for the group's first kChunk vectors.
void checkShiftedOverlap(const Group& g, Tally& tally) {
  const std::int32_t count = g.count < kChunk ? g.count : kChunk;
  std::int32_t want[kChunk + 1], wantBeta[kChunk];
  std::int32_t got[kChunk + 1], gotBeta[kChunk];
  for (const bqx::InverseParkPathRow* way : {&kCApi, &kAutomatic}) {
    for (std::int32_t i = 0; i < count; ++i) want[i] = got[i] = g.column[vf::kD][i];
    bqx::inverseParkScalar(want, g.column[vf::kQ], g.column[vf::kTheta], want + 1, wantBeta, count,
                           g.fl);
    way->loop(got, g.column[vf::kQ], g.column[vf::kTheta], got + 1, gotBeta, count, g.fl);
    for (std::int32_t i = 0; i < count; ++i) {
      if (got[i + 1] == want[i + 1] && gotBeta[i] == wantBeta[i]) continue;
      if (tally.mismatches++ < kShownMismatches) {
        reportOne(way->name, g, i, got[i + 1], gotBeta[i], want[i + 1], wantBeta[i]);
      }
    }
  }
}

// bqx_inverse_park_one refuses fraction lengths outside 0..30 and writes nothing.
void checkRefusals(Tally& tally) {
  for (const std::int32_t fl :
       {std::int32_t{-1}, std::int32_t{31}, std::int32_t{INT32_MIN}, std::int32_t{INT32_MAX}}) {
    bqx_alpha_beta_t out{kUnwritten, kUnwritten};
    if (bqx_inverse_park_one(1, 2, 3, fl, &out) == 0 && out.alpha == kUnwritten &&
        out.beta == kUnwritten) {
      continue;
    }
    ++tally.mismatches;
    TextLine().text("bqx_inverse_park_one took fl ").decimal(fl).write();
  }
}

bool fail(const char* what) {
  TextLine().text("vector file: ").text(what).write();
  return false;
}

// Reads the group at `at`, checking that it lies inside the file; advances `at` past it.
bool readGroup(const std::uint32_t*& at, Group& g) {
  const std::uint32_t* end = inverseParkVectorsEnd;
  if (end - at < vf::kGroupHeaderWords) return fail("ends inside a group header");
  const auto fl = static_cast<std::int32_t>(at[vf::kFractionLengthWord]);
  const std::uint32_t count = at[vf::kCountWord];
  if (fl < bqx::kMinLoopFractionLength || fl > bqx::kMaxLoopFractionLength) {
    return fail("fraction length outside the loop's range");
  }
  at += vf::kGroupHeaderWords;
  // No division: the program links no helper for it (the first test keeps the product small).
  const std::uint32_t left = static_cast<std::uint32_t>(end - at);
  if (count > left || count * vf::kColumns > left) return fail("group too long");
  g.fl = fl;
  g.count = static_cast<std::int32_t>(count);
  for (int c = 0; c < vf::kColumns; ++c) {
    g.column[c] = reinterpret_cast<const std::int32_t*>(at);
    at += count;
  }
  return true;
}

}  // namespace

int targetMain() {
  const std::uint32_t* at = inverseParkVectors;
  if (inverseParkVectorsEnd - at < vf::kHeaderWords || at[vf::kMagicWord] != vf::kMagic ||
      at[vf::kVersionWord] != vf::kVersion) {
    fail("not a vector file of this version");
    return 2;
  }
  const std::uint32_t groups = at[vf::kGroupCountWord];
  at += vf::kHeaderWords;
  Tally tally;
  std::int32_t ways = 0;
  for (std::uint32_t n = 0; n < groups; ++n) {
    Group g{};
    if (!readGroup(at, g)) return 2;
    ways = 0;
    for (const bqx::InverseParkPathRow& path : bqx::inverseParkPaths()) {
      if (!path.available()) continue;
      for (bool inPlace : {false, true}) {
        check(Way{&path, inPlace}, g, tally);
        ++ways;
      }
    }
    for (bool inPlace : {false, true}) {
      check(Way{&kAutomatic, inPlace}, g, tally);
      ++ways;
    }
    for (bool inPlace : {false, true}) {
      check(Way{&kCApi, inPlace}, g, tally);
      ++ways;
    }
    checkOneElement(g, tally);
    checkShiftedOverlap(g, tally);
    ways += 2;
  }
  checkRefusals(tally);
  if (at != inverseParkVectorsEnd) {
    fail("words after the last group");
    return 2;
  }
  TextLine line;
  line.decimal(tally.vectors).text(" vector runs (").decimal(static_cast<std::int32_t>(groups));
  line.text(" fraction lengths, ").decimal(ways);
  line.text(" ways of running the loop, the one-element calls and sine and cosine): ");
  if (tally.mismatches == 0) {
    line.text("every word as computed with 64-bit arithmetic").write();
    return 0;
  }
  line.decimal(tally.mismatches).text(" differ").write();
  return 1;
}
