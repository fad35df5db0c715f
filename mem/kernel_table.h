// kernel_table: the part of the FCS model that does not depend on the
// amplitudes, worked out once per run and read-only from then on (the
// step's working arrays are its workspace, step_work.h).
//
// The model of fcs_model (fcs_model.h) at position j of a set and grid point
// k is amp[k] times the kernel
//   A[j][k] = K[j][k] T[j],   K = 1 / ((1 + t/tau_k) sqrt(1 + kstr^2 t/tau_k)),
//                             T = (1 - trip) + trip exp(-t/tautrip),  t = time[j],
// with T = 1 when trip is 0, and A = 1 at position 1 of every set (lag zero).
// All sets share one time axis, so the table is indexed by the position j
// (1..npos, npos the largest point count of a set), not by the global point.
//
// Run control builds the table after the data stage, hands it to every
// mem_step call and releases it at the end of the run, like the other run
// arrays. It is built from the run's time, npts, tau and model constants,
// and mem_step takes those from it.
#pragma once

#include "mem/fcs_model.h"
#include "numeric/arrays.h"

struct kernel_table {
  int ma = 0;    // grid points
  int jx = 0;    // data sets
  int ntot = 0;  // points of all sets
  int npos = 0;  // positions of the common time axis: the largest npts
  i16vec npts;     // [1..jx] points per set
  lvec pos;        // [1..ntot] position within its set of every global point
  fvec time;     // [1..npos] the time axis the table was built from
  fvec tau;      // [1..ma] the grid
  fcs_constants model{0.0f, 0.0f, 0.0f};
  bool triplet = false;  // trip != 0: the factor T is applied

  // Storage of K, positions 2..npos in blocks of lanes positions: position
  // j = 2 + lanes b + i (i = 0..lanes-1) of grid point k is element
  // (b ma + k - 1) lanes + i from kern_base (a 64-byte aligned element of
  // kern). K is 1 / denominator (diffusion_denominator) rounded to double;
  // 1 where t = 0; 0 where the denominator is infinite (tau = 0); NaN where
  // it is not a positive number (no kernel: fcs_model's term is 0 there).
  // den holds the denominator itself in the same layout (1 where t = 0, NaN
  // where it is not a positive number), so that amp / den, kept where it is
  // a finite float, is fcs_model's diffusion term in every case.
  // Positions past npos hold K = 0, den = 1.
  static constexpr int lanes = 8;
  int nblk = 0;         // blocks of positions: ceil((npos - 1) / lanes)
  dvec kern;            // storage of K, with room for the alignment
  int kern_base = 0;    // index in kern of block 0, grid point 1, lane 0
  dvec den;             // storage of the denominators, same layout
  int den_base = 0;
  dvec tfac;            // T of positions 2..npos, blocked the same way (1 past npos)
  int tfac_base = 0;
  // Bounds over positions 2..npos per grid point, for the fast model.
  dvec kmin, kmax;      // [1..ma] smallest and largest K (ignoring NaN)
  i16vec kvalid;          // [1..ma] 1: no NaN in the row
  bool tpositive = true;  // every T >= 0
};

// Builds kt for the run: time[1..] (positions 1..max npts are read), jx sets
// of npts[1..jx] points, ma grid points tau[1..ma] and the model constants.
// Allocates through numeric/arrays (a failed allocation ends the program).
// Not checked: that time and tau are finite (the special values above apply).
void build_kernel_table(kernel_table& kt, const fvec& time, int jx, const i16vec& npts, int ma, const fvec& tau,
                        const fcs_constants& model);

// Releases every array of kt; kt is then empty.
void release_kernel_table(kernel_table& kt);

// K of position j (2..npos) and grid point k (1..ma), as stored (NaN where
// there is no kernel).
inline double kernel_stored(const kernel_table& kt, int j, int k) {
  const int b = (j - 2) / kernel_table::lanes, i = (j - 2) % kernel_table::lanes;
  return kt.kern[kt.kern_base + (b * kt.ma + k - 1) * kernel_table::lanes + i];
}

// T of position j (2..npos); 1 when there is no triplet factor.
inline double triplet_factor(const kernel_table& kt, int j) {
  const int b = (j - 2) / kernel_table::lanes, i = (j - 2) % kernel_table::lanes;
  return kt.triplet ? kt.tfac[kt.tfac_base + b * kernel_table::lanes + i] : 1.0;
}

// A[j][k] in double for position j (1..npos) and grid point k (1..ma): 1 at
// position 1; K T (the product rounded to double) from position 2 on, 0
// where fcs_model has no kernel. This is the response of fcs_model,
// resp[k][f] for any point f at position j, before its float rounding
// (resp is the float term divided by the amplitude, so it agrees with A to
// within a few float roundings; A is the amplitude-free value).
inline double kernel_at_position(const kernel_table& kt, int j, int k) {
  if (j == 1) return 1.0;
  const double kv = kernel_stored(kt, j, k);
  if (kv != kv) return 0.0;  // NaN: no kernel
  return kt.triplet ? kv * triplet_factor(kt, j) : kv;
}

// A[f][k] for global point f (1..ntot) of the sets laid end to end, grid
// point k (1..ma): kernel_at_position of the point's position.
inline double kernel_at(const kernel_table& kt, int f, int k) { return kernel_at_position(kt, kt.pos[f], k); }
