#include "mem/entropy.h"

#include <cmath>

namespace {
// Amplitudes at or below this (in absolute value) keep the caller's gradient.
constexpr double amp_floor = 1e-8;
}  // namespace

float metric_norm(int n, const fvec& f, const fvec& g) {
  double s = 0.0;
  for (int i = 1; i <= n; ++i) s += std::fabs(static_cast<double>(f[i])) * std::pow(static_cast<double>(g[i]), 2.0);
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

void curvature_direction(int n, float gradc_norm, float grads_norm, const fvec& f, const fmat& curv,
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
