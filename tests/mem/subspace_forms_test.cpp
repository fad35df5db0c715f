// The subspace routines, whose sums run side by side and vectorised across
// rows, against their forms as first written (build_subspace_reference.h):
// the same bits, for sizes around the vector width and with the curvature
// of a real step, in both forms of the vector loops.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "console_capture.h"
#include "mem/build_subspace.h"
#include "mem/build_subspace_reference.h"
#include "mem/chi_square.h"
#include "mem/entropy.h"
#include "mem/fcs_model.h"
#include "mem/subspace_algebra.h"
#include "simd_forms.h"
#include "synthetic.h"

namespace {

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// A symmetric n x n matrix, vectors and directions of mixed sign and size.
struct random_problem {
  int n;
  fmat curv, dirs;
  fvec f, gradc, grads;
  explicit random_problem(int size) : n(size) {
    std::mt19937 rng(static_cast<unsigned>(1000 + n));
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    curv = matrix(1, n, 1, n);
    dirs = matrix(1, 3, 1, n);
    f = vector(1, n);
    gradc = vector(1, n);
    grads = vector(1, n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j) curv[i][j] = curv[j][i] = u(rng) * std::pow(10.0f, 4.0f * u(rng));
    for (int i = 1; i <= n; ++i) {
      f[i] = std::fabs(u(rng)) * 1e-2f;
      gradc[i] = u(rng) * 1e3f;
      grads[i] = u(rng) * 3.0f;
      for (int m = 1; m <= 3; ++m) dirs[m][i] = u(rng);
    }
  }
};

class SubspaceForms : public ::testing::TestWithParam<std::tuple<int, simd_form>> {};

TEST_P(SubspaceForms, ProjectionsAsFirstWritten) {
  const scoped_form form(std::get<1>(GetParam()).portable);
  random_problem p(std::get<0>(GetParam()));
  for (int m = 1; m <= 3; ++m) {
    SCOPED_TRACE("directions " + std::to_string(m));
    fvec sdir = vector(1, 3), cdir = vector(1, 3), sdir0 = vector(1, 3), cdir0 = vector(1, 3);
    fmat gsub = matrix(1, 3, 1, 3), msub = matrix(1, 3, 1, 3), gsub0 = matrix(1, 3, 1, 3), msub0 = matrix(1, 3, 1, 3);
    project_subspace(p.n, m, p.dirs, p.curv, p.gradc, p.grads, sdir, cdir, gsub, msub);
    project_subspace_reference(p.n, m, p.dirs, p.curv, p.gradc, p.grads, sdir0, cdir0, gsub0, msub0);
    for (int mu = 1; mu <= m; ++mu) {
      EXPECT_EQ(bits(sdir[mu]), bits(sdir0[mu]));
      EXPECT_EQ(bits(cdir[mu]), bits(cdir0[mu]));
      for (int nu = 1; nu <= m; ++nu) {
        EXPECT_EQ(bits(gsub[mu][nu]), bits(gsub0[mu][nu])) << mu << "," << nu;
        EXPECT_EQ(bits(msub[mu][nu]), bits(msub0[mu][nu])) << mu << "," << nu;
      }
    }
  }
}

TEST_P(SubspaceForms, CurvatureDirectionAsFirstWritten) {
  const scoped_form form(std::get<1>(GetParam()).portable);
  random_problem p(std::get<0>(GetParam()));
  fvec out = vector(1, p.n), out0 = vector(1, p.n);
  const float gc = metric_norm(p.n, p.f, p.gradc), gs = metric_norm(p.n, p.f, p.grads);
  EXPECT_EQ(bits(gc), bits(metric_norm_reference(p.n, p.f, p.gradc)));
  EXPECT_EQ(bits(gs), bits(metric_norm_reference(p.n, p.f, p.grads)));
  curvature_direction(p.n, gc, gs, p.f, p.curv, p.gradc, p.grads, out);
  curvature_direction_reference(p.n, gc, gs, p.f, p.curv, p.gradc, p.grads, out0);
  for (int i = 1; i <= p.n; ++i) EXPECT_EQ(bits(out[i]), bits(out0[i])) << i;
  fmat d = p.dirs, d0 = p.dirs;
  normalise_directions(p.n, 3, d);
  normalise_directions_reference(p.n, 3, d0);
  for (int m = 1; m <= 3; ++m)
    for (int i = 1; i <= p.n; ++i) EXPECT_EQ(bits(d[m][i]), bits(d0[m][i])) << m << "," << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, SubspaceForms,
                         ::testing::Combine(::testing::Values(1, 7, 8, 9, 16, 17, 33, 153),
                                            ::testing::ValuesIn(simd_forms)),
                         [](const auto& info) {
                           return "n" + std::to_string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// The whole subspace of a step of the synthetic two-species case.
TEST(SubspaceForms, BuildSubspaceAsFirstWritten) {
  console_capture console;  // any cmin report
  for (const simd_form& form : simd_forms) {
    SCOPED_TRACE(form.name);
    const scoped_form use(form.portable);
    fcs_case c = make_case({{2e-4, 0.4}, {3e-3, 0.6}}, 41, 50);
    fmat resp = matrix(1, c.ma, 1, c.ntot), curv = matrix(1, c.ma, 1, c.ma);
    fvec gradc = vector(1, c.ma), grads = vector(1, c.ma);
    for (int k = 1; k <= c.ma; ++k) {
      gradc[k] = grads[k] = 0.0f;
      for (int l = 1; l <= c.ma; ++l) curv[k][l] = 0.0f;
    }
    float chisq = 0.0f;
    fcs_model(c.time, c.jx, c.ma, c.npts, c.amp, c.tau, c.calc, resp, c.model);
    chi_square(c.jx, c.npts, c.fitstart, c.expt, c.calc, chisq, c.sigma);
    chi_square_derivatives(c.jx, c.ma, c.npts, c.fitstart, c.expt, c.calc, resp, curv, gradc, c.amp, c.sigma);
    entropy_gradient(c.ma, c.amp, grads, 1);
    const subspace s = build_subspace(c.ma, c.amp, gradc, grads, curv, chisq);
    const subspace s0 = build_subspace_reference(c.ma, c.amp, gradc, grads, curv, chisq);
    ASSERT_EQ(s.ndir, s0.ndir);
    ASSERT_EQ(s.nuse, s0.nuse);
    EXPECT_EQ(s.passes, s0.passes);
    for (int mu = 1; mu <= 3; ++mu) {
      EXPECT_EQ(bits(s.cmin[mu]), bits(s0.cmin[mu]));
      EXPECT_EQ(bits(s.lam[mu]), bits(s0.lam[mu]));
      EXPECT_EQ(s.order[mu], s0.order[mu]);
      for (int k = 1; k <= c.ma; ++k) EXPECT_EQ(bits(s.dirs[mu][k]), bits(s0.dirs[mu][k])) << mu << "," << k;
    }
  }
}

// The squares of the metric length and of the direction lengths are
// products x * x, where the forms as first written took pow(x, 2.0). A
// float squared is exact in double, and pow returns an exact result where
// one exists; this checks that of the library at hand over the float range.
TEST(SubspaceForms, SquareOfAFloatIsPowTwo) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<std::uint32_t> u;
  for (int i = 0; i < 200000; ++i) {
    const float x = std::bit_cast<float>(u(rng));
    if (!std::isfinite(x)) continue;
    const double d = x;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(d * d), std::bit_cast<std::uint64_t>(std::pow(d, 2.0))) << x;
  }
}

}  // namespace
