// Benchmarks of the engine on the standard case: ma 153 grid points, three
// sets of 200 points (bench/data/standard), noise from the file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "mem/fcs_model.h"
#include "mem/mem_step.h"
#include "platform/console.h"

namespace {

struct standard_case {
  int jx = 3, np = 200, ma = 153, ntot = 600;
  fvec time, expt, calc, sigma, tau, amp;
  ivec npts, fitstart;
  fcs_constants model{0.2f, 0.0f, 1.0f};

  standard_case()
      : time(vector(1, 600)), expt(vector(1, 600)), calc(vector(1, 600)), sigma(vector(1, 600)),
        tau(vector(1, 153)), amp(vector(1, 153)), npts(ivector(1, 3)), fitstart(ivector(1, 3)) {
    std::ifstream f(std::string(KORVEL_BENCH_DATA) + "/standard/BENCH.DAT");
    for (int k = 1; k <= ntot; ++k) {
      f >> time[k] >> expt[k] >> sigma[k];
      calc[k] = 0.0f;
    }
    if (!f) std::fprintf(stderr, "bench: cannot read the standard case\n");
    for (int i = 1; i <= jx; ++i) {
      npts[i] = 200;
      fitstart[i] = 1;
    }
    for (int i = 1; i <= ma; ++i) tau[i] = static_cast<float>(std::pow(10.0, 3.0 + 5.0 * (i - 1) / 152.0));
    reset();
  }
  // A distribution a few steps into a run, so that a step does real work.
  void reset() {
    for (int i = 1; i <= ma; ++i) amp[i] = 0.5f / static_cast<float>(ma);
    float chisq = 0.0f;
    for (int iter = 2; iter <= 6; ++iter)
      mem_step(time, expt, calc, jx, ntot, ma, npts, fitstart, amp, chisq, tau, 0, 1, 0.12f, sigma, iter, 1,
               model);
  }
};

standard_case& the_case() {
  static standard_case c;
  return c;
}

void BM_fcs_model(benchmark::State& state) {
  standard_case& c = the_case();
  fmat resp = matrix(1, c.ma, 1, c.ntot);
  for (auto _ : state) {
    fcs_model(c.time, c.jx, c.ma, c.npts, c.amp, c.tau, c.calc, resp, c.model);
    benchmark::DoNotOptimize(c.calc.data());
  }
}
BENCHMARK(BM_fcs_model)->Unit(benchmark::kMicrosecond);

void BM_mem_step(benchmark::State& state) {
  standard_case& c = the_case();
  fvec start = vector(1, c.ma);
  for (int i = 1; i <= c.ma; ++i) start[i] = c.amp[i];
  for (auto _ : state) {
    for (int i = 1; i <= c.ma; ++i) c.amp[i] = start[i];
    float chisq = 0.0f;
    mem_step(c.time, c.expt, c.calc, c.jx, c.ntot, c.ma, c.npts, c.fitstart, c.amp, chisq, c.tau, 0, 1, 0.12f,
             c.sigma, 7, 1, c.model);
    benchmark::DoNotOptimize(chisq);
  }
}
BENCHMARK(BM_mem_step)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  console_set_batch(true);  // a step that reports a problem must not wait for a key
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
