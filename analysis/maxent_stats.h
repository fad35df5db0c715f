// maxent_stats: how sure a maximum-entropy distribution is. The curvature
// of the data in the entropy metric, the number of good measurements, the
// classic regularising constant, the posterior and scatter covariances, the
// TEST diagnostic, and the peaks of the distribution with the error bars of
// their area, fraction and centroid.
//
// References: Skilling & Bryan, Mon. Not. R. Astr. Soc. 211 (1984) 111
// (TEST, sec. 3.7); Gull, in Maximum Entropy and Bayesian Methods (Kluwer
// 1989) 53 (the number of good measurements G and the classic condition
// -2 alpha S = G); Skilling, ibid. 45 (posterior covariance
// [alpha/f + B]^-1 in the entropy metric).
//
// Notation, over the grid 1..ma: f the distribution, m the default model
// (the flat start value), F = sum of f over f > 0, B = A^T W A (normal_matrix
// of fit_points). Grid points with f <= 0 take no part: their rows and
// columns of D = diag(f) and of every covariance are 0.
//   S(f)     = sum_i (f_i - m - f_i ln(f_i/m)), a point with f_i <= 0 adding -m
//   Lambda   = D^1/2 B D^1/2 = U diag(lambda) U^T
//   G(alpha) = sum_k lambda_k / (alpha + lambda_k)
//   C        = D^1/2 U diag(1/(alpha + lambda)) U^T D^1/2          posterior
//   Cs       = D^1/2 U diag(lambda/(alpha + lambda)^2) U^T D^1/2   scatter
// Cs is the covariance of the maximum-entropy solution from draw to draw of
// the data's noise at fixed alpha; C also holds the prior's spread.
#pragma once

#include <limits>

#include "analysis/fit_points.h"
#include "analysis/peak_regions.h"
#include "numeric/arrays.h"

// S(f) above, for f[1..ma] and the default m > 0.
double maxent_entropy(int ma, const dvec& f, double m);

// Lambda on the points with f > 0, diagonalised.
struct lambda_spectrum {
  int p = 0;      // points with f > 0
  i16vec index;     // [1..p] their grid indices, ascending
  dvec root;      // [1..p] sqrt(f) there
  dvec lambda;    // [1..p] eigenvalues, ascending; rounding below 0 is set to 0
  dmat u;         // [1..p][1..p] row k: the unit eigenvector of lambda[k]
};

// Builds and diagonalises Lambda from f[1..ma] and b[1..ma][1..ma]. A
// failed eigen-solver goes to numeric_fatal (it does not happen for a
// finite symmetric matrix).
void lambda_spectrum_of(int ma, const dvec& f, const dmat& b, lambda_spectrum& sp);

// G(alpha), alpha > 0.
double good_measurements(const lambda_spectrum& sp, double alpha);

// The root alpha of -2 alpha S = G(alpha) for the entropy S of the same f,
// by bisection in log alpha. The left side grows from 0 with alpha, the
// right side falls from the number of positive lambda, so the root is
// unique when S < 0 and some lambda > 0; otherwise there is none (the
// distribution is the default model, or the data say nothing about it)
// and the result is 0.
double classic_alpha(const lambda_spectrum& sp, double S);

enum class covariance_kind { posterior, scatter };

// g^T C g (posterior) or g^T Cs g (scatter) at alpha > 0, g[1..ma].
double covariance_form(const lambda_spectrum& sp, double alpha, const dvec& g, covariance_kind kind);

// Both at once from one projection of g (the same numbers as two calls).
void covariance_forms(const lambda_spectrum& sp, double alpha, const dvec& g, double& scatter, double& posterior);

// The whole matrix c[1..ma][1..ma] (out, allocated by the caller).
void covariance_matrix(const lambda_spectrum& sp, double alpha, int ma, covariance_kind kind, dmat& c);

// TEST = 1 - cos of the angle between grad S = -ln(f/m) and grad(chi^2/2) =
// A^T W (A f - d) in the metric f (inner product sum f_i a_i b_i over
// f_i > 0): 0 at a maximum-entropy solution, up to 2 (kept in [0, 2] when
// the cosine rounds beyond +-1). When either gradient
// has length 0 there is no angle and the result is 1.
double maxent_test(const fit_points& fp, const dvec& f, double m);

// The centroid coordinate of every grid point: x[i] = log10 tau[i]. A grid
// value <= 0 (a linear grid from 0) has no logarithm; it takes the
// coordinate of the smallest positive grid value (0 when there is none).
void log_tau(int ma, const fvec& tau, dvec& x);

// Gradients of the peak integrals of the region lo..hi with respect to
// f[1..ma] (each out, [1..ma], every element written):
//   area a = sum_R f            ga = 1 on R, 0 elsewhere
//   fraction a / F              gf = 1_R / F - a / F^2
//   centroid mu = sum_R f x / a gc = (x - mu) / a on R, 0 elsewhere
// Points with f <= 0 count as 0 in a, F and mu. Not checked: a > 0, F > 0.
void peak_gradients(int ma, const dvec& f, const dvec& x, int lo, int hi, dvec& ga, dvec& gf, dvec& gc);

struct peak_stat {
  int lo = 0, hi = 0;                                   // grid points of the region
  peak_kind kind = peak_kind::species;                  // edge mass apart (peak_kind_of)
  double area = 0, area_sd = 0, area_psd = 0;           // sd: scatter, psd: posterior
  double fraction = 0, fraction_sd = 0, fraction_psd = 0;
  double centroid = 0, centroid_sd = 0, centroid_psd = 0;  // log10 tau
  double width = 0;                                     // sd of log10 tau over the region, by amplitude
  double span_lo = 0, span_hi = 0;  // log10 tau: the peak's own span at peak_span_level of its maximum
  double confidence = 0;  // share of posterior draws with a real dip at both sides (peak_confidence)
  int maxima = 1;         // regions joined in it (broad: 2 or more)
  double joined_dip = 0;  // broad: the highest dip probability among the joined regions
  double next_dip = std::numeric_limits<double>::quiet_NaN();  // dip probability towards the next row; NaN: none
};

struct maxent_stats {
  bool alpha_found = false;  // false: no classic alpha, so no error bars (all sd 0)
  double alpha = 0;          // the alpha of the covariances
  double good = 0;           // G(alpha)
  double test = 0;           // TEST
  double chisq = 0;          // chi-square total of f
  double entropy = 0;        // S(f)
  int npeaks = 0;
  obvec<peak_stat> peaks;    // [1..npeaks]
  bool follows_answer = false;  // the rows were joined to the run's answer (peak_confidence.h), not by the dip rule
  dvec sd;                   // [1..ma] posterior sd of every grid point
};

// Everything above for the distribution f[1..ma] on the grid tau[1..ma]:
//   fp, b      in   fitted points and B = A^T W A (normal_matrix)
//   m          in   default model, > 0
//   alpha      in   > 0: the alpha to use; <= 0: the classic alpha of f
//   out        out  every field set; peaks from peak_regions
void result_statistics(const fit_points& fp, const dmat& b, const dvec& f, const fvec& tau, double m,
                       double alpha, maxent_stats& out);
