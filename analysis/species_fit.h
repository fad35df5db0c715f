// species_fit: least-squares fits of the species models (species_models.h)
// to the run's fitted points with the run's weights, the evidence of each
// by the Laplace approximation, and the number of species they support.
//
// The fits use GSL's gsl_multifit_nlinear (trust region, Levenberg-
// Marquardt steps; GSL Reference Manual, "Nonlinear Least-Squares
// Fitting"): a packaged library (Debian libgsl-dev) with a plain C API that
// suits the program's free functions, and a well-tested implementation of
// the method, with the models' analytic Jacobian (model_jacobian). Each model is
// fitted from a few starts (spread around the lag where the curve falls to
// half) and the lowest chi-square is kept. Every parameter is fitted
// through a logistic map of its prior's range (species_models.h), so a fit
// never leaves the range it is judged on. A fit that ends within
// bound_margin of a range's end (a component that vanishes, a width at its
// floor, a time pressed against the prior's end), or whose sd of a
// parameter exceeds that range's width (the data do not fix it; a
// component's fraction counts as a parameter of range [0, 1]), or one of
// whose components has an amplitude within weak_sds sd of zero (the
// amplitude's bound: the data do not ask for the component), is not
// counted: its probability is 0 and the console says why.
//
// A fitted triplet factor (species_models.h, fitted_triplet points) whose
// time is not below the fastest component's diffusion time (its tau, or a
// log-normal's centre) over triplet_below_diffusion has taken a diffusion
// decay, not a dark state's: such a fit is not counted either (drift). Where
// the run's triplet term is uncertain (korvel-import tested it and left it
// off), count_species offers the factor: every model is fitted without it and
// with it (T in [0, trip_hi], xt in [tlo, thi] of the points), and the
// model's evidence is the mean of the two counted variants' (equal prior odds
// of a dark state and none, so the priors are the same for every model), its
// parameters those of the more probable variant.
//
// Evidence (Laplace; MacKay, Information Theory, Inference and Learning
// Algorithms, CUP 2003, ch. 27-28; Sivia, Data Analysis, 2nd ed., sec. 4.1):
//   ln Z = -chi2_min / 2 + (k/2) ln 2 pi - (1/2) ln det H
//          + sum_j ln(m_j) - sum_j ln(hi_j - lo_j) + ln(c)
// H = J^T W J the Gauss-Newton Hessian of chi2/2 in the model's own
// parameters at the minimum, J analytic (model_jacobian); the flat priors of
// species_models.h over [lo_j, hi_j]; m_j the share of the Gaussian
// posterior of parameter j (its marginal) that lies inside that range, so a
// fit at or beyond the range's edge, or a parameter the data do not fix,
// costs what it should; c = nc! for the models of nc components (their
// labellings are one model). H gets a ridge of 1e-10 of its diagonal, so a
// parameter the data leave free (the position of a vanishing component)
// does not make it singular. ln Z leaves out the constant that all models
// share. The models' probabilities are normalised over those counted, equal
// prior odds.
#pragma once

#include <array>

#include "analysis/species_models.h"

constexpr double bound_margin = 1e-3;  // of a prior's range: a fit this close to its end is on the bound
constexpr double weak_sds = 2.0;        // a component's amplitude within this many sd of 0 is not supported
constexpr double triplet_below_diffusion = 2.0;  // a fitted triplet time at most the fastest diffusion time over this

struct species_fit {
  species_model model = species_model::one_species;
  int k = 0;                                    // parameters
  bool fitted = false;                          // the fit ended with a finite chi-square and H positive definite
  std::array<double, species_max_parameters> p{};   // parameters at the minimum (species_models.h)
  std::array<double, species_max_parameters> sd{};  // their sd, sqrt of the diagonal of H^-1
  std::array<double, species_max_parameters * species_max_parameters> cov{};  // H^-1, row j at j * species_max_parameters
  bool on_bound = false;                        // a parameter within bound_margin of its prior's end
  bool loose = false;                           // a parameter's sd exceeds its prior's width
  bool weak = false;                            // a component's amplitude within weak_sds sd of 0
  bool drift = false;                           // a fitted triplet time not below the diffusion times (see above)
  bool counted = false;                         // fitted, not on a bound, loose, weak or drifted: takes part in the count
  bool triplet = false;                         // fitted with the triplet factor: its T, xt the last two parameters
  double triplet_share = 0;                     // where the factor was offered: the variant with it, of the model's evidence
  double chisq = 0;                             // total over the points
  double log_evidence = 0;                      // ln Z, up to the shared constant; -inf when not fitted
  double probability = 0;                       // among the counted models; 0 for the others
};

struct species_count {
  int n = 0;                                    // points
  bool triplet_offered = false;                 // each model fitted without and with a fitted triplet factor
  std::array<species_fit, species_model_count> fits;  // in the order of species_model (the kept variant)
  int best = 0;                                 // index of the most probable counted model (none counted: highest evidence)
  int count = 0;                                // supported number of components: 1, 2 or 3 (0: no model counted)
  double count_probability = 0;                 // the models of that count together
};

// The share of component c (0..) in the model's amplitude, A_c / sum A,
// and its sd by the delta method on f.cov:
//   var = sum_ab (df/dA_a)(df/dA_b) cov(A_a, A_b),  df/dA_a = (delta_ca - f) / sum A.
void component_fraction(const species_fit& f, int c, double& fraction, double& sd);

// One model. sp must have its quadrature (species_quadrature).
void fit_species_model(const species_points& sp, species_model m, species_fit& out);

// The priors of an offered triplet factor: a dark state's time and fraction
// (the blinking of fluorescent proteins reaches 100 us, dyes' triplets lie
// at 1-10 us; below 0.5 us the factor would stand for afterpulsing or the
// first lags' own error), the time also below triplet_below_diffusion.
constexpr double offered_triplet_min_s = 5e-7;
constexpr double offered_triplet_max_s = 1e-4;
constexpr double offered_triplet_max_fraction = 0.5;
constexpr int offered_triplet_min_points = 6;  // fitted points below offered_triplet_max_s: several over its decay

// Sets sp's tlo, thi and trip_hi to those priors, the points' lags being
// per_second to the second; false (sp unchanged) where fewer than
// offered_triplet_min_points lags lie below the range's end.
bool offered_triplet_priors(species_points& sp, double per_second);

// Every model, and the count they support; offer_triplet: each also with
// a fitted triplet factor (sp without fitted_triplet, model.trip 0, tlo < thi).
void count_species(const species_points& sp, species_count& out, bool offer_triplet = false);

// nested_f_probability: the F-test of a model with k_big parameters against
// the model it extends (k_small < k_big, the same points; Bevington &
// Robinson, Data Reduction and Error Analysis, 3rd ed., sec. 11.4):
//   F = ((chisq_small - chisq_big) / (k_big - k_small)) / (chisq_big / (n - k_big))
// returns P(F' >= F) for F' of the F distribution with (k_big - k_small,
// n - k_big) degrees of freedom: the chance that the smaller model, true,
// leaves an improvement this large. Small: the extension is supported.
// F depends on the chi-squares' ratio alone, so a common scale error of the
// SDs cancels. 1 when F <= 0 or nothing can be said (no degrees of
// freedom, a chi-square not finite or not > 0).
double nested_f_probability(double chisq_small, int k_small, double chisq_big, int k_big, int n);
