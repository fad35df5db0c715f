/*
 * Forms the sums behind a subspace build with plain loops indexed from 1: the metric length of a
 * gradient, the curvature direction, unit scaling, and projections onto gradients and curvature.
 * The last function puts these routines in a table of function pointers and hands it to
 * build_subspace_with, which calls them through it. They share no state, so everything passes
 * through their arguments.
 */
#include "mem/build_subspace_reference.h"

#include <cmath>

void normalise_directions_reference(int n, int m, fmat& dirs) {
  for (int mu = 1; mu <= m; ++mu) {
    // The length is summed in double, so each element is rounded to float once, at the division: a
    // row (3, 4) gives s = 5 and becomes (0.6, 0.8).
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
    // The loops below add into these elements, so they must start at 0. Only the leading m entries
    // are cleared and filled; with m = 2, index 3 keeps what it held.
    sdir[mu] = 0.0f;
    cdir[mu] = 0.0f;
    for (int nu = 1; nu <= m; ++nu) {
      gsub[mu][nu] = 0.0f;
      msub[mu][nu] = 0.0f;
    }
  }
  for (int mu = 1; mu <= m; ++mu) {
    for (int k = 1; k <= n; ++k) {
      // The sum is rounded to float after every term, so changing the order of k can change the
      // last bits.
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
      // w becomes curv times direction mu, formed once and reused for every nu, which makes
      // msub[mu][nu] the product dirs[nu] . curv . dirs[mu].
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
  // The absolute value keeps a negative f from making the sum negative before the root: f = (4,
  // -5), g = (1, 1) gives sqrt(9) = 3.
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
    // A gradient of zero norm drops its term instead of dividing by 0.
    e = grads_norm != 0.0f ? e / grads_norm : 0.0f;
    g = gradc_norm != 0.0f ? g / gradc_norm : 0.0f;
    out[i] = e - g;
  }
}

subspace build_subspace_reference(int ma, const fvec& amp, const fvec& gradc, const fvec& grads, const fmat& curv,
                                  float chisq_start) {
  // These forms make their own working arrays.
  static constexpr subspace_routines first_written{
      metric_norm_reference,
      [](int n, float gradc_norm, float grads_norm, const fvec& f, const fmat& curv, const fvec& gradc,
         const fvec& grads, fvec& out, direction_scratch&) {
        // The lambda captures nothing, so it converts to the table's pointer type; it accepts the
        // scratch argument only to match that signature.
        curvature_direction_reference(n, gradc_norm, grads_norm, f, curv, gradc, grads, out);
      },
      normalise_directions_reference,
      [](int n, int m, const fmat& dirs, const fmat& curv, const fvec& gradc, const fvec& grads, fvec& sdir,
         fvec& cdir, fmat& gsub, fmat& msub, direction_scratch&) {
        project_subspace_reference(n, m, dirs, curv, gradc, grads, sdir, cdir, gsub, msub);
      }};
  return build_subspace_with(first_written, ma, amp, gradc, grads, curv, chisq_start);
}
