/*
 * Tests jacobi, which finds the eigenvalues and eigenvectors of a symmetric matrix with indices
 * from 1. Because jacobi changes its input, the table and random tests keep an untouched copy a0
 * and pass both matrices to expect_eigenpairs, which checks the results by their defining
 * equations rather than by stored vectors. The worked tests pin down exact values, signs and the
 * rotation count, and the last test covers the exit when the iteration does not converge.
 */
#include "mem/jacobi.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

struct jacobi_case {
  const char* name;
  int n;
  std::array<float, 9> a;  // row after row
  std::array<float, 3> d;  // eigenvalues in the order returned
  // Expected rotation count; a negative value skips both this check and the comparison with d, so
  // the zeros in d for "tridiagonal" are never compared.
  int nrot;
  float largest;  // largest |a| (scales the tolerance)
};

const jacobi_case jacobi_cases[] = {
    {"one_by_one", 1, {2.385f}, {2.385f}, 0, 2.385f},
    {"diagonal", 3, {4, 0, 0, 0, -1.5f, 0, 0, 0, 7}, {4, -1.5f, 7}, 0, 7},
    {"two_by_two", 2, {2, 1, 1, 2}, {1, 3}, 1, 2},
    // Eigenvalues 2 - sqrt2, 2, 2 + sqrt2.
    {"tridiagonal", 3, {2, -1, 0, -1, 2, -1, 0, -1, 2}, {0, 0, 0}, -1, 2},
};

// The initialiser is packed by n, not by 3: for n = 2, a[2][1] comes from element (2 - 1) * 2 + 0
// = 2.
void load(const jacobi_case& c, fmat& a) {
  for (int i = 1; i <= c.n; ++i)
    for (int j = 1; j <= c.n; ++j) a[i][j] = c.a[static_cast<std::size_t>((i - 1) * c.n + (j - 1))];
}

// a0 v = d v column by column, v orthonormal; the upper triangle of a is 0
// and the diagonal and lower part keep their input values.
void expect_eigenpairs(const fmat& a0, const fmat& a, int n, const fvec& d, const fmat& v, double tol) {
  for (int p = 1; p <= n; ++p) {
    SCOPED_TRACE("eigenpair " + std::to_string(p));
    for (int i = 1; i <= n; ++i) {
      double av = 0;
      // Summed in double so that the check's own rounding stays far below the float tolerance.
      for (int j = 1; j <= n; ++j) av += static_cast<double>(a0[i][j]) * v[j][p];
      EXPECT_NEAR(av, static_cast<double>(d[p]) * v[i][p], tol);
    }
    for (int q = 1; q <= n; ++q) {
      double dot = 0;
      for (int j = 1; j <= n; ++j) dot += static_cast<double>(v[j][p]) * v[j][q];
      // Not scaled by the matrix entries, since the columns have unit length whatever the size of
      // a.
      EXPECT_NEAR(dot, p == q ? 1.0 : 0.0, 8 * n * FLT_EPSILON);
    }
  }
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      if (j > i) EXPECT_EQ(a[i][j], 0.0f) << i << "," << j;
      else EXPECT_EQ(a[i][j], a0[i][j]) << i << "," << j;
    }
}

class Jacobi : public ::testing::TestWithParam<jacobi_case> {};

TEST_P(Jacobi, ReturnsEigenpairs) {
  const jacobi_case& c = GetParam();
  fmat a = matrix(1, c.n, 1, c.n), a0 = matrix(1, c.n, 1, c.n), v = matrix(1, c.n, 1, c.n);
  fvec d = vector(1, c.n);
  load(c, a);
  load(c, a0);
  // Starts at -1 so that an expected count of 0 passes only if jacobi writes it.
  int nrot = -1;
  jacobi(a, c.n, d, v, nrot);
  const double tol = 8 * c.n * FLT_EPSILON * c.largest;
  if (c.nrot >= 0) {
    EXPECT_EQ(nrot, c.nrot);
    for (int p = 1; p <= c.n; ++p) EXPECT_NEAR(d[p], c.d[static_cast<std::size_t>(p) - 1], tol);
  }
  expect_eigenpairs(a0, a, c.n, d, v, tol);
}

INSTANTIATE_TEST_SUITE_P(Table, Jacobi, ::testing::ValuesIn(jacobi_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JacobiWorked, TwoByTwoVectors) {
  fmat a = matrix(1, 2, 1, 2), v = matrix(1, 2, 1, 2);
  fvec d = vector(1, 2);
  a[1][1] = a[2][2] = 2.0f;
  a[1][2] = a[2][1] = 1.0f;
  int nrot = 0;
  jacobi(a, 2, d, v, nrot);
  // Eigenvalue 1 belongs to (r, -r) and 3 to (r, r). An eigenvector's sign is arbitrary
  // mathematically, so this also fixes the sign jacobi chooses.
  const float r = std::sqrt(0.5f);
  EXPECT_NEAR(v[1][1], r, 2 * FLT_EPSILON);
  EXPECT_NEAR(v[2][1], -r, 2 * FLT_EPSILON);
  EXPECT_NEAR(v[1][2], r, 2 * FLT_EPSILON);
  EXPECT_NEAR(v[2][2], r, 2 * FLT_EPSILON);
}

TEST(JacobiWorked, IdentityVectorsForDiagonalInput) {
  fmat a = matrix(1, 3, 1, 3), v = matrix(1, 3, 1, 3);
  fvec d = vector(1, 3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      a[i][j] = i == j ? static_cast<float>(i) : 0.0f;
      v[i][j] = 5.0f;  // overwritten
    }
  a[3][1] = 9.0f;  // below the diagonal: never read
  int nrot = 7;
  jacobi(a, 3, d, v, nrot);
  EXPECT_EQ(nrot, 0);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(d[i], static_cast<float>(i));
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(v[i][j], i == j ? 1.0f : 0.0f);
  }
}

// Random symmetric matrices of orders 2 to 12, entries in [-3, 3].
TEST(JacobiProperty, RandomSymmetricMatrices) {
  std::mt19937 gen(2385);
  std::uniform_real_distribution<float> u(-3.0f, 3.0f);
  for (int trial = 0; trial < 40; ++trial) {
    // Trials 0 to 39 run through the orders 2 to 12 repeatedly, at least three times each.
    const int n = 2 + trial % 11;
    SCOPED_TRACE("trial " + std::to_string(trial) + ", n = " + std::to_string(n));
    fmat a = matrix(1, n, 1, n), a0 = matrix(1, n, 1, n), v = matrix(1, n, 1, n);
    fvec d = vector(1, n);
    // Draws one value per pair i, j and mirrors it, so both matrices are exactly symmetric and
    // equal.
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j) a0[i][j] = a0[j][i] = a[i][j] = a[j][i] = u(gen);
    int nrot = 0;
    jacobi(a, n, d, v, nrot);
    EXPECT_GT(nrot, 0);
    // |lambda| <= n * 3; a few rotations' rounding per element.
    expect_eigenpairs(a0, a, n, d, v, 16 * n * FLT_EPSILON * 3 * n);
    // The eigenvalues of a matrix add up to its trace, a check that does not involve v.
    double trace = 0, sum = 0;
    for (int i = 1; i <= n; ++i) {
      trace += a0[i][i];
      sum += d[i];
    }
    EXPECT_NEAR(sum, trace, 16 * n * FLT_EPSILON * 3 * n);
  }
}

TEST(JacobiDeathTest, NoConvergenceEndsTheProgram) {
  fmat a = matrix(1, 3, 1, 3), v = matrix(1, 3, 1, 3);
  fvec d = vector(1, 3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) a[i][j] = 1.0f;
  a[1][2] = std::numeric_limits<float>::quiet_NaN();  // the off-diagonal sum never reaches 0
  int nrot = 0;
  // The call runs in a child process, which must exit with code 3; the text is a regular
  // expression matched against its stderr, where a dot stands for any character.
  EXPECT_EXIT(jacobi(a, 3, d, v, nrot), ::testing::ExitedWithCode(3),
              "\nNumerical Recipes run-time error...\nToo many iterations in routine JACOBI\n"
              "...now exiting to system...\n");
}

}  // namespace
