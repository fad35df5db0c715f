// One-based vectors and matrices in the manner of the numerical literature:
// every array is indexed from the lower bound its caller chooses (almost
// always 1). Storage is owned (RAII), so a scratch array is released on every
// return path; the named allocation and release operations stay as thin free
// functions so that code reads as the algorithms are published.
//
// Bounds are checked by assert; the project's builds keep asserts on (hot
// loops that must not pay for the check take a row pointer through data()).
//
// A failed allocation ends the program through numeric_fatal with the
// operation's message ("allocation failure in vector()", "allocation
// failure 1 in matrix()" for the row table, "allocation failure 2 in
// matrix()" for the rows, and so on); no caller tests for failure.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

namespace arrays_detail {
// Counts allocations and fails the k-th one on request (test seam only).
// Returns false when the allocation named by `what` must be reported as failed.
bool take_block(std::size_t count, std::size_t elem_size);
[[noreturn]] void fail(const char* what);
template <class F>
auto guarded(std::size_t count, std::size_t elem_size, const char* what, F make) {
  if (!take_block(count, elem_size)) fail(what);
  try {
    return make();
  } catch (const std::bad_alloc&) {
    fail(what);
  } catch (const std::length_error&) {
    fail(what);
  }
}
}  // namespace arrays_detail

// Test seam: make the k-th allocation from now on (1 = the next) fail;
// 0 switches the injection off.
void arrays_fail_allocation(int k);

// Elements lo..hi (hi < lo gives an empty vector).
template <class T>
class obvec {
 public:
  obvec() = default;
  obvec(int lo, int hi)
      : lo_(lo), data_(hi >= lo ? static_cast<std::size_t>(hi - lo + 1) : 0) {}
  T& operator[](int i) { return data_[at(i)]; }
  const T& operator[](int i) const { return data_[at(i)]; }
  int lo() const { return lo_; }
  int hi() const { return lo_ + static_cast<int>(data_.size()) - 1; }
  int size() const { return static_cast<int>(data_.size()); }
  // Pointer to element lo(), for loops that index from 0.
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }

 private:
  std::size_t at(int i) const {
    assert(i >= lo_ && i <= hi());
    return static_cast<std::size_t>(i - lo_);
  }
  int lo_ = 1;
  std::vector<T> data_;
};

// Rows rlo..rhi, columns clo..chi, stored row after row in one block.
// m[i] is a row view; m[i][j] is column j of row i.
template <class T>
class obmat {
 public:
  template <class U>
  class row_ref {
   public:
    row_ref(U* base, int clo, int chi) : base_(base), clo_(clo), chi_(chi) {}
    U& operator[](int j) const {
      assert(j >= clo_ && j <= chi_);
      return base_[j - clo_];
    }
    U* data() const { return base_; }  // element clo

   private:
    U* base_;
    int clo_, chi_;
  };

  obmat() = default;
  obmat(int rlo, int rhi, int clo, int chi)
      : rlo_(rlo), rhi_(rhi), clo_(clo), chi_(chi),
        data_(static_cast<std::size_t>(rows()) * static_cast<std::size_t>(cols())) {}
  row_ref<T> operator[](int i) { return row_ref<T>(row(i), clo_, chi_); }
  row_ref<const T> operator[](int i) const { return row_ref<const T>(row(i), clo_, chi_); }
  int rlo() const { return rlo_; }
  int rhi() const { return rhi_; }
  int clo() const { return clo_; }
  int chi() const { return chi_; }
  int rows() const { return rhi_ >= rlo_ ? rhi_ - rlo_ + 1 : 0; }
  int cols() const { return chi_ >= clo_ ? chi_ - clo_ + 1 : 0; }
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }

 private:
  T* row(int i) {
    assert(i >= rlo_ && i <= rhi_);
    return data_.data() + static_cast<std::size_t>(i - rlo_) * static_cast<std::size_t>(cols());
  }
  const T* row(int i) const {
    assert(i >= rlo_ && i <= rhi_);
    return data_.data() + static_cast<std::size_t>(i - rlo_) * static_cast<std::size_t>(cols());
  }
  int rlo_ = 1, rhi_ = 0, clo_ = 1, chi_ = 0;
  std::vector<T> data_;
};

// A row table over storage owned elsewhere: element [i][j] of the view is
// element at base + (i - rlo) * stride + (j - clo). Used for submatrix and
// convert_matrix; the view never owns or releases the elements.
class fview {
 public:
  fview() = default;
  fview(float* base, std::size_t stride, int rlo, int rhi, int clo, int chi)
      : base_(base), stride_(stride), rlo_(rlo), rhi_(rhi), clo_(clo), chi_(chi) {}
  obmat<float>::row_ref<float> operator[](int i) const {
    assert(i >= rlo_ && i <= rhi_);
    return obmat<float>::row_ref<float>(base_ + static_cast<std::size_t>(i - rlo_) * stride_, clo_, chi_);
  }
  int rlo() const { return rlo_; }
  int clo() const { return clo_; }

 private:
  float* base_ = nullptr;
  std::size_t stride_ = 0;
  int rlo_ = 1, rhi_ = 0, clo_ = 1, chi_ = 0;
};

using fvec = obvec<float>;
// 16-bit counts, as the run's counts are specified (points per set, fit
// starts, cycle iterations); not for indices, which are int (lvec).
using i16vec = obvec<std::int16_t>;
using dvec = obvec<double>;
using fmat = obmat<float>;
using dmat = obmat<double>;
using i16mat = obmat<std::int16_t>;
// Indices that run over totals (all points of all sets) are int.
using lvec = obvec<int>;

// The largest count a 16-bit field holds; totals beyond it are refused
// before a run starts.
constexpr int max_count = INT16_MAX;

fvec vector(int nl, int nh);
i16vec ivector(int nl, int nh);
lvec lvector(int nl, int nh);
dvec dvector(int nl, int nh);
fmat matrix(int nrl, int nrh, int ncl, int nch);
dmat dmatrix(int nrl, int nrh, int ncl, int nch);
i16mat imatrix(int nrl, int nrh, int ncl, int nch);
// View of rows oldrl..oldrh, columns oldcl..oldch of a, re-indexed so that
// view[newrl + (i - oldrl)][newcl + (j - oldcl)] is a[i][j].
fview submatrix(fmat& a, int oldrl, int oldrh, int oldcl, int oldch, int newrl, int newcl);
// View of a flat array of (nrh-nrl+1)*(nch-ncl+1) floats stored row after row.
fview convert_matrix(float* flat, int nrl, int nrh, int ncl, int nch);

// Releases: the lower bounds must be those used at allocation; upper bounds
// are not needed and are accepted for symmetry with the allocations.
void release_vector(fvec& v, int nl, int nh);
void release_ivector(i16vec& v, int nl, int nh);
void release_dvector(dvec& v, int nl, int nh);
void release_matrix(fmat& m, int nrl, int nrh, int ncl, int nch);
void release_dmatrix(dmat& m, int nrl, int nrh, int ncl, int nch);
void release_imatrix(i16mat& m, int nrl, int nrh, int ncl, int nch);
void release_submatrix(fview& m, int nrl, int nrh, int ncl, int nch);
void release_convert_matrix(fview& m, int nrl, int nrh, int ncl, int nch);
