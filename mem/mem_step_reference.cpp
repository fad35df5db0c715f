/*
 * Carries out one complete MEM step on plain arrays, recomputing the model, the responses and the
 * chi-square in full for every trial. The step evaluates amp, forms the derivatives, builds the
 * subspace, picks the coefficients and then hands over to the trial searches. One response matrix
 * serves the whole step: the trials overwrite it, so the derivatives have to be taken from it
 * first.
 */
#include "mem/mem_step_reference.h"

#include "mem/build_subspace_reference.h"

#include "mem/chi_square.h"
#include "mem/entropy.h"
#include "mem/mem_messages.h"
#include "mem/mem_step.h"
#include "platform/console.h"

namespace {

void zero(fmat& m, int rows, int cols) {
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) m[i][j] = 0.0f;
}

void zero(fvec& v, int n) {
  for (int i = 1; i <= n; ++i) v[i] = 0.0f;
}

}  // namespace

bool take_step_reference(const fvec& time, const fvec& expt, fvec& calc, int jx, int ntot, int ma, const i16vec& npts,
                         const i16vec& fitstart, fvec& amp, float& chisq, const fvec& tau, int sflag, float cpar,
                         const fvec& sigma, const fcs_constants& model, const subspace& sub, const fvec& xcoef,
                         float chisq_start, fmat& resp) {
  // search_trials writes each trial straight into amp, so the entry values are copied before it
  // starts; its fallback restores amp from this copy.
  fvec amp_start = vector(1, ma);
  for (int i = 1; i <= ma; ++i) amp_start[i] = amp[i];
  // fcs_model must run first, since chi_square reads the calc it fills; search_trials then judges
  // the trial by the chisq left here.
  auto evaluate = [&] {
    fcs_model(time, jx, ma, npts, amp, tau, calc, resp, model);
    chi_square(jx, npts, fitstart, expt, calc, chisq, sigma);
  };
  const bool accepted = search_trials(ntot, ma, amp, amp_start, chisq, sflag, cpar, sub, xcoef, chisq_start,
                                      trial_evaluation(evaluate));
  release_vector(amp_start, 1, ma);
  return accepted;
}

void mem_step_reference(const fvec& time, const fvec& expt, fvec& calc, int jx, int ntot, int ma, const i16vec& npts,
                        const i16vec& fitstart, fvec& amp, float& chisq, const fvec& tau, int final_call, int sflag,
                        float cpar, const fvec& sigma, int iter, int stype, const fcs_constants& model) {
  // Stage 1: evaluation of amp as it came in.
  fmat resp = matrix(1, ma, 1, ntot);
  zero(resp, ma, ntot);
  fcs_model(time, jx, ma, npts, amp, tau, calc, resp, model);
  chi_square(jx, npts, fitstart, expt, calc, chisq, sigma);
  if (iter == 1 || final_call == 1) return;  // arrays release themselves
  // Kept apart because every trial overwrites chisq, while acceptance and the fallback value are
  // measured against the starting one.
  const float chisq_start = chisq;

  // Stage 2: derivatives.
  fmat curv = matrix(1, ma, 1, ma);
  fvec gradc = vector(1, ma);
  fvec grads = vector(1, ma);
  zero(curv, ma, ma);
  zero(gradc, ma);
  zero(grads, ma);
  // calc and resp still belong to the unchanged amp here, as the derivatives require.
  chi_square_derivatives(jx, ma, npts, fitstart, expt, calc, resp, curv, gradc, amp, sigma);
  entropy_gradient(ma, amp, grads, stype);

  // Stage 3: search subspace.
  const subspace sub = build_subspace_reference(ma, amp, gradc, grads, curv, chisq_start);
  if (!any_usable_direction(sub)) {
    console_printf("%s", mem_msg::no_direction);
    console_wait_key();
    return;
  }

  // Stage 4: one coefficient per used direction.
  fvec xcoef = vector(1, 3);
  direction_coefficients(ma, amp, sub, chisq_start, xcoef);

  // Stage 5: trial updates.
  take_step_reference(time, expt, calc, jx, ntot, ma, npts, fitstart, amp, chisq, tau, sflag, cpar, sigma, model, sub,
                      xcoef, chisq_start, resp);
}
