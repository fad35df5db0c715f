/*
 * Checks arrays whose index ranges begin at a caller-chosen lower bound: where elements lie, that
 * views share their matrix's storage, and that a release leaves the array empty. A failed
 * allocation must end the process, so those cases run in child processes, driven by a table. Each
 * child arms a countdown to the failing allocation and then makes its arrays, which keeps both the
 * countdown and the exit out of the other tests.
 */
#include "numeric/arrays.h"

#include <gtest/gtest.h>

TEST(Arrays, VectorKeepsItsLowerBound) {
  fvec one = vector(1, 1);
  one[1] = 2.385f;
  EXPECT_EQ(one.lo(), 1);
  EXPECT_EQ(one.hi(), 1);
  EXPECT_EQ(one.size(), 1);
  EXPECT_EQ(one[1], 2.385f);

  i16vec v = ivector(0, 153);  // tau's table runs from 0
  EXPECT_EQ(v.size(), 154);
  v[0] = -7;
  v[153] = 32767;
  EXPECT_EQ(v[0], -7);
  EXPECT_EQ(v[153], 32767);

  dvec d = dvector(-2, 2);
  d[-2] = 1.5;
  // data() points at the element of the lower bound, so index -2 is offset 0.
  EXPECT_EQ(d.data()[0], 1.5);
}

TEST(Arrays, MatrixIndexesRowsAndColumnsFromTheirBounds) {
  fmat m = matrix(1, 3, 1, 4);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) m[i][j] = static_cast<float>(10 * i + j);
  EXPECT_EQ(m[2][3], 23.0f);
  EXPECT_EQ(m[3][4], 34.0f);
  // Row 1 starts at column 1, so offset 3 is column 4: 10 * 1 + 4 = 14.
  EXPECT_EQ(m[1].data()[3], 14.0f);

  i16mat k = imatrix(0, 1, 5, 6);
  k[0][5] = 1;
  k[1][6] = 4;
  EXPECT_EQ(k[0][5] + k[1][6], 5);
  dmat dm = dmatrix(1, 2, 1, 2);
  dm[2][2] = 0.25;
  EXPECT_EQ(dm[2][2], 0.25);
}

TEST(Arrays, SubmatrixAndConvertMatrixAreViews) {
  fmat m = matrix(1, 4, 1, 4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) m[i][j] = static_cast<float>(10 * i + j);
  fview s = submatrix(m, 2, 3, 3, 4, 1, 1);  // rows 2..3, columns 3..4 as 1..2
  // View indices shift by one row and two columns: s[1][1] is m[2][3], or 23.
  EXPECT_EQ(s[1][1], 23.0f);
  EXPECT_EQ(s[2][2], 34.0f);
  s[1][2] = -1.0f;
  EXPECT_EQ(m[2][4], -1.0f);
  release_submatrix(s, 1, 2, 1, 2);
  EXPECT_EQ(m[2][4], -1.0f);  // the elements belong to m

  float flat[6] = {1, 2, 3, 4, 5, 6};
  fview c = convert_matrix(flat, 1, 2, 0, 2);  // [nrl+p][ncl+q] = flat[p*3+q]
  EXPECT_EQ(c[1][0], 1.0f);
  // Row 2 is p = 1 and column 1 is q = 1, so this reads flat[1 * 3 + 1], the fifth value.
  EXPECT_EQ(c[2][1], 5.0f);
  EXPECT_EQ(c[2][2], 6.0f);
}

TEST(Arrays, ReleaseEmptiesTheArray) {
  fvec v = vector(1, 10);
  release_vector(v, 1, 10);
  EXPECT_EQ(v.size(), 0);
  fmat m = matrix(1, 2, 1, 3);
  release_matrix(m, 1, 2, 1, 3);
  EXPECT_EQ(m.rows(), 0);
}

// fail_at counts from 1, starting when the child arms it. The message is a regular expression
// fragment, hence the escaped parentheses.
struct alloc_case {
  const char* name;
  int fail_at;  // which allocation from now on fails
  void (*run)();
  const char* message;
};

const alloc_case alloc_cases[] = {
    {"vector", 1, [] { vector(1, 5); }, "allocation failure in vector\\(\\)"},
    {"ivector", 1, [] { ivector(1, 5); }, "allocation failure in ivector\\(\\)"},
    {"lvector", 1, [] { lvector(1, 5); }, "allocation failure in lvector\\(\\)"},
    {"matrix_table", 1, [] { matrix(1, 2, 1, 2); }, "allocation failure 1 in matrix\\(\\)"},
    {"matrix_rows", 2, [] { matrix(1, 2, 1, 2); }, "allocation failure 2 in matrix\\(\\)"},
    {"dmatrix_rows", 2, [] { dmatrix(1, 2, 1, 2); }, "allocation failure 2 in dmatrix\\(\\)"},
    {"imatrix_table", 1, [] { imatrix(1, 2, 1, 2); }, "allocation failure 1 in imatrix\\(\\)"},
    {"second_vector", 2, [] { vector(1, 5); vector(1, 5); }, "allocation failure in vector\\(\\)"},
};

// The DeathTest suffix makes googletest run this suite before the ordinary ones.
class ArraysDeathTest : public ::testing::TestWithParam<alloc_case> {};

TEST_P(ArraysDeathTest, FailedAllocationEndsTheProgram) {
  const alloc_case& c = GetParam();
  // The anchors make the child's whole standard error match, so extra output fails the case too.
  const std::string expected =
      std::string("^\nNumerical Recipes run-time error\\.\\.\\.\n") + c.message +
      "\n\\.\\.\\.now exiting to system\\.\\.\\.\n$";
  EXPECT_EXIT(
      {
        arrays_fail_allocation(c.fail_at);
        c.run();
      },
      ::testing::ExitedWithCode(3), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ArraysDeathTest, ::testing::ValuesIn(alloc_cases),
                         [](const auto& info) { return std::string(info.param.name); });
