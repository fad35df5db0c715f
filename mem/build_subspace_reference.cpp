#include "mem/build_subspace_reference.h"

#include <cmath>

#include "mem/entropy.h"
#include "mem/jacobi.h"
#include "mem/subspace_algebra.h"

void normalise_directions_reference(int n, int m, fmat& dirs) {
  for (int mu = 1; mu <= m; ++mu) {
    double s = 0.0;
    for (int k = 1; k <= n; ++k) s += std::pow(static_cast<double>(dirs[mu][k]), 2.0);
    s = std::sqrt(s);
    if (s == 0.0) continue;  // zero row: nothing to scale, and 0/0 would follow
    for (int k = 1; k <= n; ++k) dirs[mu][k] = static_cast<float>(dirs[mu][k] / s);
  }
}

void project_subspace_reference(int n, int m, const fmat& dirs, const fmat& curv, const fvec& gradc,
                                const fvec& grads, fvec& sdir, fvec& cdir, fmat& gsub, fmat& msub) {
  for (int mu = 1; mu <= m; ++mu) {
    sdir[mu] = 0.0f;
    cdir[mu] = 0.0f;
    for (int nu = 1; nu <= m; ++nu) {
      gsub[mu][nu] = 0.0f;
      msub[mu][nu] = 0.0f;
    }
  }
  for (int mu = 1; mu <= m; ++mu) {
    for (int k = 1; k <= n; ++k) {
      sdir[mu] = static_cast<float>(sdir[mu] + static_cast<double>(dirs[mu][k]) * grads[k]);
      cdir[mu] = static_cast<float>(cdir[mu] + static_cast<double>(dirs[mu][k]) * gradc[k]);
    }
  }
  for (int mu = 1; mu <= m; ++mu)
    for (int nu = 1; nu <= m; ++nu)
      for (int k = 1; k <= n; ++k)
        gsub[mu][nu] = static_cast<float>(gsub[mu][nu] + static_cast<double>(dirs[mu][k]) * dirs[nu][k]);
  fvec w = vector(1, n);
  for (int mu = 1; mu <= m; ++mu) {
    for (int k = 1; k <= n; ++k) {
      w[k] = 0.0f;
      for (int l = 1; l <= n; ++l) w[k] = static_cast<float>(w[k] + static_cast<double>(curv[k][l]) * dirs[mu][l]);
    }
    for (int nu = 1; nu <= m; ++nu)
      for (int l = 1; l <= n; ++l)
        msub[mu][nu] = static_cast<float>(msub[mu][nu] + static_cast<double>(dirs[nu][l]) * w[l]);
  }
  release_vector(w, 1, n);
}

float metric_norm_reference(int n, const fvec& f, const fvec& g) {
  double s = 0.0;
  for (int i = 1; i <= n; ++i) s += std::fabs(static_cast<double>(f[i])) * std::pow(static_cast<double>(g[i]), 2.0);
  return static_cast<float>(std::sqrt(s));
}

void curvature_direction_reference(int n, float gradc_norm, float grads_norm, const fvec& f, const fmat& curv,
                                   const fvec& gradc, const fvec& grads, fvec& out) {
  for (int i = 1; i <= n; ++i) {
    float e = 0.0f;  // 32-bit running sums
    float g = 0.0f;
    for (int j = 1; j <= n; ++j) {
      e = static_cast<float>(e + static_cast<double>(curv[i][j]) * grads[j] * f[j]);
      g = static_cast<float>(g + static_cast<double>(curv[i][j]) * gradc[j] * f[j]);
    }
    e = e * f[i];  // float products and quotients: each rounded once
    g = g * f[i];
    e = grads_norm != 0.0f ? e / grads_norm : 0.0f;
    g = gradc_norm != 0.0f ? g / gradc_norm : 0.0f;
    out[i] = e - g;
  }
}

namespace {

constexpr int directions = 3;
constexpr double drop_ratio = 100;        // metric eigenvalue ratio that drops a direction
constexpr double offdiag_ratio = 10000;   // diagonal test: tolerance = min diagonal / this
constexpr int max_passes = 20;

void copy_row(const fvec& from, fmat& to, int row, int ma) {
  for (int k = 1; k <= ma; ++k) to[row][k] = from[k];
}

// new m = sum over L of evec[L][m] * old L, a 32-bit running sum per element
// (the rotated rows are stored in the float matrix work).
void rotate_directions(int ma, int ndir, const fmat& evec, const fmat& dirs, fmat& work) {
  for (int m = 1; m <= ndir; ++m)
    for (int k = 1; k <= ma; ++k) {
      work[m][k] = 0.0f;
      for (int l = 1; l <= ndir; ++l)
        work[m][k] = static_cast<float>(work[m][k] + static_cast<double>(evec[l][m]) * dirs[l][k]);
    }
}

bool counts_as_diagonal(const subspace& s) {
  float smallest = s.msub[1][1];
  for (int mu = 2; mu <= s.ndir; ++mu)
    if (s.msub[mu][mu] < smallest) smallest = s.msub[mu][mu];
  const float tol = static_cast<float>(smallest / offdiag_ratio);
  for (int mu = 2; mu <= s.ndir; ++mu)
    for (int nu = 1; nu < mu; ++nu)
      if (!(std::fabs(s.msub[mu][nu]) < tol)) return false;
  return true;
}

}  // namespace

subspace build_subspace_reference(int ma, const fvec& amp, const fvec& gradc, const fvec& grads, const fmat& curv,
                                  float chisq_start) {
  subspace s = new_subspace(ma);
  fvec row = vector(1, ma);
  fvec geig = vector(1, directions);
  fmat evec = matrix(1, directions, 1, directions);
  fmat work = matrix(1, directions, 1, ma);
  int nrot = 0;

  // Directions, unit length, projections, metric eigenvectors.
  const float gradc_norm = metric_norm_reference(ma, amp, gradc);
  const float grads_norm = metric_norm_reference(ma, amp, grads);
  elementwise_product(ma, amp, gradc, row);
  copy_row(row, s.dirs, 1, ma);
  elementwise_product(ma, amp, grads, row);
  copy_row(row, s.dirs, 2, ma);
  curvature_direction_reference(ma, gradc_norm, grads_norm, amp, curv, gradc, grads, row);
  copy_row(row, s.dirs, 3, ma);
  s.ndir = directions;
  normalise_directions_reference(ma, s.ndir, s.dirs);
  project_subspace_reference(ma, s.ndir, s.dirs, curv, gradc, grads, s.sdir, s.cdir, s.gsub, s.msub);
  jacobi(s.gsub, s.ndir, geig, evec, nrot);

  for (int pass = 1; pass <= max_passes; ++pass) {
    rotate_directions(ma, s.ndir, evec, s.dirs, work);
    int keep[directions + 1] = {0, 1, 2, 3};
    if (pass == 1) {
      ivec o = ivector(1, directions);
      order_three(geig, o);
      if (static_cast<double>(geig[o[3]]) < geig[o[1]] / drop_ratio) {
        s.ndir = 2;
        keep[1] = o[1];
        keep[2] = o[2];
        // The dropped slot holds nothing from here on.
        for (int k = 1; k <= ma; ++k) s.dirs[3][k] = 0.0f;
        s.cdir[3] = s.sdir[3] = 0.0f;
      }
      release_ivector(o, 1, directions);
    }
    for (int m = 1; m <= s.ndir; ++m)
      for (int k = 1; k <= ma; ++k) s.dirs[m][k] = work[keep[m]][k];
    normalise_directions_reference(ma, s.ndir, s.dirs);
    project_subspace_reference(ma, s.ndir, s.dirs, curv, gradc, grads, s.sdir, s.cdir, s.gsub, s.msub);
    const bool diagonal = counts_as_diagonal(s);
    jacobi(s.msub, s.ndir, s.lam, evec, nrot);
    s.passes = static_cast<std::int16_t>(pass);
    if (diagonal) break;
  }

  direction_minima(s, chisq_start);
  rank_directions(s);

  release_matrix(work, 1, directions, 1, ma);
  release_matrix(evec, 1, directions, 1, directions);
  release_vector(geig, 1, directions);
  release_vector(row, 1, ma);
  return s;
}
