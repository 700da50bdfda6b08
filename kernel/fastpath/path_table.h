// A table of the ways to run one loop and the automatic choice among them, for any loop: the
// row type names the loop's function type and the enumeration of its paths, and PathChoice<kRows>
// answers, for a table kRows, which row runs a call. The inverse Park loop's table is one
// instance (dispatch.cpp); a second transform's loop has its own rows and its own PathChoice, and
// no copy of the choice.
//
// Automatic takes, per call, the fastest row this processor runs (the last available row, the
// table going from the slowest to the fastest) whose shortest width the call reaches. A call too
// short for every vector row, and one whose outputs a vector row may not take in blocks, runs the
// fastest row of shortest width 0 (one element at a time).
//
// Fixed tables: where every row's availability is `alwaysAvailable` (known when compiling, as on
// a Cortex-M core, whose rows do not depend on a processor found at run time), automatic runs the
// last row for every call, short or overlapping ones included, whatever shortest widths the rows
// have: every loop gives the words of the one-element loop for any width and any overlap itself,
// and a firmware then links that one loop alone, with neither the table nor the atomics.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace bqx {

// The availability of a row that every processor of the build runs. Of internal linkage, so that
// a comparison with another row's availability function is a constant expression in the table's
// own file.
[[maybe_unused]] static bool alwaysAvailable() noexcept {
  return true;
}

// One row of a table of paths: `Path` the enumeration of the loop's paths, `Loop` its function
// pointer type.
template <typename Path, typename Loop>
struct PathRow {
  Path path;
  const char* name;              // as the enumerator spells it, for messages and reports
  bool (*available)() noexcept;  // whether this build and this processor run it
  Loop loop;
  std::int32_t shortestWidth;  // automatic takes it only for calls of at least this many elements
};

// How automatic runs a short call, in one word, so that a thread that reads it sees the width and
// the row together or neither: below `vectorWidth` (the shortest width of the available rows after
// the one-element row, at most 0xFFFF; longer calls take the long way, which gives the same
// choice) it runs row `oneElementRow`. 0 until found: every call then takes the long way, which
// finds it.
struct ShortCallWord {
  std::uint32_t word;

  static constexpr std::uint32_t kFound = 1u << 31;
  static constexpr ShortCallWord of(std::int32_t vectorWidth, std::size_t oneElementRow) noexcept {
    const auto width = static_cast<std::uint32_t>(vectorWidth < 0xFFFF ? vectorWidth : 0xFFFF);
    return {kFound | static_cast<std::uint32_t>(oneElementRow) << 16 | width};
  }
  constexpr std::int32_t vectorWidth() const noexcept {
    return static_cast<std::int32_t>(word & 0xFFFFu);
  }
  constexpr std::size_t oneElementRow() const noexcept { return (word >> 16) & 0xFFu; }
};

template <const auto& kRows>
class PathChoice {
 public:
  using Row = std::remove_cvref_t<decltype(kRows[0])>;
  using Path = decltype(Row::path);
  static constexpr std::size_t kCount = sizeof(kRows) / sizeof(kRows[0]);
  static_assert(kCount > 0 && kCount < 31, "one bit a row in the set of available rows");

  // Whether automatic is fixed when compiling: every row always available. It then runs the
  // last row for every call.
  static constexpr bool isFixed() noexcept {
    for (const Row& row : kRows) {
      if (row.available != &alwaysAvailable) return false;
    }
    return true;
  }

  static const Row* rowOf(Path path) noexcept {
    for (const Row& row : kRows) {
      if (row.path == path) return &row;
    }
    return nullptr;
  }

  static const Row* availableRowOf(Path path) noexcept {
    const std::uint32_t rows = availableRows();
    for (std::size_t i = 0; i < kCount; ++i) {
      if ((rows & (1u << i)) != 0 && kRows[i].path == path) return &kRows[i];
    }
    return nullptr;
  }

  // The row automatic takes for a call of `count` elements whose outputs a vector row may take.
  static const Row& automaticRow(std::int32_t count) noexcept {
    if constexpr (isFixed()) {
      return kRows[kCount - 1];
    } else {
      const std::uint32_t rows = availableRows();
      for (std::size_t i = kCount; i-- > 0;) {
        if ((rows & (1u << i)) != 0 && count >= kRows[i].shortestWidth) return kRows[i];
      }
      return kRows[0];
    }
  }

  // The row automatic takes for one call: by width, then, for a row with a shortest width, by
  // `blocksMatch()`, whether a block of lanes gives the words of one element at a time for this
  // call's overlap of outputs and inputs; when it does not, the one-element row.
  template <typename BlocksMatch>
  static const Row& automaticRowForCall(std::int32_t count, BlocksMatch blocksMatch) noexcept {
    const Row& row = automaticRow(count);
    if constexpr (isFixed()) {
      return row;
    } else {
      if (row.shortestWidth == 0 || blocksMatch()) return row;
      return automaticRow(0);
    }
  }

  // The loop of the last row: in a fixed table the one automatic runs, for a direct call that
  // links it alone.
  static constexpr auto fixedLoop() noexcept { return kRows[kCount - 1].loop; }

  // How automatic runs short calls on this processor (found and published on first use).
  static ShortCallWord shortCalls() noexcept {
    ShortCallWord found{shortCallWord.load(std::memory_order_relaxed)};
    if (found.word == 0) {
      found = findShortCalls();
      shortCallWord.store(found.word, std::memory_order_relaxed);
    }
    return found;
  }

  // The published word as it is, 0 until the first call that finds it (the short call's way).
  static ShortCallWord publishedShortCalls() noexcept {
    return {shortCallWord.load(std::memory_order_relaxed)};
  }

 private:
  // The rows this processor runs: what the processor and the system support does not change while
  // the program runs, so it is found once and the choice per call costs a few comparisons, not a
  // call of every row's availability. Bit i stands for kRows[i]; kFound marks the set as found.
  // Several threads may make their first calls at once (one block instance each, or the C API).
  // Each that finds the set empty finds it itself and stores it whole in one atomic word: they all
  // store the same word, and no thread ever sees a part of it. (The kernel is built without
  // thread-safe statics, so a function-local static would not do.)
  static constexpr std::uint32_t kFound = 1u << 31;

  static std::uint32_t availableRows() noexcept {
    if constexpr (isFixed()) {
      return kFound | ((1u << kCount) - 1u);
    } else {
      std::uint32_t rows = foundRows.load(std::memory_order_relaxed);
      if (rows == 0) {
        rows = kFound;
        for (std::size_t i = 0; i < kCount; ++i) {
          if (kRows[i].available()) rows |= 1u << i;
        }
        foundRows.store(rows, std::memory_order_relaxed);
      }
      return rows;
    }
  }

  static ShortCallWord findShortCalls() noexcept {
    const std::uint32_t rows = availableRows();
    const Row* one = &automaticRow(0);
    std::int32_t vectorWidth = INT32_MAX;
    for (std::size_t i = 0; i < kCount; ++i) {
      const std::int32_t width = kRows[i].shortestWidth;
      if ((rows & (1u << i)) != 0 && &kRows[i] > one && width < vectorWidth) vectorWidth = width;
    }
    return ShortCallWord::of(vectorWidth, static_cast<std::size_t>(one - kRows));
  }

  static inline std::atomic<std::uint32_t> foundRows{0};
  static inline std::atomic<std::uint32_t> shortCallWord{0};
};

}  // namespace bqx
