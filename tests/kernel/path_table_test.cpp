// The choice among the rows of a table of paths, for a loop of any type: which row automatic
// takes by width and overlap, when the choice is fixed when compiling (every row always
// available, whatever the rows' shortest widths: a firmware then links one loop), and how the way
// of short calls is published (one word that holds the width and the row together).
#include <atomic>
#include <cstdint>

#include <gtest/gtest.h>

#include "kernel/fastpath/path_table.h"

using namespace bqx;

namespace {

enum class TestPath : std::int32_t { one, wideOne, four, eight };
using TestLoop = int (*)(int) noexcept;

int loopOne(int x) noexcept {
  return x + 1;
}
int loopWideOne(int x) noexcept {
  return x + 2;
}
int loopFour(int x) noexcept {
  return x + 4;
}
int loopEight(int x) noexcept {
  return x + 8;
}

// Availability found at run time, as a processor's features are.
bool eightLanes = true;
bool runsEightLanes() noexcept {
  return eightLanes;
}

using Row = PathRow<TestPath, TestLoop>;

// Every row always available, two of them vector rows with shortest widths: fixed.
constexpr Row kFixedRows[] = {
    {TestPath::one, "one", alwaysAvailable, loopOne, 0},
    {TestPath::four, "four", alwaysAvailable, loopFour, 4},
    {TestPath::eight, "eight", alwaysAvailable, loopEight, 8},
};

// One row whose availability is found at run time: not fixed.
constexpr Row kProbedRows[] = {
    {TestPath::one, "one", alwaysAvailable, loopOne, 0},
    {TestPath::four, "four", alwaysAvailable, loopFour, 4},
    {TestPath::wideOne, "wideOne", alwaysAvailable, loopWideOne, 0},
    {TestPath::eight, "eight", runsEightLanes, loopEight, 8},
};

using Fixed = PathChoice<kFixedRows>;
using Probed = PathChoice<kProbedRows>;

static_assert(Fixed::isFixed(), "always available rows fix the choice, shortest widths or not");
static_assert(!Probed::isFixed(), "a row found at run time leaves the choice open");
static_assert(Fixed::fixedLoop() == loopEight, "a fixed table runs its last row");
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "the short-call word is one word");

TEST(PathTable, AFixedTableRunsItsLastRowForEveryCall) {
  for (std::int32_t count : {0, 1, 3, 4, 7, 8, 4096}) {
    EXPECT_EQ(Fixed::automaticRow(count).path, TestPath::eight) << "count " << count;
    EXPECT_EQ(Fixed::automaticRowForCall(count, [] { return false; }).path, TestPath::eight)
        << "count " << count << ", outputs over inputs";
  }
}

TEST(PathTable, AutomaticTakesTheFastestRowTheWidthAndTheOverlapAllow) {
  const auto blocksMatch = [] { return true; };
  const auto blocksDiffer = [] { return false; };
  struct Case {
    std::int32_t count;
    bool blocks;  // whether a block of lanes gives the one-element words for the call
    TestPath want;
  };
  const Case cases[] = {
      {0, true, TestPath::wideOne},     {1, true, TestPath::wideOne},
      {7, true, TestPath::wideOne},     {8, true, TestPath::eight},
      {4096, true, TestPath::eight},    {8, false, TestPath::wideOne},
      {4096, false, TestPath::wideOne},
  };
  for (const Case& c : cases) {
    const Row& row = c.blocks ? Probed::automaticRowForCall(c.count, blocksMatch)
                              : Probed::automaticRowForCall(c.count, blocksDiffer);
    EXPECT_EQ(row.path, c.want) << "count " << c.count << (c.blocks ? "" : ", outputs over inputs")
                                << ": " << row.name;
  }
  EXPECT_EQ(Probed::rowOf(TestPath::four)->loop(0), 4);
  EXPECT_EQ(Probed::availableRowOf(TestPath::eight)->loop(0), 8);
}

// Until published the word sends every call the long way (which finds and publishes it); once
// published it names the width and the one-element row together, so no thread can read one
// without the other.
TEST(PathTable, TheShortCallWordHoldsTheWidthAndTheRowTogether) {
  const ShortCallWord unpublished = Probed::publishedShortCalls();
  EXPECT_EQ(unpublished.word, 0u);
  EXPECT_EQ(unpublished.vectorWidth(), 0) << "an unpublished word takes no call the short way";
  const ShortCallWord found = Probed::shortCalls();
  EXPECT_EQ(Probed::publishedShortCalls().word, found.word);
  EXPECT_EQ(found.vectorWidth(), 8);
  EXPECT_EQ(kProbedRows[found.oneElementRow()].path, TestPath::wideOne);
  // A table whose only vector rows are not available: every call the processor makes in one
  // word's width runs one element at a time.
  const ShortCallWord none = ShortCallWord::of(INT32_MAX, 2);
  EXPECT_EQ(none.vectorWidth(), 0xFFFF);
  EXPECT_EQ(none.oneElementRow(), 2u);
}

}  // namespace
