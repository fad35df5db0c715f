/*
 * Builds the small search space of a maximum entropy step: up to three directions made from the
 * gradients of chi-square and entropy and from the curvature. They are rotated and projected
 * repeatedly until the curvature matrix is diagonal in them, so that each direction can be
 * minimised on its own. direction_minima then predicts the chi-square each one can reach, and
 * rank_directions, which needs those values, decides how many to use. The other entry points only
 * supply storage or the set of routines and end in build_subspace_in_with.
 */
#include "mem/build_subspace.h"

#include <cfloat>
#include <cmath>

#include "mem/entropy.h"
#include "mem/jacobi.h"
#include "mem/mem_messages.h"
#include "mem/subspace_algebra.h"
#include "platform/console.h"

namespace {

// The row copies, the keep table and order_three are all written for three, so this is not a free
// tuning value.
constexpr int directions = 3;
constexpr double drop_ratio = 100;        // metric eigenvalue ratio that drops a direction
constexpr double offdiag_ratio = 10000;   // diagonal test: tolerance = min diagonal / this
constexpr int max_passes = 20;
constexpr double join_fraction = 10;      // joins the best when within best cmin / this
constexpr float unreachable_cmin = FLT_MAX;  // cmin of a degenerate direction
// The set build_subspace and build_subspace_in pass on; the forms ending in _with let a caller put
// other routines in the same places.
constexpr subspace_routines engine_routines{metric_norm, curvature_direction, normalise_directions,
                                            project_subspace};

void copy_row(const fvec& from, fmat& to, int row, int ma) {
  const float* f = &from[1];
  float* t = to[row].data();
  for (int k = 0; k < ma; ++k) t[k] = f[k];
}

// new m = sum over L of evec[L][m] * old L, a 32-bit running sum per element
// (the rotated rows are stored in the float matrix work).
void rotate_directions(int ma, int ndir, const fmat& evec, const fmat& dirs, fmat& work) {
  for (int m = 1; m <= ndir; ++m) {
    float* out = work[m].data();
    for (int k = 0; k < ma; ++k) out[k] = 0.0f;
    for (int l = 1; l <= ndir; ++l) {
      const double e = evec[l][m];
      const float* d = dirs[l].data();
      // The product and sum are formed in double but rounded to float after each old direction.
      // Accumulating in double, or changing the order of l, would alter the last bits of the
      // result.
      for (int k = 0; k < ma; ++k) out[k] = static_cast<float>(out[k] + e * d[k]);
    }
  }
}

bool counts_as_diagonal(const subspace& s) {
  float smallest = s.msub[1][1];
  for (int mu = 2; mu <= s.ndir; ++mu)
    if (s.msub[mu][mu] < smallest) smallest = s.msub[mu][mu];
  const float tol = static_cast<float>(smallest / offdiag_ratio);
  // With a smallest diagonal of 2 the tolerance is 0.0002. The negated comparison makes a NaN
  // count as not diagonal, and a smallest diagonal of 0 or less can never pass. Only the lower
  // triangle is read, which relies on msub being symmetric.
  for (int mu = 2; mu <= s.ndir; ++mu)
    for (int nu = 1; nu < mu; ++nu)
      if (!(std::fabs(s.msub[mu][nu]) < tol)) return false;
  return true;
}

// Every field as a fresh record has it (the arrays keep their size).
void reset_subspace(subspace& s, int ma) {
  s.ndir = directions;
  s.nuse = 1;
  s.passes = 0;
  for (int mu = 1; mu <= directions; ++mu) {
    for (int k = 1; k <= ma; ++k) s.dirs[mu][k] = 0.0f;
    for (int nu = 1; nu <= directions; ++nu) s.gsub[mu][nu] = s.msub[mu][nu] = 0.0f;
    s.cdir[mu] = s.sdir[mu] = s.lam[mu] = s.cmin[mu] = 0.0f;
    s.order[mu] = mu;
    s.usable[mu] = 0;
  }
}

}  // namespace

subspace new_subspace(int ma) {
  subspace s;
  s.dirs = matrix(1, directions, 1, ma);
  s.cdir = vector(1, directions);
  s.sdir = vector(1, directions);
  s.gsub = matrix(1, directions, 1, directions);
  s.msub = matrix(1, directions, 1, directions);
  s.lam = vector(1, directions);
  s.cmin = vector(1, directions);
  s.order = lvector(1, directions);
  s.usable = ivector(1, directions);
  reset_subspace(s, ma);
  return s;
}

subspace_scratch new_subspace_scratch(int ma) {
  subspace_scratch w;
  w.row = vector(1, ma);
  w.geig = vector(1, directions);
  w.evec = matrix(1, directions, 1, directions);
  w.rotated = matrix(1, directions, 1, ma);
  w.order = lvector(1, directions);
  w.jb = vector(1, directions);
  w.jz = vector(1, directions);
  w.dir = new_direction_scratch(ma);
  return w;
}

subspace build_subspace(int ma, const fvec& amp, const fvec& gradc, const fvec& grads, const fmat& curv,
                        float chisq_start) {
  return build_subspace_with(engine_routines, ma, amp, gradc, grads, curv, chisq_start);
}

subspace build_subspace_with(const subspace_routines& r, int ma, const fvec& amp, const fvec& gradc,
                             const fvec& grads, const fmat& curv, float chisq_start) {
  subspace s = new_subspace(ma);
  subspace_scratch w = new_subspace_scratch(ma);
  build_subspace_in_with(r, ma, amp, gradc, grads, curv, chisq_start, s, w);
  return s;
}

void build_subspace_in(int ma, const fvec& amp, const fvec& gradc, const fvec& grads, const fmat& curv,
                       float chisq_start, subspace& s, subspace_scratch& w) {
  build_subspace_in_with(engine_routines, ma, amp, gradc, grads, curv, chisq_start, s, w);
}

// s and w are reused storage and must have been created for at least this ma. The reset means
// nothing of an earlier call's directions or ranking carries over.
void build_subspace_in_with(const subspace_routines& r, int ma, const fvec& amp, const fvec& gradc,
                            const fvec& grads, const fmat& curv, float chisq_start, subspace& s,
                            subspace_scratch& w) {
  reset_subspace(s, ma);
  fvec& row = w.row;
  fvec& geig = w.geig;
  fmat& evec = w.evec;
  int nrot = 0;

  // Directions, unit length, projections, metric eigenvectors.
  const float gradc_norm = r.metric_norm(ma, amp, gradc);
  const float grads_norm = r.metric_norm(ma, amp, grads);
  // Both gradients are weighted by the amplitudes, element by element. row is a shared buffer, so
  // each product is copied into dirs before the next one overwrites it.
  elementwise_product(ma, amp, gradc, row);
  copy_row(row, s.dirs, 1, ma);
  elementwise_product(ma, amp, grads, row);
  copy_row(row, s.dirs, 2, ma);
  r.curvature_direction(ma, gradc_norm, grads_norm, amp, curv, gradc, grads, row, w.dir);
  copy_row(row, s.dirs, 3, ma);
  s.ndir = directions;
  // Normalising comes before projecting, so that the eigenvalues of gsub measure how nearly
  // parallel the directions are and not how long they are.
  r.normalise_directions(ma, s.ndir, s.dirs);
  r.project_subspace(ma, s.ndir, s.dirs, curv, gradc, grads, s.sdir, s.cdir, s.gsub, s.msub, w.dir);
  jacobi(s.gsub, s.ndir, geig, evec, nrot, w.jb, w.jz);

  // The first pass rotates by the eigenvectors of the metric gsub, later passes by those of the
  // curvature msub that the pass before left in evec.
  for (int pass = 1; pass <= max_passes; ++pass) {
    rotate_directions(ma, s.ndir, evec, s.dirs, w.rotated);
    int keep[directions + 1] = {0, 1, 2, 3};
    if (pass == 1) {
      lvec& o = w.order;
      order_three(geig, o);
      // A tiny metric eigenvalue means the directions are nearly dependent. For 2.4, 0.59 and 0.01
      // the limit is 0.024, so the third is dropped; normalising it would mostly magnify rounding
      // error. Only the smallest can go, and only in pass 1; keep then moves the two survivors
      // into slots 1 and 2.
      if (static_cast<double>(geig[o[3]]) < geig[o[1]] / drop_ratio) {
        s.ndir = 2;
        keep[1] = o[1];
        keep[2] = o[2];
        // The dropped slot holds nothing from here on.
        for (int k = 1; k <= ma; ++k) s.dirs[3][k] = 0.0f;
        s.cdir[3] = s.sdir[3] = 0.0f;
      }
    }
    for (int m = 1; m <= s.ndir; ++m) {
      const float* from = w.rotated[keep[m]].data();
      float* to = s.dirs[m].data();
      for (int k = 0; k < ma; ++k) to[k] = from[k];
    }
    r.normalise_directions(ma, s.ndir, s.dirs);
    r.project_subspace(ma, s.ndir, s.dirs, curv, gradc, grads, s.sdir, s.cdir, s.gsub, s.msub, w.dir);
    // Tested before jacobi, on the fresh projection of the current directions. When it passes, the
    // off-diagonal terms are negligible, so the last eigenvectors need not be applied and lam can
    // be paired with cdir as it stands.
    const bool diagonal = counts_as_diagonal(s);
    jacobi(s.msub, s.ndir, s.lam, evec, nrot, w.jb, w.jz);
    s.passes = static_cast<std::int16_t>(pass);
    if (diagonal) break;
  }

  direction_minima(s, chisq_start);
  rank_directions(s);
}

void direction_minima(subspace& s, float chisq_start) {
  // Clears all three slots, not just ndir of them: rank_directions sorts all three, and a dropped
  // one must enter with cmin 0.
  for (int mu = 1; mu <= directions; ++mu) {
    s.usable[mu] = 0;
    s.cmin[mu] = 0.0f;
  }
  for (int mu = 1; mu <= s.ndir; ++mu) {
    // No finite positive curvature: no minimum; reported as unreachable.
    if (!(s.lam[mu] > 0.0f && s.lam[mu] <= FLT_MAX) || !std::isfinite(s.cdir[mu]) || !std::isfinite(s.sdir[mu])) {
      // usable stays 0, and the huge value ranks the direction behind any that has a finite
      // minimum.
      s.cmin[mu] = unreachable_cmin;
      continue;
    }
    const double c = s.cdir[mu];
    // The lowest point of a parabola with slope c and curvature lam: from 100 with c = 12 and lam
    // = 2 it reaches 100 - 0.5 * 144 / 2 = 64.
    const double v = chisq_start - 0.5 * c * c / s.lam[mu];
    // A value beyond the float range is stored as -inf (the IEEE rounding,
    // written out: the language leaves that conversion undefined); it is
    // reported and taken as 0 below.
    s.cmin[mu] = v < -FLT_MAX ? -INFINITY : static_cast<float>(v);
    s.usable[mu] = 1;
    // Written as a negation so that NaN is caught along with zero, negative values and -inf. All
    // become 0, because the ranking works with fractions of the best cmin.
    if (!(s.cmin[mu] > 0.0f)) {
      console_printf(mem_msg::negative_cmin, mu, static_cast<double>(s.cmin[mu]));
      s.cmin[mu] = 0.0f;
    }
  }
}

void rank_directions(subspace& s) {
  order_three(s.cmin, s.order);
  s.nuse = 1;
  // order_three puts the largest first, so the best is the last one in use. With two directions
  // the unused slot's 0 sorts to the end when both others are above 0, which leaves the better of
  // them at order[2].
  const int best = s.order[s.ndir];
  const double cbest = s.cmin[best];
  if (s.ndir == 3) {
    // With a best cmin of 50 a direction joins below 55: 54 does, 56 does not. A best of 0 admits
    // none, since no difference is below 0. The worst direction is at least as far off as the
    // middle one, so nuse = 3 implies that both pass.
    if (s.cmin[s.order[2]] - cbest < cbest / join_fraction) s.nuse = 2;
    if (s.cmin[s.order[1]] - cbest < cbest / join_fraction) s.nuse = 3;
  } else {
    if (s.cmin[s.order[1]] - cbest < cbest / join_fraction) s.nuse = 2;
  }
}
