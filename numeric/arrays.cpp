/*
 * Builds one-based vectors, matrices and views, and resets them on release. Allocations and view
 * creations go through guarded, which first asks take_block whether to fail, then runs the maker;
 * a refusal, or an allocation exception from the maker, ends in numeric_fatal with the caller's
 * message. The countdown set by arrays_fail_allocation is shared by them all, so the order of
 * calls decides which one fails.
 */
#include "numeric/arrays.h"

#include "numeric/numeric_fatal.h"

namespace {
int fail_countdown = 0;  // 0: no injected failure
}

void arrays_fail_allocation(int k) { fail_countdown = k; }

namespace arrays_detail {

bool take_block(std::size_t, std::size_t) {
  // The test for > 0 comes first, so a countdown at 0 stays there and injection remains off. With
  // 2 armed, the next call lowers it to 1 and succeeds, the one after reaches 0 and fails, and
  // later calls succeed again.
  if (fail_countdown > 0 && --fail_countdown == 0) return false;
  return true;
}

void fail(const char* what) { numeric_fatal(what); }

}  // namespace arrays_detail

using arrays_detail::guarded;

namespace {
// A matrix takes two blocks, as in the literature: the row table (message 1)
// and the rows (message 2). Here the rows share one block; the table is
// implicit, but its allocation point is kept so both messages exist.
template <class T>
obmat<T> make_matrix(int nrl, int nrh, int ncl, int nch, const char* msg1, const char* msg2) {
  const std::size_t rows = nrh >= nrl ? static_cast<std::size_t>(nrh - nrl + 1) : 0;
  const std::size_t cols = nch >= ncl ? static_cast<std::size_t>(nch - ncl + 1) : 0;
  // Allocates nothing, but uses up one countdown step: arming 1 just before a matrix call yields
  // message 1, arming 2 yields message 2.
  guarded(rows, sizeof(T*), msg1, [] { return 0; });
  return guarded(rows * cols, sizeof(T), msg2, [&] { return obmat<T>(nrl, nrh, ncl, nch); });
}
}  // namespace

fvec vector(int nl, int nh) {
  return guarded(static_cast<std::size_t>(nh >= nl ? nh - nl + 1 : 0), sizeof(float),
                 "allocation failure in vector()", [&] { return fvec(nl, nh); });
}

i16vec ivector(int nl, int nh) {
  return guarded(static_cast<std::size_t>(nh >= nl ? nh - nl + 1 : 0), sizeof(std::int16_t),
                 "allocation failure in ivector()", [&] { return i16vec(nl, nh); });
}

lvec lvector(int nl, int nh) {
  return guarded(static_cast<std::size_t>(nh >= nl ? nh - nl + 1 : 0), sizeof(int),
                 "allocation failure in lvector()", [&] { return lvec(nl, nh); });
}

dvec dvector(int nl, int nh) {
  return guarded(static_cast<std::size_t>(nh >= nl ? nh - nl + 1 : 0), sizeof(double),
                 "allocation failure in dvector()", [&] { return dvec(nl, nh); });
}

fmat matrix(int nrl, int nrh, int ncl, int nch) {
  return make_matrix<float>(nrl, nrh, ncl, nch, "allocation failure 1 in matrix()",
                            "allocation failure 2 in matrix()");
}

dmat dmatrix(int nrl, int nrh, int ncl, int nch) {
  return make_matrix<double>(nrl, nrh, ncl, nch, "allocation failure 1 in dmatrix()",
                             "allocation failure 2 in dmatrix()");
}

i16mat imatrix(int nrl, int nrh, int ncl, int nch) {
  return make_matrix<std::int16_t>(nrl, nrh, ncl, nch, "allocation failure 1 in imatrix()",
                                   "allocation failure 2 in imatrix()");
}

fview submatrix(fmat& a, int oldrl, int oldrh, int oldcl, int oldch, int newrl, int newcl) {
  assert(oldrl >= a.rlo() && oldrh <= a.rhi() && oldcl >= a.clo() && oldch <= a.chi());
  guarded(static_cast<std::size_t>(oldrh - oldrl + 1), sizeof(float*),
          "allocation failure in submatrix()", [] { return 0; });
  // The row pointer already stands at column clo, hence the offset. The stride stays the parent's
  // full width, so a step down skips the columns outside the view. For a 4 by 5 parent based at 1
  // and a view from row 2, column 3, base is element 7 and the next row starts at 12, which is
  // a[3][3].
  float* base = a[oldrl].data() + (oldcl - a.clo());
  return fview(base, static_cast<std::size_t>(a.cols()), newrl, newrl + (oldrh - oldrl), newcl,
               newcl + (oldch - oldcl));
}

fview convert_matrix(float* flat, int nrl, int nrh, int ncl, int nch) {
  guarded(static_cast<std::size_t>(nrh - nrl + 1), sizeof(float*),
          "allocation failure in convert_matrix()", [] { return 0; });
  // Rows are contiguous, so the stride equals the column count; flat must outlive the view.
  return fview(flat, static_cast<std::size_t>(nch - ncl + 1), nrl, nrh, ncl, nch);
}

void release_vector(fvec& v, [[maybe_unused]] int nl, int) {
  // An empty vector passes with whatever bound, so releasing twice is harmless.
  assert(v.size() == 0 || nl == v.lo());
  v = fvec();
}
void release_ivector(i16vec& v, [[maybe_unused]] int nl, int) {
  assert(v.size() == 0 || nl == v.lo());
  v = i16vec();
}
void release_dvector(dvec& v, [[maybe_unused]] int nl, int) {
  assert(v.size() == 0 || nl == v.lo());
  v = dvec();
}
void release_matrix(fmat& m, [[maybe_unused]] int nrl, int, [[maybe_unused]] int ncl, int) {
  assert(m.rows() == 0 || (nrl == m.rlo() && ncl == m.clo()));
  m = fmat();
}
void release_dmatrix(dmat& m, [[maybe_unused]] int nrl, int, [[maybe_unused]] int ncl, int) {
  assert(m.rows() == 0 || (nrl == m.rlo() && ncl == m.clo()));
  m = dmat();
}
void release_imatrix(i16mat& m, [[maybe_unused]] int nrl, int, [[maybe_unused]] int ncl, int) {
  assert(m.rows() == 0 || (nrl == m.rlo() && ncl == m.clo()));
  m = i16mat();
}
// Only the view is reset; the elements stay with their owner.
void release_submatrix(fview& m, int, int, int, int) { m = fview(); }
void release_convert_matrix(fview& m, int, int, int, int) { m = fview(); }
