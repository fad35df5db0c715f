#include "analysis/classic.h"

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <vector>

#include "analysis/dense_symmetric.h"
#include "analysis/maxent_stats.h"
#include "numeric/numeric_fatal.h"
#include "numeric/parallel_for.h"

namespace {

constexpr double armijo = 1e-4;             // sufficient decrease: Q_new <= Q + armijo t slope
constexpr int max_halvings = 60;            // step cuts before a solve counts as stalled
constexpr double rounding_slope = 1e-13;    // a predicted decrease below this share of Q is rounding
constexpr double jitter_start = 1e-13;      // Cholesky retry: + jitter * largest diagonal, x100 per retry
constexpr int max_jitter = 8;
constexpr double root_tol = 1e-9;           // |h| <= root_tol (1 + s G) ends the refinement
constexpr int max_refine = 60;
constexpr double trace_anchor = 1e-3;       // alpha0 = this times trace Lambda when none is given
// The path of a step (see step_point): a falling f follows the Newton step
// down to (1 - path_fall) f and decays exponentially beyond; an f below
// path_rise m grows exponentially up to path_rise m and linearly beyond.
constexpr double path_fall = 0.9;
constexpr double path_rise = 1e-8;
constexpr double f_floor = 1e-250;          // no f below f_floor m (keeps ln f and sqrt f finite)
// The weighted gradient test cannot see an f near 0 (it weighs each point
// by f), nor can the decrease of Q: a vanishing f whose own optimum
// m exp(-grad/alpha) lies more than dead_growth e-folds above it
// (r < -dead_growth alpha) keeps the solve going until it has grown.
constexpr double dead_growth = 1.0;

constexpr double eps = std::numeric_limits<double>::epsilon();

// -S(f) for f > 0 with v = ln(f/m).
double minus_entropy(int ma, const dvec& f, const dvec& v, double m) {
  double s = 0.0;
  for (int i = 1; i <= ma; ++i) s += f[i] * v[i] - f[i] + m;
  return s;
}

// Points with f_i B_ii below decouple_share alpha are solved without their
// couplings. An element of their row of Lambda is at most
// sqrt(f_i B_ii f_j B_jj) (B is positive semi-definite), so beside alpha it
// has a relative size of at most sqrt(decouple_share f_j B_jj / alpha):
// the step is an inexact Newton step to that accuracy, while the gradient,
// and so the minimum, stay exact. A peaked distribution has about half the
// grid that far below the data's reach, which makes the solve 8 times
// cheaper.
constexpr double decouple_share = 1e-20;

// The Newton step y (Lambda + alpha I) y = -root r on the coupled points,
// y_i = -root_i r_i / (alpha + f_i B_ii) on the others; root = sqrt f.
// Jitter is added to the diagonal if rounding makes the matrix indefinite.
void newton_step(const dmat& b, const dvec& root, const dvec& r, int ma, double alpha, i16vec& idx, dvec& y) {
  int n = 0;
  for (int i = 1; i <= ma; ++i) {
    const double lii = root[i] * root[i] * b[i][i];
    if (lii >= decouple_share * alpha)
      idx[++n] = static_cast<std::int16_t>(i);
    else
      y[i] = -root[i] * r[i] / (alpha + lii);
  }
  dmat h = dmatrix(1, n, 1, n);
  dvec z = dvector(1, n);
  double jitter = 0.0, share = jitter_start, largest = 0.0;
  for (int p = 1; p <= n; ++p) largest = std::fmax(largest, root[idx[p]] * root[idx[p]] * b[idx[p]][idx[p]]);
  for (int attempt = 0;; ++attempt) {
    for (int p = 1; p <= n; ++p) {
      const int i = idx[p];
      const double* bi = b[i].data();  // bi[j - 1] is b[i][j]
      double* hp = h[p].data();
      for (int q = 1; q <= n; ++q) hp[q - 1] = root[i] * bi[idx[q] - 1] * root[idx[q]];
      hp[p - 1] += alpha + jitter;
    }
    if (cholesky(n, h)) break;
    if (attempt == max_jitter) numeric_fatal("no Cholesky factor in the classic solver");
    jitter = share * largest;
    share *= 100.0;
  }
  for (int p = 1; p <= n; ++p) z[p] = -root[idx[p]] * r[idx[p]];
  cholesky_solve(n, h, z);
  for (int p = 1; p <= n; ++p) y[idx[p]] = z[p];
}

// One component at step length x = t dv from f = m e^v, into (ft, vt).
// The Newton step in v, dv = df/f, is the Newton step df of the convex Q(f)
// (its Hessian B + alpha/f is exact there). Q is quadratic in f, so the
// step is taken linearly in f where that keeps f well inside f > 0; an f
// the step would take (nearly) to 0 or below decays exponentially instead,
// and a vanishing f first grows exponentially, which for an uncoupled
// component lands on its optimum m exp(-grad/alpha) in one step. Every
// piece joins the next with its slope, and each starts with slope f, so the
// path leaves f along the Newton step and the Armijo test holds.
void step_point(double f, double v, double m, double x, double& ft, double& vt) {
  const double rise = path_rise * m;
  if (x < -path_fall) {
    vt = v + std::log1p(-path_fall) + (x + path_fall) / (1.0 - path_fall);
  } else if (x > 0.0 && f < rise) {
    const double xc = std::log(rise / f);  // where the exponential reaches rise
    vt = x <= xc ? v + x : std::log(rise * (1.0 + (x - xc)) / m);
  } else {
    vt = v + std::log1p(x);
  }
  vt = std::fmax(vt, std::log(f_floor));
  ft = m * std::exp(vt);
}

// G(alpha) at f > 0 from the eigenvalues of Lambda alone (no vectors), on
// the coupled points; each other point adds f_i B_ii / alpha at most, below
// decouple_share.
double good_at(const dmat& b, const dvec& f, int ma, double alpha) {
  i16vec idx = ivector(1, ma);
  int n = 0;
  for (int i = 1; i <= ma; ++i)
    if (f[i] * b[i][i] >= decouple_share * alpha) idx[++n] = static_cast<std::int16_t>(i);
  dmat lam = dmatrix(1, n, 1, n);
  dvec w = dvector(1, n);
  for (int p = 1; p <= n; ++p)
    for (int q = 1; q <= n; ++q) lam[p][q] = std::sqrt(f[idx[p]]) * b[idx[p]][idx[q]] * std::sqrt(f[idx[q]]);
  if (!symmetric_eigenvalues(n, lam, w)) numeric_fatal("no convergence of the eigen-solver in the classic solver");
  double g = 0.0;
  for (int k = 1; k <= n; ++k)
    if (w[k] > 0.0) g += w[k] / (alpha + w[k]);  // B >= 0: a negative eigenvalue is rounding
  return g;
}

}  // namespace

newton_result solve_at_alpha(const fit_points& fp, const dmat& b, double m, double alpha, dvec& f) {
  const int ma = fp.ma;
  newton_result res;
  dvec v = dvector(1, ma), g = dvector(1, ma), r = dvector(1, ma), root = dvector(1, ma);
  dvec y = dvector(1, ma), delta = dvector(1, ma);
  dvec ft = dvector(1, ma), vt = dvector(1, ma), gt = dvector(1, ma);
  i16vec idx = ivector(1, ma);
  for (int i = 1; i <= ma; ++i) {
    f[i] = std::fmax(f[i], f_floor * m);
    v[i] = std::log(f[i] / m);
  }
  double q = fit_gradient(fp, f, g) / 2.0 + alpha * minus_entropy(ma, f, v, m);

  for (res.iterations = 0; res.iterations < newton_max_iter; ++res.iterations) {
    double rr = 0.0, gg = 0.0, vv = 0.0;
    bool dead = false;  // a vanishing f whose optimum lies far above it
    for (int i = 1; i <= ma; ++i) {
      r[i] = g[i] + alpha * v[i];
      rr += f[i] * r[i] * r[i];
      gg += f[i] * g[i] * g[i];
      vv += f[i] * v[i] * v[i];
      if (f[i] < path_rise * m && r[i] < -dead_growth * alpha) dead = true;
    }
    if (!dead && std::sqrt(rr) <= newton_grad_tol * (std::sqrt(gg) + alpha * std::sqrt(vv))) {
      res.converged = true;
      break;
    }
    for (int i = 1; i <= ma; ++i) root[i] = std::sqrt(f[i]);
    newton_step(b, root, r, ma, alpha, idx, y);
    double slope = 0.0;  // dQ/dt at t = 0 along every path of step_point
    for (int i = 1; i <= ma; ++i) {
      delta[i] = y[i] / root[i];
      slope += root[i] * r[i] * y[i];
    }
    // Close to the minimum the decrease is lost in the rounding of Q; a step
    // that does not raise Q beyond that rounding is then the last one.
    const bool at_rounding = -slope <= rounding_slope * q;
    bool accepted = false;
    double qt = 0.0, t = 1.0;
    for (int cut = 0; cut <= max_halvings; ++cut, t /= 2.0) {
      for (int i = 1; i <= ma; ++i) step_point(f[i], v[i], m, t * delta[i], ft[i], vt[i]);
      qt = fit_gradient(fp, ft, gt) / 2.0 + alpha * minus_entropy(ma, ft, vt, m);
      if (qt <= q + armijo * t * slope || (at_rounding && qt <= q * (1.0 + 8.0 * eps))) {
        accepted = true;
        break;
      }
    }
    if (!accepted) break;  // stalled: no decrease left to find
    for (int i = 1; i <= ma; ++i) {
      f[i] = ft[i];
      v[i] = vt[i];
      g[i] = gt[i];
    }
    q = qt;
    if (at_rounding && !dead) {
      res.converged = true;
      ++res.iterations;
      break;
    }
  }
  res.q = q;
  return res;
}

namespace {

// The scan's storage: nodes by falling alpha, with their solutions.
struct scan_store {
  obvec<classic_node> node;
  dmat f;
  int count = 0;
  obvec<lambda_spectrum> spectrum;  // made beside the scan (has[j] 1), when asked
  lvec has;
};

dvec row_copy(const dmat& a, int row, int n) {
  dvec v = dvector(1, n);
  for (int i = 1; i <= n; ++i) v[i] = a[row][i];
  return v;
}

// with_good false leaves node[slot].good to the caller (good_of).
void solve_node(const fit_points& fp, const dmat& b, double m, double alpha, const dvec& from, scan_store& st,
                int slot, int& newton_total, bool with_good = true) {
  const int ma = fp.ma;
  dvec f = dvector(1, ma);
  for (int i = 1; i <= ma; ++i) f[i] = from[i];
  const newton_result nr = solve_at_alpha(fp, b, m, alpha, f);
  newton_total += nr.iterations;
  classic_node& nd = st.node[slot];
  nd.alpha = alpha;
  nd.iterations = nr.iterations;
  nd.chisq = fit_chi_square(fp, f);
  nd.entropy = std::fmin(maxent_entropy(ma, f, m), 0.0);  // S <= 0; above is rounding
  if (with_good) nd.good = good_at(b, f, ma, alpha);
  for (int i = 1; i <= ma; ++i) st.f[slot][i] = f[i];
}

// G of a node solve_node left without it.
void good_of(const dmat& b, scan_store& st, int slot, int ma) {
  st.node[slot].good = good_at(b, row_copy(st.f, slot, ma), ma, st.node[slot].alpha);
}

// Makes room at the front: every node moves one place up.
void shift_up(scan_store& st, int ma) {
  for (int j = st.count; j >= 1; --j) {
    st.node[j + 1] = st.node[j];
    for (int i = 1; i <= ma; ++i) st.f[j + 1][i] = st.f[j][i];
    if (st.has.size() > 0) {
      st.spectrum[j + 1] = std::move(st.spectrum[j]);
      st.has[j + 1] = st.has[j];
      st.has[j] = 0;
    }
  }
  ++st.count;
}

// h = -2 alpha S - s G at a node: the classic alpha is its root.
double condition(const classic_node& nd, double s) { return -2.0 * nd.alpha * nd.entropy - s * nd.good; }

// The scan's classic_nodes nodes, alpha falling from top by ratio: from the
// start at the anchor (the middle node), then up and down from it, each
// solve started from its neighbour's solution. The two chains share only
// the anchor: each on a thread of its own, into its own nodes, with its own
// count of Newton steps (whole numbers, summed). A chain needs only its
// neighbour's solution, so on two threads or more the other threads make
// each node's G (an eigen-solve the chain would otherwise wait for) and,
// with st.has allocated, its spectrum, as soon as the node is solved: the
// anchor's, then the nodes of the two chains by their distance from it.
void first_scan(const fit_points& fp, const dmat& b, double m, const dvec& f0, double top, double ratio,
                scan_store& st, int& newton_total) {
  const int ma = fp.ma;
  const int mid = (classic_nodes + 1) / 2;
  auto alpha_of = [&](int j) { return top / std::pow(ratio, j - 1); };
  const bool aside = analysis_threads() >= 2;  // G beside the chains
  const bool spectra = st.has.size() > 0;
  solve_node(fp, b, m, alpha_of(mid), f0, st, mid, newton_total, !aside);
  struct node_task {
    int node;
    bool spectrum;  // else G
  };
  std::vector<node_task> tasks;  // in the order taken
  const auto add = [&](int j) {
    if (aside) tasks.push_back({j, false});
    if (spectra) tasks.push_back({j, true});
  };
  add(mid);
  for (int k = 1; mid - k >= 1 || mid + k <= classic_nodes; ++k) {
    if (mid - k >= 1) add(mid - k);
    if (mid + k <= classic_nodes) add(mid + k);
  }
  std::mutex lock;
  std::condition_variable solved;
  std::vector<char> ready(classic_nodes + 1, 0);  // [j] node j solved
  bool chain_failed = false;                      // a chain ended in a failure: no more nodes come
  ready[mid] = 1;
  const bool marks = !tasks.empty();
  const auto mark = [&](int j) {
    {
      const std::lock_guard<std::mutex> hold(lock);
      ready[static_cast<std::size_t>(j)] = 1;
    }
    solved.notify_all();
  };
  int steps[2] = {0, 0};
  parallel_for(0, 1 + static_cast<int>(tasks.size()), [&](int item) {
    if (item <= 1) {
      try {
        if (item == 0) {
          for (int j = mid - 1; j >= 1; --j) {
            solve_node(fp, b, m, alpha_of(j), row_copy(st.f, j + 1, ma), st, j, steps[0], !aside);
            if (marks) mark(j);
          }
        } else {
          for (int j = mid + 1; j <= classic_nodes; ++j) {
            solve_node(fp, b, m, alpha_of(j), row_copy(st.f, j - 1, ma), st, j, steps[1], !aside);
            if (marks) mark(j);
          }
        }
      } catch (...) {
        {
          const std::lock_guard<std::mutex> hold(lock);
          chain_failed = true;
        }
        solved.notify_all();
        throw;
      }
      return;
    }
    const node_task& t = tasks[static_cast<std::size_t>(item - 2)];
    const int j = t.node;
    {
      std::unique_lock<std::mutex> hold(lock);
      solved.wait(hold, [&] { return ready[static_cast<std::size_t>(j)] != 0 || chain_failed; });
      if (ready[static_cast<std::size_t>(j)] == 0) return;
    }
    if (!t.spectrum) {
      good_of(b, st, j, ma);
      return;
    }
    lambda_spectrum_of(ma, row_copy(st.f, j, ma), b, st.spectrum[j]);
    st.has[j] = 1;
  });
  newton_total += steps[0] + steps[1];
}

// Noise scale from the least-regularised node: chi^2 / (N - G), or 1.
double noise_scale(const fit_points& fp, const scan_store& st, bool estimate_scale) {
  if (!estimate_scale) return 1.0;
  const classic_node& least = st.node[classic_nodes];
  const double dof = fp.n - least.good;
  return dof > 0.0 && least.chisq > 0.0 ? least.chisq / dof : 1.0;
}

// h grows with alpha, so along the scan (falling alpha) it changes from
// + to -. Adds nodes, classic_extra_nodes at most, at the end that lacks a
// sign change.
void widen_scan(const fit_points& fp, const dmat& b, double m, double ratio, double s, scan_store& st,
                int& newton_total) {
  const int ma = fp.ma;
  int added = 0;
  while (added < classic_extra_nodes && condition(st.node[1], s) < 0.0) {
    shift_up(st, ma);
    solve_node(fp, b, m, st.node[2].alpha * ratio, row_copy(st.f, 2, ma), st, 1, newton_total);
    ++added;
  }
  while (added < classic_extra_nodes && condition(st.node[st.count], s) >= 0.0) {
    ++st.count;
    solve_node(fp, b, m, st.node[st.count - 1].alpha / ratio, row_copy(st.f, st.count - 1, ma), st, st.count,
               newton_total);
    ++added;
  }
}

// The first j with h(node[j]) >= 0 > h(node[j + 1]); 0 when there is none.
int bracket_of(const scan_store& st, double s) {
  for (int j = 1; j < st.count; ++j)
    if (condition(st.node[j], s) >= 0.0 && condition(st.node[j + 1], s) < 0.0) return j;
  return 0;
}

// Regula falsi (Illinois) in x = ln alpha between the bracket's nodes,
// each solve started from the solution at the nearer end; the node of the
// smallest |h| met, and its solution, into best and fbest.
void refine_root(const fit_points& fp, const dmat& b, double m, double s, const scan_store& st, int bracket,
                 int& newton_total, classic_node& best, dvec& fbest) {
  const int ma = fp.ma;
  double xa = std::log(st.node[bracket].alpha), ha = condition(st.node[bracket], s);
  double xb = std::log(st.node[bracket + 1].alpha), hb = condition(st.node[bracket + 1], s);
  dvec fa = row_copy(st.f, bracket, ma), fb = row_copy(st.f, bracket + 1, ma);
  scan_store probe;
  probe.node = obvec<classic_node>(1, 1);
  probe.f = dmatrix(1, 1, 1, ma);
  best = std::fabs(ha) < std::fabs(hb) ? st.node[bracket] : st.node[bracket + 1];
  fbest = std::fabs(ha) < std::fabs(hb) ? fa : fb;
  int side = 0;  // which end moved last: +1 a, -1 b
  for (int it = 0; it < max_refine; ++it) {
    if (std::fabs(condition(best, s)) <= root_tol * (1.0 + s * best.good) ||
        std::fabs(xa - xb) <= 4.0 * eps * std::fabs(xa))
      break;
    const double x = xb - hb * (xb - xa) / (hb - ha);
    const dvec& from = std::fabs(x - xa) < std::fabs(x - xb) ? fa : fb;
    solve_node(fp, b, m, std::exp(x), from, probe, 1, newton_total);
    const classic_node& nd = probe.node[1];
    const double hx = condition(nd, s);
    if (std::fabs(hx) < std::fabs(condition(best, s))) {
      best = nd;
      fbest = row_copy(probe.f, 1, ma);
    }
    if (hx >= 0.0) {
      xa = x;
      ha = hx;
      fa = row_copy(probe.f, 1, ma);
      if (side == 1) hb /= 2.0;
      side = 1;
    } else {
      xb = x;
      hb = hx;
      fb = row_copy(probe.f, 1, ma);
      if (side == -1) ha /= 2.0;
      side = -1;
    }
  }
}

}  // namespace

void classic_solution(const fit_points& fp, const dmat& b, const dvec& start, double m, double alpha0,
                      bool estimate_scale, classic_result& out, bool node_spectra) {
  const int ma = fp.ma;
  dvec f0 = dvector(1, ma);
  for (int i = 1; i <= ma; ++i) f0[i] = start[i] > 0.0 ? start[i] : newton_floor * m;
  double trace = 0.0;
  for (int i = 1; i <= ma; ++i) trace += f0[i] * b[i][i];
  out.f = dvector(1, ma);
  if (!(trace > 0.0)) {  // B = 0: the data say nothing, every minimum is the default model
    out.found = false;
    out.nscan = 0;
    out.scale = 1.0;
    for (int i = 1; i <= ma; ++i) out.f[i] = f0[i];
    return;
  }
  if (!(alpha0 > 0.0)) alpha0 = trace_anchor * trace;
  const double ratio = std::pow(10.0, 2.0 * classic_decades / (classic_nodes - 1));
  const double top = alpha0 * std::pow(10.0, classic_decades);
  const int capacity = classic_nodes + classic_extra_nodes;
  scan_store st;
  st.node = obvec<classic_node>(1, capacity);
  st.f = dmatrix(1, capacity, 1, ma);
  st.count = classic_nodes;
  if (node_spectra && !estimate_scale && analysis_threads() >= 3) {
    st.spectrum = obvec<lambda_spectrum>(1, capacity);
    st.has = lvector(1, capacity);
    for (int j = 1; j <= capacity; ++j) st.has[j] = 0;
  }
  out.newton_total = 0;

  first_scan(fp, b, m, f0, top, ratio, st, out.newton_total);
  out.scale = noise_scale(fp, st, estimate_scale);
  const double s = out.scale;
  widen_scan(fp, b, m, ratio, s, st, out.newton_total);
  out.nscan = st.count;
  out.scan = obvec<classic_node>(1, st.count);
  for (int j = 1; j <= st.count; ++j) out.scan[j] = st.node[j];
  out.node_f = dmatrix(1, st.count, 1, ma);
  for (int j = 1; j <= st.count; ++j)
    for (int i = 1; i <= ma; ++i) out.node_f[j][i] = st.f[j][i];
  if (st.has.size() > 0) {
    out.node_spectrum = obvec<lambda_spectrum>(1, st.count);
    out.has_spectrum = lvector(1, st.count);
    for (int j = 1; j <= st.count; ++j) {
      out.has_spectrum[j] = st.has[j];
      if (st.has[j] != 0) out.node_spectrum[j] = std::move(st.spectrum[j]);
    }
  }

  const int bracket = bracket_of(st, s);
  out.found = bracket > 0;
  if (!out.found) {
    for (int i = 1; i <= ma; ++i) out.f[i] = f0[i];
    return;
  }
  classic_node best;
  dvec fbest;
  refine_root(fp, b, m, s, st, bracket, out.newton_total, best, fbest);
  out.alpha = best.alpha / s;
  out.good = best.good;
  out.chisq = best.chisq / s;
  for (int i = 1; i <= ma; ++i) out.f[i] = fbest[i];
}
