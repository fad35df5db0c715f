// mem_step_reference: the MEM step as first written, kept as the measure of
// mem_step (mem_step.h): the tests compare the two bit for bit, and the
// benchmark times both in one run. Every evaluation recomputes the kernel
// of every term (fcs_model, with a response matrix [1..ma][1..ntot] created
// for the call), the derivatives are chi_square_derivatives, and the
// subspace is build_subspace_reference; the stages that do not depend on
// the evaluation (direction coefficients, trial searches: mem_step.h) are
// the same code. The argument list is the run's step as the engine fixes
// it (mem_step takes the same inputs as the kernel table, a workspace and
// a step_problem); outcomes and console texts are those of mem_step;
// nothing is kept between calls. Not linked into the program.
#pragma once

#include "mem/build_subspace.h"
#include "mem/fcs_model.h"
#include "numeric/arrays.h"

void mem_step_reference(const fvec& time, const fvec& expt, fvec& calc, int jx, int ntot, int ma,
                        const i16vec& npts, const i16vec& fitstart, fvec& amp, float& chisq, const fvec& tau,
                        int final_call, int sflag, float cpar, const fvec& sigma, int iter, int stype,
                        const fcs_constants& model);

// take_step of mem_step.h as first written, with resp [1..ma][1..ntot] as
// the scratch of every trial's fcs_model.
bool take_step_reference(const fvec& time, const fvec& expt, fvec& calc, int jx, int ntot, int ma,
                         const i16vec& npts, const i16vec& fitstart, fvec& amp, float& chisq, const fvec& tau,
                         int sflag, float cpar, const fvec& sigma, const fcs_constants& model, const subspace& sub,
                         const fvec& xcoef, float chisq_start, fmat& resp);
