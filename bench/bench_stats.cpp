// Benchmarks of what --errors and --classic add after the cycles, on the
// standard case: ma 153 grid points, three sets of 200 points (600 in all,
// bench/data/standard), noise from the file.
//   BM_errors          fitted points, B, Lambda's eigen-decomposition, the
//                      classic alpha and the peak table of a distribution
//   BM_classic/flat    the classic search started from the flat default
//                      model, the farthest start there is
//   BM_classic/near    started from the minimum at alpha 50, as a reported
//                      distribution near a maximum-entropy solution would be
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "analysis/classic.h"
#include "analysis/fit_points.h"
#include "analysis/maxent_stats.h"

namespace {

struct standard_case {
  int jx = 3, ma = 153, ntot = 600;
  fvec time, expt, sigma, tau;
  i16vec npts, fitstart;
  fcs_constants model{0.2f, 0.0f, 1.0f};
  double m = 0.4987 / 153;  // amptot / ma of the case's datkorve
  dvec near;                // the minimum at alpha 50

  standard_case()
      : time(vector(1, 600)), expt(vector(1, 600)), sigma(vector(1, 600)), tau(vector(1, 153)),
        npts(ivector(1, 3)), fitstart(ivector(1, 3)) {
    std::ifstream f(std::string(KORVEL_BENCH_DATA) + "/standard/BENCH.DAT");
    for (int k = 1; k <= ntot; ++k) f >> time[k] >> expt[k] >> sigma[k];
    if (!f) std::fprintf(stderr, "bench: cannot read the standard case\n");
    for (int i = 1; i <= jx; ++i) {
      npts[i] = 200;
      fitstart[i] = 1;
    }
    for (int i = 1; i <= ma; ++i) tau[i] = static_cast<float>(std::pow(10.0, 3.0 + 5.0 * (i - 1) / 152.0));
    fit_points fp;
    dmat b = dmatrix(1, ma, 1, ma);
    points(fp, b);
    near = flat();
    solve_at_alpha(fp, b, m, 50.0, near);
  }
  void points(fit_points& fp, dmat& b) const {
    build_fit_points(time, jx, npts, fitstart, expt, sigma, ma, tau, model, fp);
    normal_matrix(fp, b);
  }
  dvec flat() const {
    dvec f = dvector(1, ma);
    for (int i = 1; i <= ma; ++i) f[i] = m;
    return f;
  }
};

standard_case& the_case() {
  static standard_case c;
  return c;
}

void BM_errors(benchmark::State& state) {
  standard_case& c = the_case();
  for (auto _ : state) {
    fit_points fp;
    dmat b = dmatrix(1, c.ma, 1, c.ma);
    c.points(fp, b);
    maxent_stats st;
    result_statistics(fp, b, c.near, c.tau, c.m, 0.0, st);
    benchmark::DoNotOptimize(st.alpha);
  }
}
BENCHMARK(BM_errors)->Unit(benchmark::kMillisecond);

void BM_classic(benchmark::State& state) {
  standard_case& c = the_case();
  fit_points fp;
  dmat b = dmatrix(1, c.ma, 1, c.ma);
  c.points(fp, b);
  const dvec start = state.range(0) == 0 ? c.flat() : c.near;
  maxent_stats st;
  result_statistics(fp, b, start, c.tau, c.m, 0.0, st);
  classic_result cl;
  for (auto _ : state) {
    classic_solution(fp, b, start, c.m, st.alpha_found ? st.alpha : 0.0, false, cl);
    benchmark::DoNotOptimize(cl.alpha);
  }
  state.counters["newton"] = cl.newton_total;
  state.counters["nodes"] = cl.nscan;
  state.counters["found"] = cl.found;
}
BENCHMARK(BM_classic)->Arg(0)->Arg(1)->ArgNames({"near"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
