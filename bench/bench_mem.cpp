// Benchmarks of the engine on the standard case: ma 153 grid points, three
// sets of 200 points (bench/data/standard), noise from the file; and the
// same with only the first set (200 points).
//
// Every figure of the fast step is shown beside the step as first written
// (mem_step_reference.h), timed in the same run; the summary at the end
// gives the ratios. Both forms start from the same distribution, a few
// steps into a run, and give the same results (the tests check that).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "mem/chi_square.h"
#include "mem/entropy.h"
#include "mem/fcs_model.h"
#include "mem/kernel_table.h"
#include "mem/mem_step.h"
#include "mem/mem_step_reference.h"
#include "mem/table_chi_square.h"
#include "mem/table_model.h"
#include "platform/console.h"

namespace {

struct bench_case {
  int jx, np = 200, ma = 153, ntot;
  fvec time, expt, calc, sigma, tau, amp;
  i16vec npts, fitstart;
  fcs_constants model{0.2f, 0.0f, 1.0f};
  kernel_table kt;
  step_work w;

  step_problem problem() const { return step_problem{kt, expt, sigma, fitstart, 1, 1}; }

  explicit bench_case(int sets)
      : jx(sets), ntot(sets * 200), time(vector(1, ntot)), expt(vector(1, ntot)), calc(vector(1, ntot)),
        sigma(vector(1, ntot)), tau(vector(1, ma)), amp(vector(1, ma)), npts(ivector(1, jx)),
        fitstart(ivector(1, jx)) {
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
    build_kernel_table(kt, time, jx, npts, ma, tau, model);
    build_step_work(w, kt);
    // A distribution a few steps into a run, so that a step does real work.
    for (int i = 1; i <= ma; ++i) amp[i] = 0.5f / static_cast<float>(ma);
    float chisq = 0.0f;
    for (int iter = 2; iter <= 6; ++iter)
      mem_step(problem(), w, calc, amp, chisq, 0, 0.12f, iter);
  }
};

bench_case& the_case(int sets) {
  static bench_case three(3), one(1);
  return sets == 3 ? three : one;
}

template <bool fast>
void BM_mem_step(benchmark::State& state) {
  bench_case& c = the_case(static_cast<int>(state.range(0)));
  const fvec start = c.amp;
  for (auto _ : state) {
    for (int i = 1; i <= c.ma; ++i) c.amp[i] = start[i];
    float chisq = 0.0f;
    if (fast)
      mem_step(c.problem(), c.w, c.calc, c.amp, chisq, 0, 0.12f, 7);
    else
      mem_step_reference(c.time, c.expt, c.calc, c.jx, c.ntot, c.ma, c.npts, c.fitstart, c.amp, chisq, c.tau, 0, 1,
                         0.12f, c.sigma, 7, 1, c.model);
    benchmark::DoNotOptimize(chisq);
  }
  for (int i = 1; i <= c.ma; ++i) c.amp[i] = start[i];
}
BENCHMARK(BM_mem_step<false>)->Name("reference/mem_step")->Arg(3)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_mem_step<true>)->Name("fast/mem_step")->Arg(3)->Arg(1)->Unit(benchmark::kMicrosecond);

// One evaluation of a trial: model values (no responses) and chi-square.
template <bool fast>
void BM_trial_model(benchmark::State& state) {
  bench_case& c = the_case(static_cast<int>(state.range(0)));
  fmat resp = matrix(1, c.ma, 1, c.ntot);
  table_weights(c.kt, c.w, c.sigma);
  for (auto _ : state) {
    float chisq = 0.0f;
    if (fast) {
      table_model(c.kt, c.w, c.amp, false);
      spread_model(c.kt, c.w, c.calc);
      table_chi_square(c.kt, c.w, c.fitstart, c.expt, chisq, c.sigma);
    } else {
      fcs_model(c.time, c.jx, c.ma, c.npts, c.amp, c.tau, c.calc, resp, c.model);
      chi_square(c.jx, c.npts, c.fitstart, c.expt, c.calc, chisq, c.sigma);
    }
    benchmark::DoNotOptimize(chisq);
  }
}
BENCHMARK(BM_trial_model<false>)->Name("reference/trial_model")->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_trial_model<true>)->Name("fast/trial_model")->Arg(3)->Unit(benchmark::kMicrosecond);

// The evaluation at the start of a step: model values with the responses.
void BM_table_model_resp(benchmark::State& state) {
  bench_case& c = the_case(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    table_model(c.kt, c.w, c.amp, true);
    benchmark::DoNotOptimize(c.w.resp.data());
  }
}
BENCHMARK(BM_table_model_resp)->Name("fast/model_with_resp")->Arg(3)->Unit(benchmark::kMicrosecond);

// Gradient and curvature of chi-square.
template <bool fast>
void BM_derivatives(benchmark::State& state) {
  bench_case& c = the_case(static_cast<int>(state.range(0)));
  fmat resp = matrix(1, c.ma, 1, c.ntot), curv = matrix(1, c.ma, 1, c.ma);
  fvec gradc = vector(1, c.ma);
  fcs_model(c.time, c.jx, c.ma, c.npts, c.amp, c.tau, c.calc, resp, c.model);
  table_weights(c.kt, c.w, c.sigma);
  table_model(c.kt, c.w, c.amp, true);
  for (auto _ : state) {
    if (fast) {
      table_derivatives(c.kt, c.w, c.fitstart, c.expt, c.amp, c.sigma, curv, gradc);
    } else {
      for (int k = 1; k <= c.ma; ++k) {
        gradc[k] = 0.0f;
        for (int l = 1; l <= c.ma; ++l) curv[k][l] = 0.0f;
      }
      chi_square_derivatives(c.jx, c.ma, c.npts, c.fitstart, c.expt, c.calc, resp, curv, gradc, c.amp, c.sigma);
    }
    benchmark::DoNotOptimize(curv.data());
  }
}
BENCHMARK(BM_derivatives<false>)->Name("reference/derivatives")->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_derivatives<true>)->Name("fast/derivatives")->Arg(3)->Unit(benchmark::kMicrosecond);

// The search subspace of the step (same code in both forms), in the
// step's workspace.
void BM_build_subspace(benchmark::State& state) {
  bench_case& c = the_case(static_cast<int>(state.range(0)));
  fvec grads = vector(1, c.ma);
  float chisq = 0.0f;
  table_weights(c.kt, c.w, c.sigma);
  table_model(c.kt, c.w, c.amp, true);
  spread_model(c.kt, c.w, c.calc);
  table_chi_square(c.kt, c.w, c.fitstart, c.expt, chisq, c.sigma);
  table_derivatives(c.kt, c.w, c.fitstart, c.expt, c.amp, c.sigma, c.w.curv, c.w.gradc);
  for (int k = 1; k <= c.ma; ++k) grads[k] = 0.0f;
  entropy_gradient(c.ma, c.amp, grads, 1);
  int passes = 0;
  for (auto _ : state) {
    build_subspace_in(c.ma, c.amp, c.w.gradc, grads, c.w.curv, chisq, c.w.sub, c.w.sub_work);
    passes = c.w.sub.passes;
    benchmark::DoNotOptimize(c.w.sub.cmin.data());
  }
  state.counters["passes"] = passes;
}
BENCHMARK(BM_build_subspace)->Name("fast/build_subspace")->Arg(3)->Unit(benchmark::kMicrosecond);

// Console output plus a summary of reference / fast for every pair.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      times_[r.run_name.str()] = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nreference / fast (same run, real time):\n");
    for (const auto& [name, t] : times_) {
      if (name.rfind("reference/", 0) != 0) continue;
      const std::string fast = "fast/" + name.substr(10);
      const auto it = times_.find(fast);
      if (it != times_.end() && it->second > 0)
        std::printf("  %-32s %10.1f us  %10.1f us  ratio %7.1f\n", name.substr(10).c_str(), t, it->second,
                    t / it->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  console_set_batch(true);  // a step that reports a problem must not wait for a key
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
