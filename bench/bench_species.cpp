// Benchmarks of the species count (--classic, after the classic solution),
// on the first set of the standard case (200 points, two species a decade
// apart; the grid 1e3 to 1e8 ns):
//   BM_species_fit/m   one model's fit (all its starts) and its evidence,
//                      m = 0 one species, 1 two, 2 one log-normal, 3 two
//   BM_species_count   all four and the count, as a run does it
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "analysis/species_fit.h"

namespace {

species_points& the_points() {
  static species_points sp = [] {
    species_points p;
    p.n = 199;  // position 1 is lag zero, out of the fit
    p.t = dvector(1, p.n);
    p.d = dvector(1, p.n);
    p.w = dvector(1, p.n);
    std::ifstream f(std::string(KORVEL_BENCH_DATA) + "/standard/BENCH.DAT");
    double t, g, sd;
    f >> t >> g >> sd;
    for (int i = 1; i <= p.n; ++i) {
      f >> p.t[i] >> p.d[i] >> sd;
      p.w[i] = 1.0 / (sd * sd);
    }
    if (!f) std::fprintf(stderr, "bench: cannot read the standard case\n");
    p.model = fcs_constants{0.2f, 0.0f, 1.0f};
    p.xlo = 3.0;
    p.xhi = 8.0;
    species_quadrature(p);
    return p;
  }();
  return sp;
}

void BM_species_fit(benchmark::State& state) {
  const species_points& sp = the_points();
  const auto m = static_cast<species_model>(state.range(0));
  for (auto _ : state) {
    species_fit f;
    fit_species_model(sp, m, f);
    benchmark::DoNotOptimize(f.log_evidence);
  }
}
BENCHMARK(BM_species_fit)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_species_count(benchmark::State& state) {
  const species_points& sp = the_points();
  for (auto _ : state) {
    species_count sc;
    count_species(sp, sc);
    benchmark::DoNotOptimize(sc.count);
  }
}
BENCHMARK(BM_species_count)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
