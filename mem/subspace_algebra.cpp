#include "mem/subspace_algebra.h"

#include <cassert>
#include <cmath>

void normalise_directions(int n, int m, fmat& dirs) {
  for (int mu = 1; mu <= m; ++mu) {
    double s = 0.0;
    for (int k = 1; k <= n; ++k) s += std::pow(static_cast<double>(dirs[mu][k]), 2.0);
    s = std::sqrt(s);
    if (s == 0.0) continue;  // zero row: nothing to scale, and 0/0 would follow
    for (int k = 1; k <= n; ++k) dirs[mu][k] = static_cast<float>(dirs[mu][k] / s);
  }
}

void project_subspace(int n, int m, const fmat& dirs, const fmat& curv, const fvec& gradc, const fvec& grads,
                      fvec& sdir, fvec& cdir, fmat& gsub, fmat& msub) {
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

void order_three(const fvec& x, ivec& idx) {
  const float x1 = x[1], x2 = x[2], x3 = x[3];
  int a, b, c;
  if (x1 >= x2) {
    if (x1 >= x3) {
      if (x2 >= x3) a = 1, b = 2, c = 3;
      else a = 1, b = 3, c = 2;
    } else {
      a = 3, b = 1, c = 2;
    }
  } else if (x2 >= x3) {
    if (x1 >= x3) a = 2, b = 1, c = 3;
    else a = 2, b = 3, c = 1;
  } else {
    a = 3, b = 2, c = 1;
  }
  idx[1] = static_cast<std::int16_t>(a);
  idx[2] = static_cast<std::int16_t>(b);
  idx[3] = static_cast<std::int16_t>(c);
}

float vector_min(int n, const fvec& v) {
  assert(n >= 1);
  float m = v[1];
  for (int i = 2; i <= n; ++i)
    if (v[i] < m) m = v[i];
  return m;
}
