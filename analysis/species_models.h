// species_models: simple parametric alternatives to a distribution over the
// tau grid, for counting the species a curve supports (species_fit): one
// species, two species, one log-normal population, two log-normal
// populations, three species; each with the run's triplet factor when it has one (the
// factor is the run's, fixed: trip and tautrip are not fitted). On points
// marked fitted_triplet (the run's own factor off: model.trip 0), every model
// is instead multiplied by a triplet factor whose fraction and time are
// fitted: the importer's choice of a triplet term, and a run's species count
// where the importer left the term uncertain (species_fit.h).
//
// A species of amplitude A at tau contributes A k(t, tau), k the kernel of
// the MEM engine (kernel_value of analysis/fit_points.h: 3-D diffusion
// through a Gaussian volume, triplet factor included; k = 1 at lag zero). A
// log-normal population of amplitude A has log10 tau normally distributed
// with mean mu and sd w (decades), restricted to the grid's range
// [xlo, xhi] and normalised there; its curve is the integral over that
// range (that of x's prior below), by the rectangle rule on nodes quadrature_step apart (the
// kernel changes by under 1 % between nodes).
//
// Parameters, in this order (x = log10 tau):
//   one_species     A, x
//   two_species     A1, x1, A2, x2           x1 <= x2
//   lognormal       A, mu, w
//   two_lognormals  A1, mu1, w1, A2, mu2, w2  mu1 <= mu2
//   three_species   A1, x1, A2, x2, A3, x3   x1 <= x2 <= x3
// and on fitted_triplet points two more at the end, T, xt: T the triplet
// fraction, xt = log10 of the triplet time; the curve is the model's times
// (1 - T) + T exp(-t / 10^xt), as fcs_model's factor.
// Flat priors over: A in [0, amplitude_range_factor * gmax] (gmax the
// largest measured value among the fitted points), x and mu in
// [xlo - reach, xhi + reach] (the grid's range, the MEM's own support;
// the run's species count adds edge_reach beyond each end, so that a
// population just outside the grid is found where it lies and named as
// beyond the grid rather than pressed against its end), w in
// [lognormal_min_width, lognormal_max_width] decades, T in [0, trip_hi], xt in
// [tlo, thi] (the triplet's ranges, set by the caller). A log-normal is
// restricted to the range of x's prior and normalised there.
#pragma once

#include "mem/fcs_model.h"
#include "numeric/arrays.h"

enum class species_model {
  one_species,
  two_species,
  lognormal,
  two_lognormals,
  three_species
};
constexpr int species_model_count = 5;
constexpr int fitted_triplet_parameters = 2;  // T, xt
constexpr int species_max_parameters = 6 + fitted_triplet_parameters;

constexpr double amplitude_range_factor = 2.0;
constexpr double lognormal_min_width = 0.02;  // decades; below the node spacing the curve is one species'
constexpr double lognormal_max_width = 1.0;   // decades
constexpr double quadrature_step = 0.01;      // decades between nodes
constexpr double edge_reach = 1.0;            // decades of x's prior beyond each end of the grid

enum class parameter_kind { amplitude, log_tau, width, triplet_fraction, log_triplet_time };

// The fitted points and what the models need of the run.
struct species_points {
  int n = 0;
  dvec t, d, w;             // [1..n] lag (0 at lag zero), measured value, weight 1/sigma^2 > 0
  fcs_constants model{};    // kstr, trip, tautrip of the run
  double xlo = 0, xhi = 0;  // log10 of the grid's first and last tau, xlo < xhi
  double reach = 0;         // decades of x's prior beyond each end of the grid (a run's count: edge_reach)
  bool fitted_triplet = false;  // every model times a fitted triplet factor (model.trip must be 0)
  double tlo = 0, thi = 0;  // log10 of the range of a fitted triplet time, tlo < thi
  double trip_hi = 1;       // the largest fitted triplet fraction, <= 1
  double gmax = 0;          // largest d
  int nq = 0;               // log-normal quadrature: nodes xq[1..nq] over x's prior range
  dvec xq;
  dmat kq;                  // [1..n][1..nq] kernel of node q at point i
};

// Fills gmax, nq, xq and kq from the other fields.
void species_quadrature(species_points& sp);

int parameter_count(species_model m);                                // the model's own: A, x, w
int fitted_parameter_count(const species_points& sp, species_model m);  // with the fitted factor's on sp
const char* model_label(species_model m);   // "one species", ..., for the console
const char* model_key(species_model m);     // "one_species", ..., for the .SPC file
int model_species(species_model m);         // components: 1, 2 or 3
int model_components(species_model m);      // the same, named for what it counts
bool model_lognormal(species_model m);      // its components are log-normal populations
int component_parameters(species_model m);  // parameters per component: 2 (A, x) or 3 (A, mu, w)
// j = 0 .. parameter_count(m) + 1: those beyond the model's own are the fitted factor's, T then xt.
parameter_kind kind_of_parameter(species_model m, int j);
const char* parameter_name(parameter_kind kind);          // "amplitude", "log10_tau", "width", ...

// The flat prior's range of a parameter of this kind.
void prior_range(const species_points& sp, parameter_kind kind, double& lo, double& hi);

// Model value at every point, g[1..n] (out), for the parameters p[0..k-1]
// (k = fitted_parameter_count).
void model_curve(const species_points& sp, species_model m, const double* p, dvec& g);

// The model values g[1..n] and their derivatives jac[1..n][1..k] (out,
// allocated by the caller, k = fitted_parameter_count): jac[i][j] = dg_i/dp_{j-1}
// in the model's own parameters, analytic (the log-normal's shares as
// functions of mu and w on fixed nodes: the nodes beyond the cut-off stay
// out).
void model_jacobian(const species_points& sp, species_model m, const double* p, dvec& g, dmat& jac);
