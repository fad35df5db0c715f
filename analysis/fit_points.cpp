#include "analysis/fit_points.h"

#include <cfloat>
#include <cmath>

namespace {

// The guard fcs_model puts on every stored term: a value beyond the float
// range (or not finite) has no term.
double in_float_range(double v) { return std::fabs(v) <= FLT_MAX ? v : 0.0; }

}  // namespace

double kernel_value(double t, double tau, const fcs_constants& model) {
  if (t == 0.0) return 1.0;  // the formula's value for every tau, and its limit at tau = 0
  const double kstr = model.kstr;
  const double den = (t / tau + 1.0) * std::sqrt(t * kstr * kstr / tau + 1.0);
  if (!(den > 0.0)) return 0.0;  // no physical kernel; tau = 0 gives den = inf and 0 by itself
  double k = in_float_range(1.0 / den);
  if (model.trip != 0.0f) {
    const double trip = model.trip;
    k = in_float_range(k * ((1.0 - trip) + trip * std::exp(-t / static_cast<double>(model.tautrip))));
  }
  return k;
}

namespace {

// Both builders: the points chi_square uses, with the kernel row of global
// point f at position j from kernel(f, j, k).
template <class Kernel>
void collect(int jx, const i16vec& npts, const i16vec& fitstart, const fvec& expt, const fvec& sigma, int ma,
             Kernel kernel, fit_points& fp) {
  int n = 0, f = 0;
  for (int i = 1; i <= jx; ++i)
    for (int j = 1; j <= npts[i]; ++j) {
      ++f;
      if (j > fitstart[i] && sigma[f] > 0.0f) ++n;
    }
  fp.n = n;
  fp.ma = ma;
  fp.a = dmatrix(1, n, 1, ma);
  fp.w = dvector(1, n);
  fp.d = dvector(1, n);
  n = 0;
  f = 0;
  for (int i = 1; i <= jx; ++i)
    for (int j = 1; j <= npts[i]; ++j) {
      ++f;
      if (!(j > fitstart[i] && sigma[f] > 0.0f)) continue;
      ++n;
      const double s = sigma[f];
      fp.w[n] = 1.0 / (s * s);
      fp.d[n] = expt[f];
      auto row = fp.a[n];
      for (int k = 1; k <= ma; ++k) row[k] = kernel(f, j, k);
    }
}

}  // namespace

void build_fit_points(const fvec& time, int jx, const i16vec& npts, const i16vec& fitstart, const fvec& expt,
                      const fvec& sigma, int ma, const fvec& tau, const fcs_constants& model, fit_points& fp) {
  collect(jx, npts, fitstart, expt, sigma, ma,
          [&](int, int j, int k) { return j == 1 ? 1.0 : kernel_value(time[j], tau[k], model); }, fp);
}

void build_fit_points(const kernel_table& kt, const i16vec& fitstart, const fvec& expt, const fvec& sigma,
                      fit_points& fp) {
  collect(kt.jx, kt.npts, fitstart, expt, sigma, kt.ma, [&](int f, int, int k) { return kernel_at(kt, f, k); },
          fp);
}

void scale_weights(fit_points& fp, double s) {
  for (int i = 1; i <= fp.n; ++i) fp.w[i] /= s;
}

double fit_chi_square(const fit_points& fp, const dvec& f) {
  double chi = 0.0;
  const double* fk = f.data();  // element 1
  for (int i = 1; i <= fp.n; ++i) {
    const double* a = fp.a[i].data();
    double model = 0.0;
    for (int k = 0; k < fp.ma; ++k) model += a[k] * fk[k];
    const double r = model - fp.d[i];
    chi += fp.w[i] * r * r;
  }
  return chi;
}

double fit_gradient(const fit_points& fp, const dvec& f, dvec& g) {
  const int ma = fp.ma;
  double chi = 0.0;
  const double* fk = f.data();
  double* gk = g.data();
  for (int k = 0; k < ma; ++k) gk[k] = 0.0;
  for (int i = 1; i <= fp.n; ++i) {
    const double* a = fp.a[i].data();
    double model = 0.0;
    for (int k = 0; k < ma; ++k) model += a[k] * fk[k];
    const double r = model - fp.d[i];
    const double wr = fp.w[i] * r;
    chi += wr * r;
    for (int k = 0; k < ma; ++k) gk[k] += wr * a[k];
  }
  return chi;
}

void normal_matrix(const fit_points& fp, dmat& b) {
  const int ma = fp.ma;
  for (int k = 1; k <= ma; ++k)
    for (int l = 1; l <= ma; ++l) b[k][l] = 0.0;
  // Lower triangle point by point, then mirrored.
  for (int i = 1; i <= fp.n; ++i) {
    const double* a = fp.a[i].data();
    const double w = fp.w[i];
    for (int k = 0; k < ma; ++k) {
      const double wa = w * a[k];
      double* bk = b[k + 1].data();
      for (int l = 0; l <= k; ++l) bk[l] += wa * a[l];
    }
  }
  for (int k = 1; k <= ma; ++k)
    for (int l = 1; l < k; ++l) b[l][k] = b[k][l];
}
