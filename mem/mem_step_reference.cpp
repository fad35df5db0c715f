#include "mem/mem_step_reference.h"

#include "mem/build_subspace_reference.h"

#include "mem/chi_square.h"
#include "mem/direction_coefficient.h"
#include "mem/entropy.h"
#include "mem/mem_messages.h"
#include "mem/mem_step.h"
#include "mem/subspace_algebra.h"
#include "platform/console.h"

namespace {

constexpr float start_factor = 10.0f;   // tscale_start = 10 cpar
constexpr float shrink = 3.0f;          // tscale / 3 after a rejected trial
constexpr float grow = 2.0f;            // doubling of an untouched accepted length
constexpr double accept_floor = 0.5;    // accepted: at least half the starting chi-square
constexpr double tscale_min = 1e-11;    // the searches go on while tscale is above this
constexpr float fail_factor = 100.0f;   // chisq on failure = 100 chisq_start

void zero(fmat& m, int rows, int cols) {
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) m[i][j] = 0.0f;
}

void zero(fvec& v, int n) {
  for (int i = 1; i <= n; ++i) v[i] = 0.0f;
}

// Everything one trial needs besides its length and its directions.
struct trial_data {
  const fvec& time;
  const fvec& expt;
  fvec& calc;
  int jx, ntot, ma;
  const ivec& npts;
  const ivec& fitstart;
  fvec& amp;
  float& chisq;
  const fvec& tau;
  int sflag;
  const fvec& sigma;
  const fcs_constants& model;
  const subspace& sub;
  const fvec& xcoef;
  const fvec& amp_start;
  fmat& resp;
  float start_per_point;  // chisq_start / ntot, as a float
};

// One trial: amp = amp_start + tscale * sum over order positions
// first..last (counted from the best) of xcoef[k] dirs[k]; limit, evaluate,
// judge.
bool trial(trial_data& t, int first, int last, float tscale) {
  for (int i = 1; i <= t.ma; ++i) {
    double step = 0.0;
    for (int m = first; m <= last; ++m) {
      const int k = t.sub.order[t.sub.ndir - m + 1];
      step += static_cast<double>(t.xcoef[k]) * t.sub.dirs[k][i];
    }
    t.amp[i] = static_cast<float>(t.amp_start[i] + tscale * step);
  }
  limit_negatives(t.ma, t.amp, t.sflag);
  fcs_model(t.time, t.jx, t.ma, t.npts, t.amp, t.tau, t.calc, t.resp, t.model);
  chi_square(t.jx, t.npts, t.fitstart, t.expt, t.calc, t.chisq, t.sigma);
  const float per_point = static_cast<float>(static_cast<double>(t.chisq) / t.ntot);
  return per_point < t.start_per_point && per_point >= accept_floor * t.start_per_point;
}

}  // namespace

bool take_step_reference(const fvec& time, const fvec& expt, fvec& calc, int jx, int ntot, int ma, const ivec& npts,
               const ivec& fitstart, fvec& amp, float& chisq, const fvec& tau, int sflag, float cpar,
               const fvec& sigma, const fcs_constants& model, const subspace& sub, const fvec& xcoef,
               float chisq_start, fmat& resp) {
  fvec amp_start = vector(1, ma);
  for (int i = 1; i <= ma; ++i) amp_start[i] = amp[i];
  trial_data t{time, expt, calc, jx, ntot, ma, npts, fitstart, amp, chisq, tau, sflag, sigma, model, sub, xcoef,
               amp_start, resp, static_cast<float>(static_cast<double>(chisq_start) / ntot)};

  float tscale_start = start_factor * cpar;
  float tscale = tscale_start;
  bool accepted = false;
  do {  // combined search
    accepted = trial(t, 1, sub.nuse, tscale);
    if (!accepted) {
      tscale = tscale / shrink;
    } else if (tscale == tscale_start) {  // nothing rejected yet: try twice as far
      tscale = grow * tscale_start;
      tscale_start = tscale;
      accepted = false;
    }
  } while (!accepted && tscale > tscale_min);

  if (!accepted && sub.nuse > 1) {  // single-direction search, best first
    for (int l = 1; l <= sub.nuse && !accepted; ++l) {
      tscale = tscale_start;
      do {
        tscale = tscale / shrink;
        accepted = trial(t, l, l, tscale);
      } while (!accepted && tscale > tscale_min);
    }
  }

  // Keyed to the absence of an accepted trial, not to tscale: a search can
  // end with tscale exactly at the floor and a rejected trial in amp, or
  // accept its last trial below the floor; the caller must get either an
  // accepted trial or the restored distribution.
  if (!accepted) {
    for (int i = 1; i <= ma; ++i) amp[i] = amp_start[i];
    chisq = fail_factor * chisq_start;
    console_printf("%s", mem_msg::step_failed);
  }
  release_vector(amp_start, 1, ma);
  return accepted;
}

void mem_step_reference(const fvec& time, const fvec& expt, fvec& calc, int jx, int ntot, int ma, const ivec& npts,
              const ivec& fitstart, fvec& amp, float& chisq, const fvec& tau, int final_call, int sflag,
              float cpar, const fvec& sigma, int iter, int stype, const fcs_constants& model) {
  // Stage 1: evaluation of amp as it came in.
  fmat resp = matrix(1, ma, 1, ntot);
  zero(resp, ma, ntot);
  fcs_model(time, jx, ma, npts, amp, tau, calc, resp, model);
  chi_square(jx, npts, fitstart, expt, calc, chisq, sigma);
  if (iter == 1 || final_call == 1) return;  // arrays release themselves
  const float chisq_start = chisq;

  // Stage 2: derivatives.
  fmat curv = matrix(1, ma, 1, ma);
  fvec gradc = vector(1, ma);
  fvec grads = vector(1, ma);
  zero(curv, ma, ma);
  zero(gradc, ma);
  zero(grads, ma);
  chi_square_derivatives(jx, ma, npts, fitstart, expt, calc, resp, curv, gradc, amp, sigma);
  entropy_gradient(ma, amp, grads, stype);

  // Stage 3: search subspace. Degenerate directions (usable 0) are no
  // direction at all, so only usable ones count here.
  const subspace sub = build_subspace_reference(ma, amp, gradc, grads, curv, chisq_start);
  bool any_direction = false;
  for (int mu = 1; mu <= 3; ++mu)
    if (sub.usable[mu] == 1 && sub.cmin[mu] > 0.0f) any_direction = true;
  if (!any_direction) {
    console_printf("%s", mem_msg::no_direction);
    console_wait_key();
    return;
  }

  // Stage 4: one coefficient per used direction, best first. sumf: the sum
  // of amp (negatives included) in double, rounded once to float.
  double total = 0.0;
  for (int i = 1; i <= ma; ++i) total += amp[i];
  const float sumf = static_cast<float>(total);
  fvec xcoef = vector(1, 3);
  zero(xcoef, 3);
  for (int m = 1; m <= sub.nuse; ++m) {
    const int k = sub.order[sub.ndir - m + 1];
    if (sub.usable[k] == 1) xcoef[k] = direction_coefficient(chisq_start, sub.cdir[k], sub.sdir[k], sub.lam[k], sumf);
  }

  // Stage 5: trial updates.
  take_step_reference(time, expt, calc, jx, ntot, ma, npts, fitstart, amp, chisq, tau, sflag, cpar, sigma, model, sub, xcoef,
            chisq_start, resp);
}
