#include "mem/kernel_table.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Elements of room for the alignment: 64 bytes of doubles.
constexpr int double_room = 8;

int aligned_dindex(const dvec& v, int lo) {
  int i = lo;
  while (reinterpret_cast<std::uintptr_t>(v.data() + (i - v.lo())) % 64 != 0) ++i;
  return i;
}

// K as fcs_model's diffusion term has it: 1 at t = 0 (its special case);
// else 1 / denominator, which is 0 for an infinite denominator (tau = 0) and
// NaN where the denominator is not a positive number (the term is then 0).
double stored_kernel(double t, double tau, double kstr) {
  if (t == 0.0) return 1.0;
  const double den = diffusion_denominator(t, tau, kstr);
  if (!(den > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  return 1.0 / den;
}

// The denominator as fcs_model's diffusion term divides by it: 1 at t = 0
// (a / 1 = a, its special case), NaN where it is not a positive number (the
// quotient is then NaN, which the term takes as 0).
double stored_denominator(double t, double tau, double kstr) {
  if (t == 0.0) return 1.0;
  const double den = diffusion_denominator(t, tau, kstr);
  if (!(den > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  return den;
}

// T as fcs_model's triplet term forms it.
double stored_triplet(double t, double trip, double tautrip) {
  const double decay = (t == 0.0) ? 1.0 : std::exp(-t / tautrip);
  return (1.0 - trip) + trip * decay;
}

}  // namespace

void build_kernel_table(kernel_table& kt, const fvec& time, int jx, const i16vec& npts, int ma, const fvec& tau,
                        const fcs_constants& model) {
  constexpr int lanes = kernel_table::lanes;
  kt = kernel_table();
  kt.ma = ma;
  kt.jx = jx;
  kt.model = model;
  kt.triplet = model.trip != 0.0f;
  kt.npts = ivector(1, jx > 0 ? jx : 1);
  kt.ntot = 0;
  kt.npos = 0;
  for (int i = 1; i <= jx; ++i) {
    kt.npts[i] = npts[i];
    if (npts[i] > 0) kt.ntot += npts[i];
    if (npts[i] > kt.npos) kt.npos = npts[i];
  }
  const int ntot = kt.ntot, npos = kt.npos;
  // Counts are 16-bit (the run refuses more points before it gets here);
  // the vector loops rely on it.
  assert(ntot <= max_count);
  kt.pos = lvector(1, ntot > 0 ? ntot : 1);
  int f = 0;
  for (int i = 1; i <= jx; ++i)
    for (int j = 1; j <= npts[i]; ++j) kt.pos[++f] = j;
  kt.time = vector(1, npos > 0 ? npos : 1);
  for (int j = 1; j <= npos; ++j) kt.time[j] = time[j];
  kt.tau = vector(1, ma > 0 ? ma : 1);
  for (int k = 1; k <= ma; ++k) kt.tau[k] = tau[k];

  kt.nblk = npos >= 2 ? (npos - 1 + lanes - 1) / lanes : 0;
  const int nkern = kt.nblk * (ma > 0 ? ma : 0) * lanes;
  kt.kern = dvector(0, nkern + double_room);
  kt.kern_base = aligned_dindex(kt.kern, 0);
  kt.den = dvector(0, nkern + double_room);
  kt.den_base = aligned_dindex(kt.den, 0);
  kt.tfac = dvector(0, kt.nblk * lanes + double_room);
  kt.tfac_base = aligned_dindex(kt.tfac, 0);
  for (int i = 0; i <= nkern + double_room; ++i) {
    kt.kern[i] = 0.0;
    kt.den[i] = 1.0;
  }
  for (int i = 0; i <= kt.nblk * lanes + double_room; ++i) kt.tfac[i] = 1.0;
  kt.kmin = dvector(1, ma > 0 ? ma : 1);
  kt.kmax = dvector(1, ma > 0 ? ma : 1);
  kt.kvalid = ivector(1, ma > 0 ? ma : 1);

  const double kstr = model.kstr, trip = model.trip, tautrip = model.tautrip;
  kt.tpositive = true;
  if (kt.triplet) {
    for (int j = 2; j <= npos; ++j) {
      const int b = (j - 2) / lanes, i = (j - 2) % lanes;
      const double tf = stored_triplet(time[j], trip, tautrip);
      kt.tfac[kt.tfac_base + b * lanes + i] = tf;
      if (!(tf >= 0.0)) kt.tpositive = false;
    }
  }
  for (int k = 1; k <= ma; ++k) {
    double lo = 1.0, hi = 1.0;
    bool valid = true, first = true;
    for (int j = 2; j <= npos; ++j) {
      const int b = (j - 2) / lanes, i = (j - 2) % lanes;
      const double kv = stored_kernel(time[j], tau[k], kstr);
      kt.kern[kt.kern_base + (b * ma + k - 1) * lanes + i] = kv;
      kt.den[kt.den_base + (b * ma + k - 1) * lanes + i] = stored_denominator(time[j], tau[k], kstr);
      if (kv != kv) {
        valid = false;
        continue;
      }
      if (first || kv < lo) lo = kv;
      if (first || kv > hi) hi = kv;
      first = false;
    }
    kt.kmin[k] = lo;
    kt.kmax[k] = hi;
    kt.kvalid[k] = valid ? 1 : 0;
  }
}

void release_kernel_table(kernel_table& kt) { kt = kernel_table(); }
