#include "analysis/peak_confidence.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <random>
#include <vector>

#include "numeric/parallel_for.h"

namespace {

// The linear draw f + d kept positive: below a tenth of f it decays
// exponentially, continuous with slope 1.
double kept_positive(double f, double d) {
  const double floor_share = 0.1;
  const double v = f + d, knee = floor_share * f;
  return v >= knee ? v : knee * std::exp((v - knee) / knee);
}

int highest_point(const dvec& f, int lo, int hi) {
  int at = lo;
  for (int i = lo + 1; i <= hi; ++i)
    if (f[i] > f[at]) at = i;
  return at;
}

struct dip_windows {
  int left = 0, valley = 0, right = 0, half = 0;  // centres and the half width h
};

double window_sum(const dvec& g, int centre, int half) {
  double s = 0.0;
  for (int i = centre - half; i <= centre + half; ++i) s += g[i];
  return s;
}

// The width: sd of log10 tau over lo..hi, weighted by the amplitude.
double region_width(const dvec& f, const dvec& x, int lo, int hi) {
  double a = 0.0, ax = 0.0;
  for (int i = lo; i <= hi; ++i)
    if (f[i] > 0.0) {
      a += f[i];
      ax += f[i] * x[i];
    }
  if (!(a > 0.0)) return 0.0;
  const double mu = ax / a;
  double v = 0.0;
  for (int i = lo; i <= hi; ++i)
    if (f[i] > 0.0) v += f[i] * (x[i] - mu) * (x[i] - mu);
  return std::sqrt(v / a);
}



// The random part of a draw, taken from rng in the order it has always been:
// the mixture's part (one uniform, when there are several), then the p
// standard normals z[0..p-1] (scaled by scale_numbers).
int draw_numbers(const posterior_mixture& mix, std::mt19937_64& rng, double* z) {
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> pick(0.0, 1.0);
  int j = 1;
  if (mix.n > 1) {
    const double u = pick(rng);
    double c = 0.0;
    for (j = 1; j < mix.n; ++j) {
      c += mix.part[j].weight;
      if (u < c) break;
    }
  }
  const posterior_part& p = mix.part[j];
  for (int k = 1; k <= p.sp.p; ++k) z[k - 1] = normal(rng);
  return j;
}

// z[k-1] = normal[k-1] / sqrt(alpha + lambda_k) for a draw of part j (z may be normal).
void scale_numbers(const posterior_mixture& mix, int j, const double* normal, double* z) {
  const posterior_part& p = mix.part[j];
  for (int k = 1; k <= p.sp.p; ++k) z[k - 1] = normal[k - 1] / std::sqrt(p.alpha + p.sp.lambda[k]);
}

// The rest of a draw of part j with the numbers z[0..p-1]: g = f + root U^T z.
void draw_from(int ma, const posterior_mixture& mix, int j, const double* z, dvec& y, dvec& g) {
  const posterior_part& p = mix.part[j];
  const lambda_spectrum& sp = p.sp;
  for (int i = 1; i <= ma; ++i) g[i] = p.f[i] > 0.0 ? p.f[i] : 0.0;
  // y = U^T z, row after row of U: every y[i] adds its terms in the order
  // k = 1..p, as the sum down a column would, with contiguous rows.
  double* yi = y.data();
  for (int i = 0; i < sp.p; ++i) yi[i] = 0.0;
  for (int k = 1; k <= sp.p; ++k) {
    const double* uk = sp.u[k].data();
    const double zk = z[k - 1];
    for (int i = 0; i < sp.p; ++i) yi[i] += uk[i] * zk;
  }
  for (int i = 1; i <= sp.p; ++i) {
    const int at = sp.index[i];
    g[at] = kept_positive(p.f[at], sp.root[i] * y[i]);
  }
}

int largest_p(const posterior_mixture& mix) {
  int p = 1;
  for (int k = 1; k <= mix.n; ++k) p = std::max(p, mix.part[k].sp.p);
  return p;
}

constexpr int draws_per_item = 50;  // the draws one thread takes at a time

}  // namespace

void posterior_draw(int ma, const posterior_mixture& mix, std::mt19937_64& rng, dvec& g) {
  const int pmax = largest_p(mix);
  std::vector<double> z(static_cast<std::size_t>(pmax));
  dvec y = dvector(1, pmax);
  const int j = draw_numbers(mix, rng, z.data());
  scale_numbers(mix, j, z.data(), z.data());
  draw_from(ma, mix, j, z.data(), y, g);
}

void draw_dip_numbers(const posterior_mixture& mix, int draws, std::uint64_t seed, dip_numbers& out) {
  out.draws = std::max(draws, 0);
  out.seed = seed;
  out.pmax = largest_p(mix);
  out.part.assign(static_cast<std::size_t>(out.draws), 0);
  out.numbers.assign(static_cast<std::size_t>(out.draws) * static_cast<std::size_t>(out.pmax), 0.0);
  std::mt19937_64 rng(seed);
  for (int n = 0; n < out.draws; ++n)
    out.part[static_cast<std::size_t>(n)] =
        draw_numbers(mix, rng, out.numbers.data() + static_cast<std::size_t>(n) * static_cast<std::size_t>(out.pmax));
}

void dip_probabilities(int ma, const posterior_mixture& mix, const dvec& f, const maxent_stats& st, int draws,
                       std::uint64_t seed, dvec& dip, const dip_numbers* drawn) {
  const int nd = st.npeaks - 1;
  if (nd < 1) return;
  obvec<dip_windows> w(1, nd);
  for (int r = 1; r <= nd; ++r) {
    dip_windows& d = w[r];
    d.left = highest_point(f, st.peaks[r].lo, st.peaks[r].hi);
    d.valley = st.peaks[r].hi;  // the valley point ends the left region
    d.right = highest_point(f, st.peaks[r + 1].lo, st.peaks[r + 1].hi);
    const int gap = std::min(d.valley - d.left, d.right - d.valley);
    d.half = std::min({gap >= 1 ? (gap - 1) / 2 : 0, d.left - 1, ma - d.right});
  }
  if (draws < 1) {
    for (int r = 1; r <= nd; ++r) dip[r] = 0.0 / draws;  // what no draw has always given
    return;
  }
  // Every draw's random numbers from the one stream, in draw order, on one
  // thread (item 0), a block of draws_per_item at a time (numbers drawn
  // ahead are all there at once); each block's draws (the numbers' scales,
  // the products with the eigenvectors, the dips) on the other threads as
  // soon as its numbers are there. Each block counts its own dips; the
  // counts are whole numbers, so their sum is the same whatever the order.
  const int pmax = largest_p(mix);
  const int items = (draws + draws_per_item - 1) / draws_per_item;
  const bool ahead = drawn != nullptr;
  assert(!ahead || (drawn->draws == draws && drawn->seed == seed && drawn->pmax == pmax));
  std::vector<int> own_part;
  std::vector<double> own_numbers;
  if (!ahead) {
    own_part.resize(static_cast<std::size_t>(draws));
    own_numbers.resize(static_cast<std::size_t>(draws) * static_cast<std::size_t>(pmax));
  }
  const std::vector<int>& part = ahead ? drawn->part : own_part;
  const std::vector<double>& numbers = ahead ? drawn->numbers : own_numbers;
  std::mutex lock;
  std::condition_variable ready;
  int blocks_ready = ahead ? items : 0;  // blocks 0..blocks_ready-1 have their numbers
  bool numbers_failed = false;           // no more blocks come
  std::vector<std::vector<int>> real(static_cast<std::size_t>(items), std::vector<int>(static_cast<std::size_t>(nd) + 1, 0));
  parallel_for(0, items, [&](int item) {
    if (item == 0) {
      if (ahead) return;
      try {
        std::mt19937_64 rng(seed);
        for (int block = 0; block < items; ++block) {
          const int last = std::min(draws, (block + 1) * draws_per_item);
          for (int n = block * draws_per_item; n < last; ++n)
            own_part[static_cast<std::size_t>(n)] = draw_numbers(
                mix, rng, own_numbers.data() + static_cast<std::size_t>(n) * static_cast<std::size_t>(pmax));
          {
            const std::lock_guard<std::mutex> hold(lock);
            blocks_ready = block + 1;
          }
          ready.notify_all();
        }
      } catch (...) {
        {
          const std::lock_guard<std::mutex> hold(lock);
          numbers_failed = true;
        }
        ready.notify_all();
        throw;
      }
      return;
    }
    const int block = item - 1;
    {
      std::unique_lock<std::mutex> hold(lock);
      ready.wait(hold, [&] { return blocks_ready > block || numbers_failed; });
      if (blocks_ready <= block) return;
    }
    dvec g = dvector(1, ma);
    dvec y = dvector(1, pmax);
    std::vector<double> z(static_cast<std::size_t>(pmax));
    std::vector<int>& count = real[static_cast<std::size_t>(block)];
    const int last = std::min(draws, (block + 1) * draws_per_item);
    for (int n = block * draws_per_item; n < last; ++n) {
      const int j = part[static_cast<std::size_t>(n)];
      scale_numbers(mix, j, numbers.data() + static_cast<std::size_t>(n) * static_cast<std::size_t>(pmax), z.data());
      draw_from(ma, mix, j, z.data(), y, g);
      for (int r = 1; r <= nd; ++r) {
        const dip_windows& d = w[r];
        const double valley = window_sum(g, d.valley, d.half);
        count[static_cast<std::size_t>(r)] +=
            valley < window_sum(g, d.left, d.half) && valley < window_sum(g, d.right, d.half);
      }
    }
  });
  for (int r = 1; r <= nd; ++r) {
    int total = 0;
    for (const std::vector<int>& count : real) total += count[static_cast<std::size_t>(r)];
    dip[r] = static_cast<double>(total) / draws;
  }
}

void settle_peaks(int ma, const posterior_mixture& mix, const dvec& f, const fvec& tau, maxent_stats& st,
                  const std::vector<answer_population>* answer, const dip_numbers* drawn) {
  const int np = st.npeaks;
  if (np == 0) return;
  dvec x = dvector(1, ma);
  log_tau(ma, tau, x);
  const double none = std::numeric_limits<double>::quiet_NaN();
  dvec dip = dvector(1, std::max(np - 1, 1));
  const bool sampled = mix.n > 0;
  if (sampled) dip_probabilities(ma, mix, f, st, dip_draws, dip_seed, dip, drawn);
  auto species = [&](int r) { return st.peaks[r].kind == peak_kind::species; };
  // The answer's population of every species region: the nearest in log10 tau.
  std::vector<int> group(static_cast<std::size_t>(np) + 1, -1);
  if (answer != nullptr)
    for (int r = 1; r <= np; ++r) {
      if (!species(r)) continue;
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t q = 0; q < answer->size(); ++q) {
        const double d = std::fabs(st.peaks[r].centroid - (*answer)[q].x);
        if (d < best) best = d, group[static_cast<std::size_t>(r)] = static_cast<int>(q);
      }
    }
  auto joins = [&](int r) {
    if (!species(r) || !species(r + 1)) return false;
    if (answer != nullptr) return sampled && group[static_cast<std::size_t>(r)] == group[static_cast<std::size_t>(r + 1)];
    return sampled && dip[r] < dip_level;
  };

  obvec<peak_stat> out(1, np);
  int n = 0;
  for (int r = 1; r <= np;) {
    int last = r;
    while (last < np && joins(last)) ++last;
    peak_stat pk = st.peaks[r];
    if (last > r) {
      pk.kind = peak_kind::broad;  // the dip rule's; the answer's kind below
      pk.hi = st.peaks[last].hi;
      pk.maxima = last - r + 1;
      pk.joined_dip = 0.0;
      for (int q = r; q < last; ++q) pk.joined_dip = std::max(pk.joined_dip, dip[q]);
      mixture_peak(ma, mix, f, x, pk.lo, pk.hi, pk);
    }
    pk.width = region_width(f, x, pk.lo, pk.hi);
    peak_span(f, x, pk.lo, pk.hi, peak_span_level, pk.span_lo, pk.span_hi);
    if (answer != nullptr && sampled && species(r))
      pk.kind = (*answer)[static_cast<std::size_t>(group[static_cast<std::size_t>(r)])].kind == population_kind::broad
                    ? peak_kind::broad
                    : peak_kind::species;
    pk.next_dip = sampled && last < np ? dip[last] : none;
    if (sampled) {
      // A species' confidence is about the species beside it; an edge row's
      // about its one neighbour.
      auto counts = [&](int q) { return !species(r) || (st.peaks[q].kind != peak_kind::edge_fast &&
                                                        st.peaks[q].kind != peak_kind::edge_slow); };
      const double left = r > 1 && counts(r - 1) ? dip[r - 1] : 1.0;
      const double right = last < np && counts(last + 1) ? dip[last] : 1.0;
      pk.confidence = std::min(left, right);
    } else {
      pk.confidence = none;
    }
    out[++n] = pk;
    r = last + 1;
  }
  st.npeaks = n;
  st.follows_answer = answer != nullptr && sampled;
  st.peaks = obvec<peak_stat>(1, n);
  for (int r = 1; r <= n; ++r) st.peaks[r] = out[r];
}
