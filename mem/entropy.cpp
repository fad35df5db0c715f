#include "mem/entropy.h"

#include <cmath>
#include <cstddef>

#include "mem/subspace_avx2.h"
#include "mem/simd_dispatch.h"

namespace {
// Amplitudes at or below this (in absolute value) keep the caller's gradient.
constexpr double amp_floor = 1e-8;
}  // namespace

float metric_norm(int n, const fvec& f, const fvec& g) {
  double s = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double x = g[i];
    s += std::fabs(static_cast<double>(f[i])) * (x * x);  // x * x exact, as pow(x, 2.0)
  }
  return static_cast<float>(std::sqrt(s));
}

void entropy_gradient(int n, const fvec& f, fvec& grads, int stype) {
  float total = 0.0f;  // signed 32-bit sum
  for (int i = 1; i <= n; ++i) total += f[i];
  if (stype == 1 && !(total > 0.0f)) {
    total = 0.0f;  // 32-bit sum of |f_i|; > 0 whenever an element is used below
    for (int i = 1; i <= n; ++i) total += std::fabs(f[i]);
  }
  const double log_total = stype == 1 && total > 0.0f ? std::log(static_cast<double>(total)) : 0.0;
  for (int i = 1; i <= n; ++i) {
    const float a = std::fabs(f[i]);
    if (!(a > amp_floor)) continue;
    const double ad = a;
    switch (stype) {
      case 1: grads[i] = static_cast<float>(log_total - std::log(ad) - 1.0); break;
      case 2: grads[i] = static_cast<float>(-1.0 / ad); break;
      case 3: grads[i] = static_cast<float>(-0.5 / std::sqrt(ad)); break;
      default: break;
    }
  }
}

void elementwise_product(int n, const fvec& p, const fvec& q, fvec& out) {
  for (int i = 1; i <= n; ++i) out[i] = p[i] * q[i];  // one float product: exact rounding
}

namespace {

// e[i] = sum over j of curv[i][j] grads[j] f[j] and g[i] the same with
// gradc, each a 32-bit running sum over j in order, the product formed in
// double as (curv grads) f.
void curvature_sums_portable(int n, const fvec& f, const fmat& curv, const fvec& gradc, const fvec& grads,
                             fvec& e, fvec& g) {
  for (int i = 1; i <= n; ++i) {
    float se = 0.0f, sg = 0.0f;
    for (int j = 1; j <= n; ++j) {
      se = static_cast<float>(se + static_cast<double>(curv[i][j]) * grads[j] * f[j]);
      sg = static_cast<float>(sg + static_cast<double>(curv[i][j]) * gradc[j] * f[j]);
    }
    e[i] = se;
    g[i] = sg;
  }
}


}  // namespace

void curvature_direction(int n, float gradc_norm, float grads_norm, const fvec& f, const fmat& curv,
                         const fvec& gradc, const fvec& grads, fvec& out) {
  if (n < 1) return;
  direction_scratch w = new_direction_scratch(n);
  curvature_direction(n, gradc_norm, grads_norm, f, curv, gradc, grads, out, w);
}

void curvature_direction(int n, float gradc_norm, float grads_norm, const fvec& f, const fmat& curv,
                         const fvec& gradc, const fvec& grads, fvec& out, direction_scratch& w) {
  if (n < 1) return;
  fvec& e = w.e;
  fvec& g = w.g;
#if defined(KORVEL_HAVE_AVX2_FORM)
  if (simd_avx2())
    subspace_avx2::curvature_sums(n, f, curv, gradc, grads, e, g, w.u);
  else
#endif
    curvature_sums_portable(n, f, curv, gradc, grads, e, g);
  for (int i = 1; i <= n; ++i) {
    float ei = e[i] * f[i];  // float products and quotients: each rounded once
    float gi = g[i] * f[i];
    ei = grads_norm != 0.0f ? ei / grads_norm : 0.0f;
    gi = gradc_norm != 0.0f ? gi / gradc_norm : 0.0f;
    out[i] = ei - gi;
  }
}
