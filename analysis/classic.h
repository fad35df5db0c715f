// classic: the classic maximum-entropy solution (Gull, in Maximum Entropy
// and Bayesian Methods, Kluwer 1989, 53): for each alpha the distribution
// f_alpha > 0 that minimises
//   Q(f) = chi^2(f) / 2 - alpha S(f),   S(f) = sum_i (f_i - m - f_i ln(f_i/m)),
// and of these the one whose alpha meets -2 alpha S(f_alpha) = G(alpha)
// (G the number of good measurements of maxent_stats, at f_alpha).
//
// Each minimum is found by damped Newton in v = ln(f/m): gradient
// f (A^T W (A f - d) + alpha ln(f/m)), Hessian approximated by
// D B D + alpha D (D = diag(f), B = A^T W A; the term left out,
// diag(f) times the gradient in f, vanishes at the minimum, and without it
// the matrix is positive definite). The step is solved as
// (Lambda + alpha I) y = -D^1/2 grad_f Q, dv = D^-1/2 y (Lambda =
// D^1/2 B D^1/2, a Cholesky factor); dv = df/f for df the exact Newton
// step of the convex Q(f). The step's length is limited along the way each
// f moves: linearly in f while f stays above a tenth of its value, then
// exponentially (so no f reaches 0), an f near 0 growing exponentially at
// first (classic.cpp, step_point); the step is halved until Q decreases
// enough (Armijo). Points far below the data's reach (f_i B_ii tiny beside
// alpha) are solved without their couplings, an inexact Newton step that
// leaves the minimum exact. alpha runs over classic_nodes log-spaced values with
// continuation (each solve starts from the solution at the neighbouring
// node), the root of -2 alpha S = s G is bracketed between two nodes and
// refined by regula falsi (Illinois) in log alpha.
//
// Noise scale (estimate_scale): s = chi^2 / (N - G) at the least-regularised
// node of the scan (N fitted points), and every sigma is then taken times
// sqrt(s). Since chi^2 / s / 2 - alpha S has its minimum where
// chi^2 / 2 - (alpha s) S has, the scan in beta = alpha s with the given
// sigma serves both: the scaled condition is -2 beta S = s G(beta) and the
// scaled alpha is beta / s. Without estimate_scale, s = 1.
#pragma once

#include "analysis/fit_points.h"
#include "analysis/maxent_stats.h"
#include "numeric/arrays.h"

constexpr int classic_nodes = 31;          // the scan: 31 values, ...
constexpr double classic_decades = 3.0;    // ... from alpha0 10^3 down to alpha0 10^-3
constexpr int classic_extra_nodes = 30;    // beyond that, nodes added while no root is bracketed
constexpr double newton_grad_tol = 1e-7;   // converged: |grad_f Q| <= tol (|grad chi^2/2| + alpha |ln f/m|), metric f
constexpr int newton_max_iter = 200;

struct newton_result {
  int iterations = 0;
  bool converged = false;  // the gradient test was met, or the decrease reached the rounding of Q,
                           // with no vanishing f left that must grow (otherwise the limit or a
                           // stall ended it)
  double q = 0;            // Q at the end
};

// The minimum of Q at one alpha > 0.
//   fp, b      in   fitted points and B = A^T W A
//   m          in   default model, > 0
//   f[1..ma]   in   start; an element below 1e-250 m starts there
//              out  the minimum, every element above 0
newton_result solve_at_alpha(const fit_points& fp, const dmat& b, double m, double alpha, dvec& f);

struct classic_node {
  double alpha = 0;    // beta, in the units of the given sigma
  double entropy = 0;  // S(f_alpha)
  double good = 0;     // G(alpha) at f_alpha
  double chisq = 0;    // chi-square total of f_alpha, given sigma
  int iterations = 0;  // Newton iterations of this solve
};

struct classic_result {
  bool found = false;     // a root was bracketed and refined
  double alpha = 0;       // the classic alpha, in the units of the scaled sigma
  double good = 0;        // G there
  double chisq = 0;       // chi-square total with the scaled sigma
  double scale = 1;       // s
  int nscan = 0;          // nodes of the scan, in scan order (see below)
  obvec<classic_node> scan;  // [1..nscan] by falling alpha
  dmat node_f;            // [1..nscan][1..ma] the minimum at every node of the scan
  int newton_total = 0;   // Newton iterations of the whole search
  dvec f;                 // [1..ma] the classic solution (found), else the start
  // node_spectra asked, s = 1: the spectrum of Lambda (lambda_spectrum_of,
  // node_f[j] and b) of node j where has_spectrum[j] is 1, made beside the
  // scan, for alpha_weights; the nodes widen_scan adds have none.
  obvec<lambda_spectrum> node_spectrum;  // [1..nscan]
  lvec has_spectrum;                     // [1..nscan]
};

// The search. start[1..ma] is the reported distribution; elements <= 0 are
// started at newton_floor * m (the entropy keeps every f above 0).
// alpha0 > 0 anchors the scan (the classic alpha of the start); when
// alpha0 <= 0 the scan is anchored at 1e-3 times the trace of Lambda at the
// start. N - G <= 0 at the least-regularised node leaves s = 1. When B
// has trace 0 (no fitted point carries weight) there is nothing to scan:
// found is false, nscan 0 and f the start.
constexpr double newton_floor = 1e-6;
// node_spectra: without estimate_scale (s is then 1) and with three threads
// or more for the analysis, the spectra of the first scan's nodes are made
// on the threads the two chains leave idle, each as soon as its node is
// solved (classic_result); otherwise none.
void classic_solution(const fit_points& fp, const dmat& b, const dvec& start, double m, double alpha0,
                      bool estimate_scale, classic_result& out, bool node_spectra = false);
