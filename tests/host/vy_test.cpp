// The stand-in array library: shapes, classes, complexity, arrays without
// data, the session allocator and loud failure on misuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/vy/vy_host.h"

namespace {

// Arrays belong to the session, so the tests never free them one by one. Freeing everything after
// each test also lets the live counts in a later test start from zero.
class VyTest : public ::testing::Test {
 protected:
  void TearDown() override { vyFreeAll(); }
};

TEST_F(VyTest, DoubleMatrixHasShapeAndZeroedData) {
  vyArray* a = vyCreateDoubleMatrix(38, 1, vyREAL);
  ASSERT_EQ(vyGetNumberOfDimensions(a), 2u);
  EXPECT_EQ(vyGetDimensions(a)[0], 38u);
  EXPECT_EQ(vyGetDimensions(a)[1], 1u);
  EXPECT_EQ(vyGetN(a), 1u);
  EXPECT_EQ(vyGetNumberOfElements(a), 38u);
  EXPECT_TRUE(vyIsDouble(a));
  EXPECT_FALSE(vyIsComplex(a));
  EXPECT_EQ(vyGetPi(a), nullptr);
  double* pr = vyGetPr(a);
  ASSERT_NE(pr, nullptr);
  for (int i = 0; i < 38; ++i) EXPECT_EQ(pr[i], 0.0) << i;
}

TEST_F(VyTest, ShapesOfAnyRank) {
  struct Case {
    std::vector<std::size_t> dims;
    std::size_t columns;
    std::size_t elements;
  };
  // vyGetN multiplies all dimensions after the first: {2, 3, 4} has 3*4 = 12 columns and 2*12 = 24
  // elements. A single dimension leaves an empty product, so {5} has 1 column, and {3, 0} has
  // none.
  const Case cases[] = {
      {{5}, 1, 5}, {{1, 2}, 2, 2}, {{2, 3, 4}, 12, 24}, {{0, 3}, 3, 0}, {{3, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    vyArray* a = vyCreateArray(c.dims.size(), c.dims.data(), vyDOUBLE_CLASS, vyREAL, 1);
    SCOPED_TRACE(testing::Message() << "rank " << c.dims.size() << " elements " << c.elements);
    EXPECT_EQ(vyGetNumberOfDimensions(a), c.dims.size());
    EXPECT_EQ(vyGetN(a), c.columns);
    EXPECT_EQ(vyGetNumberOfElements(a), c.elements);
    EXPECT_EQ(vyGetPr(a) != nullptr, c.elements > 0);  // no elements, no data block
  }
}

TEST_F(VyTest, ClassComplexityAndData) {
  const std::size_t one[2] = {1, 1};
  vyArray* complexDouble = vyCreateArray(2, one, vyDOUBLE_CLASS, vyCOMPLEX, 1);
  EXPECT_TRUE(vyIsDouble(complexDouble));
  EXPECT_TRUE(vyIsComplex(complexDouble));
  EXPECT_NE(vyGetPr(complexDouble), nullptr);
  EXPECT_NE(vyGetPi(complexDouble), nullptr);

  // A non-double array offers no block of doubles, only its raw data.
  vyArray* int32Scalar = vyCreateArray(2, one, vyINT32_CLASS, vyREAL, 1);
  EXPECT_FALSE(vyIsDouble(int32Scalar));
  EXPECT_EQ(vyGetClassId(int32Scalar), vyINT32_CLASS);
  EXPECT_EQ(vyGetPr(int32Scalar), nullptr);
  EXPECT_NE(vyGetData(int32Scalar), nullptr);

  // The last argument 0 leaves out the data. Complexity is still reported, so a true vyIsComplex
  // does not promise a non-null vyGetPi.
  vyArray* noData = vyCreateArray(2, one, vyDOUBLE_CLASS, vyCOMPLEX, 0);
  EXPECT_TRUE(vyIsComplex(noData));
  EXPECT_EQ(vyGetPr(noData), nullptr);
  EXPECT_EQ(vyGetPi(noData), nullptr);

  const double values[4] = {1.0, 2.0, 3.0, 4.0};
  vyArray* filled = vyCreateDoubleFromValues(2, 2, values);
  EXPECT_EQ(vyGetPr(filled)[3], 4.0);
  EXPECT_EQ(vyGetPr(vyCreateDoubleScalar(-0.5))[0], -0.5);
}

TEST_F(VyTest, SessionOwnsEveryBlockUntilFreeAll) {
  // 3*7 = 21 bytes, all of which must start at zero.
  auto* bytes = static_cast<unsigned char*>(vyCalloc(3, 7));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(bytes[i], 0) << i;
  void* empty = vyCalloc(0, 8);
  EXPECT_NE(empty, nullptr);
  EXPECT_NE(empty, vyCalloc(0, 8));  // each block has its own address
  vyCreateDoubleMatrix(2, 2, vyREAL);
  // The three blocks are the 21 bytes and the two empty ones; a zero-size request is counted like
  // any other. The matrix adds to the array count only, not to the blocks.
  EXPECT_EQ(vyLiveBlockCount(), 3u);
  EXPECT_EQ(vyLiveArrayCount(), 1u);
  vyFreeAll();
  EXPECT_EQ(vyLiveBlockCount(), 0u);
  EXPECT_EQ(vyLiveArrayCount(), 0u);
}

using VyDeathTest = VyTest;

TEST_F(VyDeathTest, MisuseAbortsLoudly) {
  EXPECT_DEATH(vyGetN(nullptr), "vyGetN: null array");
  // vyFreeAll ends the life of the array while the pointer still holds its old address, so a later
  // use must be recognised as dead and not only checked for null.
  EXPECT_DEATH(
      {
        vyArray* a = vyCreateDoubleMatrix(1, 1, vyREAL);
        vyFreeAll();
        vyGetPr(a);
      },
      "vyGetPr: not a live array");
  // The product of count and size does not fit in size_t, so it must abort rather than wrap and
  // return a block of the wrong size.
  EXPECT_DEATH(vyCalloc(SIZE_MAX / 2, 4), "overflows");
  EXPECT_DEATH(vyCreateDoubleMatrix(1, 1, 7), "bad complexity");
  // A rank of 1 is accepted, as the shape table shows; a rank of 0 is not.
  EXPECT_DEATH(vyCreateArray(0, nullptr, vyDOUBLE_CLASS, vyREAL, 1), "at least one dimension");
}

}  // namespace
