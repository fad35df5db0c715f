#include "mem/jacobi.h"

#include <cmath>

#include "mem/mem_messages.h"
#include "numeric/numeric_fatal.h"

namespace {

constexpr int max_sweeps = 50;
constexpr int threshold_sweeps = 3;  // sweeps with a rotation threshold
constexpr int skip_from_sweep = 5;   // first sweep that zeroes negligible elements
constexpr double threshold_share = 0.2;  // tresh = 0.2 sm / n^2 in the first sweeps
constexpr double negligible = 100.0;     // |a| negligible when 100 |a| vanishes against |d|
constexpr double half = 0.5;             // theta = (d_q - d_p) / (2 a_pq)

// One rotation of the pair (x, y) with sine s and tau = s/(1 + c); both new
// values from the old ones, each in double and stored as float.
void rotate(float& x, float& y, double s, double tau) {
  const double g = x;
  const double h = y;
  x = static_cast<float>(g - s * (h + g * tau));
  y = static_cast<float>(h + s * (g - h * tau));
}

}  // namespace

void jacobi(fmat& a, int n, fvec& d, fmat& v, int& nrot) {
  fvec b = vector(1, n);
  fvec z = vector(1, n);
  jacobi(a, n, d, v, nrot, b, z);
  release_vector(z, 1, n);
  release_vector(b, 1, n);
}

void jacobi(fmat& a, int n, fvec& d, fmat& v, int& nrot, fvec& b, fvec& z) {
  for (int p = 1; p <= n; ++p) {
    for (int q = 1; q <= n; ++q) v[p][q] = 0.0f;
    v[p][p] = 1.0f;
  }
  for (int p = 1; p <= n; ++p) {
    b[p] = d[p] = a[p][p];
    z[p] = 0.0f;
  }
  nrot = 0;
  for (int sweep = 1; sweep <= max_sweeps; ++sweep) {
    float sm = 0.0f;  // 32-bit running sum
    for (int p = 1; p <= n - 1; ++p)
      for (int q = p + 1; q <= n; ++q) sm += std::fabs(a[p][q]);
    if (sm == 0.0f) return;
    const float tresh =
        sweep <= threshold_sweeps ? static_cast<float>(threshold_share * sm / (static_cast<double>(n) * n)) : 0.0f;
    for (int p = 1; p <= n - 1; ++p) {
      for (int q = p + 1; q <= n; ++q) {
        const float g = static_cast<float>(negligible * std::fabs(a[p][q]));
        // The negligibility tests add in double, without storing the sum.
        const double adp = std::fabs(d[p]);
        const double adq = std::fabs(d[q]);
        if (sweep >= skip_from_sweep && adp + g == adp && adq + g == adq) {
          a[p][q] = 0.0f;
          continue;
        }
        if (!(std::fabs(a[p][q]) > tresh)) continue;
        float h = d[q] - d[p];
        float t;
        const double ah = std::fabs(h);
        if (ah + g == ah) {
          t = a[p][q] / h;
        } else {
          const float theta = static_cast<float>(half * h / a[p][q]);
          const double th = theta;
          t = static_cast<float>(1.0 / (std::fabs(th) + std::sqrt(1.0 + th * th)));
          if (theta < 0.0f) t = -t;
        }
        const double td = t;
        const float c = static_cast<float>(1.0 / std::sqrt(1.0 + td * td));
        const float s = t * c;
        const float tau = static_cast<float>(s / (1.0 + c));
        h = t * a[p][q];
        z[p] -= h;
        z[q] += h;
        d[p] -= h;
        d[q] += h;
        a[p][q] = 0.0f;
        for (int j = 1; j <= p - 1; ++j) rotate(a[j][p], a[j][q], s, tau);
        for (int j = p + 1; j <= q - 1; ++j) rotate(a[p][j], a[j][q], s, tau);
        for (int j = q + 1; j <= n; ++j) rotate(a[p][j], a[q][j], s, tau);
        for (int j = 1; j <= n; ++j) rotate(v[j][p], v[j][q], s, tau);
        ++nrot;
      }
    }
    for (int p = 1; p <= n; ++p) {
      b[p] += z[p];
      d[p] = b[p];
      z[p] = 0.0f;
    }
  }
  numeric_fatal(mem_msg::jacobi_failed);
}
