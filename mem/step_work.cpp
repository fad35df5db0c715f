/*
 * Sizes and allocates the step's workspace from the kernel table, and empties it again. Flat
 * arrays get 16 spare floats, within which aligned_index finds the 64-byte boundary where use
 * begins. A zero ma, ntot or npos counts as 1 in the sizes.
 */
#include "mem/step_work.h"

#include <cassert>
#include <cstdint>

#include "mem/kernel_table.h"

namespace {

// Elements of room for the alignment: 64 bytes of floats.
constexpr int float_room = 16;

// Integer division drops the remainder: n = 30, m = 24 gives 53 / 24 * 24 = 48.
int round_up(int n, int m) { return (n + m - 1) / m * m; }

}  // namespace

// Floats lie 4 bytes apart, so at most 15 steps reach a boundary. The index depends on the actual
// address and holds only while v keeps its buffer.
int aligned_index(const fvec& v, int lo) {
  int i = lo;
  while (reinterpret_cast<std::uintptr_t>(v.data() + (i - v.lo())) % 64 != 0) ++i;
  return i;
}

void build_step_work(step_work& w, const kernel_table& kt) {
  constexpr int lanes = kernel_table::lanes;
  const int ma = kt.ma, ntot = kt.ntot, npos = kt.npos;
  w = step_work();
  w.ma_pad = round_up(ma > 0 ? ma : 1, step_work::resp_chunk);
  w.npos = npos > 0 ? npos : 1;
  w.ngroups = w.ma_pad / 4;
  const int model_len = 1 + kt.nblk * lanes;
  w.model = vector(0, model_len + float_room);
  w.model_base = aligned_index(w.model, 0);
  const int resp_len = w.npos * w.ma_pad;
  w.resp = vector(0, resp_len + float_room);
  w.resp_base = aligned_index(w.resp, 0);
  for (int i = 0; i <= resp_len + float_room; ++i) w.resp[i] = 0.0f;  // the padding past ma stays 0
  w.fit_f = lvector(1, ntot > 0 ? ntot : 1);
  w.fit_j = lvector(1, ntot > 0 ? ntot : 1);
  w.fit_w = vector(1, ntot > 0 ? ntot : 1);
  w.negd = vector(1, ntot > 0 ? ntot : 1);
  w.wt = vector(1, ntot > 0 ? ntot : 1);
  w.nfit = 0;
  w.a2 = vector(0, (ntot > 0 ? ntot : 1) * 8 + float_room);
  w.a2_base = aligned_index(w.a2, 0);
  w.fit_last = lvector(1, ntot > 0 ? ntot : 1);
  w.nchunks = w.ma_pad / step_work::resp_chunk;
  // Rows of chunk bounds are padded to multiples of 8: ma = 30 gives ma_pad 48, 2 chunks and
  // chunks_pad 8.
  w.chunks_pad = round_up(w.nchunks, 8);
  w.bound_a = vector(0, (ntot > 0 ? ntot : 1) * 8 + float_room);
  w.bound_a_base = aligned_index(w.bound_a, 0);
  w.bound_r = vector(0, (ntot > 0 ? ntot : 1) * w.chunks_pad + float_room);
  w.bound_r_base = aligned_index(w.bound_r, 0);
  w.chunk_max = vector(0, w.npos * w.chunks_pad + float_room);
  w.chunk_max_base = aligned_index(w.chunk_max, 0);
  const int m = ma > 0 ? ma : 1;
  w.curv = matrix(1, m, 1, m);
  w.gradc = vector(1, m);
  w.grads = vector(1, m);
  w.amp_start = vector(1, m);
  w.xcoef = vector(1, 3);
  w.row_kind = ivector(1, m);
  w.part = ivector(1, w.ma_pad);
  w.amp_d = dvector(1, m);
  assert(w.model.size() > 0 && w.resp.size() > 0);
  w.sub = new_subspace(m);
  w.sub_work = new_subspace_scratch(m);
}

void release_step_work(step_work& w) { w = step_work(); }
