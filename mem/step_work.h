// step_work: the workspace of the MEM step: everything a step writes apart
// from its results, allocated once per run for the run's kernel table
// (build_step_work) and reused by every mem_step call, so that a step
// allocates nothing (the tests count it). No result depends on what an
// earlier call left here: a call writes every element its results depend
// on before reading it (the padding of resp past ma, 0, is written when the
// workspace is built and never changes).
//
// Flat arrays are float vectors from numeric/arrays with a few elements of
// room, so that their first used element (index *_base) lies on a 64-byte
// boundary; loads and stores never rely on that alignment for correctness.
#pragma once

#include "mem/build_subspace.h"
#include "numeric/arrays.h"

struct kernel_table;

struct step_work {
  int ma_pad = 0;   // ma rounded up to a multiple of resp_chunk
  int ngroups = 0;  // groups of 4 grid points: ma_pad / 4

  // Model value of every position j = 1..npos (and the padding of the last
  // block): element model_base + j - 1. Every point at position j has it.
  fvec model;
  int model_base = 0;

  // Responses of every grid point k (1..ma_pad) at every position j
  // (1..npos), in chunks of resp_chunk grid points: chunk c holds, position
  // after position, the resp_chunk values of grid points
  // c resp_chunk + 1 .. (c + 1) resp_chunk (resp_index). 0 for k past ma.
  static constexpr int resp_chunk = 24;
  int npos = 0;
  fvec resp;
  int resp_base = 0;

  // Derivative points in order (positions fitstart..npts of every set):
  // fit_f[i], i = 1..nfit, is the global point, fit_j[i] its position,
  // negd[i] = -(expt - calc) there (float); wt[f] (f = 1..ntot) the weight
  // 1/sigma^2 of every point (0 for a bad sigma).
  int nfit = 0;
  lvec fit_f;
  lvec fit_j;    // [i] position of fit_f[i]
  fvec fit_w;  // [i] weight of fit_f[i]
  fvec negd;
  fvec wt;

  // 2 resp w of one pair of groups (8 grid points, formed pair by pair in
  // the derivatives) at every derivative point: element a2_base + 8 (i - 1)
  // + r is grid point 8 p + r + 1 of pair p (from 0), point i; 0 for a grid
  // point that takes no part (amp <= 1e-8, past ma).
  fvec a2;
  int a2_base = 0;

  // Bounds of the terms still to come, for the curvature's shortcut
  // (table_chi_square.cpp): fit_last[i] is the last derivative point of
  // point i's set; bound_a (laid out as a2) the largest a2 of each grid
  // point of the pair over points i.. of the set; bound_r (nfit x
  // chunks_pad, point i - 1 row) the largest response of each chunk over
  // the positions of points i.. of the set; chunk_max (npos x chunks_pad)
  // that largest response per position.
  lvec fit_last;
  int nchunks = 0, chunks_pad = 0;
  fvec bound_a, bound_r, chunk_max;
  int bound_a_base = 0, bound_r_base = 0, chunk_max_base = 0;

  // Per grid point (1..ma_pad) of the derivatives: 1 when it takes part
  // (amp > 1e-8), else 0 (also past ma).
  i16vec part;

  // Per grid point, for the model of one distribution: how its terms are
  // formed (table_model.cpp) and amp in double.
  i16vec row_kind;
  dvec amp_d;

  // The step's matrices and vectors ([1..ma], curv [1..ma][1..ma]).
  fmat curv;
  fvec gradc, grads, amp_start, xcoef;  // xcoef [1..3]

  // The subspace record of the step and the working arrays that build it.
  subspace sub;
  subspace_scratch sub_work;
};

// Allocates w for steps on the kernel table kt (its ma, ntot and npos);
// w is replaced as a whole. A failed allocation ends the program.
void build_step_work(step_work& w, const kernel_table& kt);

// Releases every array of w; w is then empty.
void release_step_work(step_work& w);

// Index of the first element of v at or after index lo that lies on a
// 64-byte boundary (v must have 15 elements of room past what is used).
int aligned_index(const fvec& v, int lo);

// Index in w.resp of grid point k (1..ma_pad) at position j (1..npos).
inline int resp_index(const step_work& w, int j, int k) {
  const int c = (k - 1) / step_work::resp_chunk;
  return w.resp_base + (c * w.npos + (j - 1)) * step_work::resp_chunk + (k - 1) % step_work::resp_chunk;
}
