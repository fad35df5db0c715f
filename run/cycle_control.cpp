#include "run/cycle_control.h"

#include <cmath>
#include <memory>

#include "mem/mem_step.h"
#include "numeric/parallel_for.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "plot/plot_distribution.h"
#include "plot/plot_fit_residuals.h"
#include "run/cycles_ahead.h"
#include "run/result_file.h"
#include "run/run_messages.h"

namespace {
constexpr float cpar_increment = 0.02f;  // per cycle, before its first step
constexpr double store_factor = 1.01;    // a cycle is stored below 1.01 x the last stored
constexpr int dump_every = 10;           // iterations between progress snapshots
}  // namespace

bool cycle_is_stored(int cycle, float judged, float last_stored) {
  return cycle == 1 || judged < store_factor * static_cast<double>(last_stored);
}

void distribution_sum_entropy(int ma, const fvec& amp, float& sum, float& S) {
  sum = 0.0f;
  S = 0.0f;
  for (int i = 1; i <= ma; ++i) {
    sum += amp[i];  // 32-bit running sum
    if (amp[i] > 0.0f)
      S = static_cast<float>(S - static_cast<double>(amp[i]) * std::log(static_cast<double>(amp[i])));
  }
}

void compute_residuals(const point_data& p, int jx, fvec& res) {
  int m = 0;
  for (int g = 1; g <= jx; ++g) {
    for (int pos = 1; pos <= p.npts[g]; ++pos) {
      const int f = m + pos;
      if (pos < p.fitstart[g] || !(p.sigma[f] > 0.0f))
        res[f] = 0.0f;
      else
        res[f] = static_cast<float>((static_cast<double>(p.calc[f]) - p.expt[f]) / p.sigma[f]);
    }
    m += p.npts[g];
  }
}

float next_cpar(float cpar) { return static_cast<float>(static_cast<double>(cpar) + cpar_increment); }

int cycles_run_at_cpar(float start, double now, int ncycle) {
  float c = start;
  for (int k = 1; k <= ncycle; ++k) {
    c = next_cpar(c);
    if (std::fabs(static_cast<double>(c) - now) <= 5.01e-7) return k;  // "%f" keeps half a unit of 1e-6
  }
  return 0;
}

iteration_end cycle_iteration_end(float chisq, float chisq_old, int iter, int itmax, float chi_up) {
  if (chisq > chisq_old || iter >= itmax) return iteration_end::rise_or_limit;
  if (chisq < chi_up) return iteration_end::below_chi_up;
  return iteration_end::go_on;
}

namespace {

void cycles(settings& s, point_data& p, const cycle_inputs& in, fvec& amp, cycle_records& rec,
            progress_file& progress) {
  // The step's inputs that stay the same for the whole run (the kernel
  // table was built from time, npts, tau and the model constants).
  const step_problem problem{in.kernel, p.expt, p.sigma, p.fitstart, s.sflag, s.stype};
  std::unique_ptr<cycles_ahead> ahead;
  if (analysis_threads() > 1 && s.ncycle > 1)
    ahead = std::make_unique<cycles_ahead>(ahead_plan{problem, in.amp_prev, in.init, s.restart == 1, s.ma, p.ntot,
                                                      s.ncycle, s.itmax, s.chi_up, s.cpar},
                                           analysis_threads());
  // The cycle's step, computed here or taken from the thread that computed it.
  const auto step = [&](int cycle, float& chisq, int final_call, int iter) {
    if (ahead)
      ahead->take_step(cycle, p.calc, amp, chisq, final_call, iter);
    else
      mem_step(problem, in.work, p.calc, amp, chisq, final_call, s.cpar, iter);
  };
  const int ma = s.ma;
  const float ntot = static_cast<float>(p.ntot);
  int next_dump = dump_every;
  int cycle = 0;
  const auto stop = [&] { return in.stop_requested != nullptr && in.stop_requested(in.stop_data); };
  do {
    if (stop()) return;
    ++cycle;
    int final_call = 0;
    s.cpar = next_cpar(s.cpar);
    screen_set_cycle(cycle);
    for (int i = 1; i <= ma; ++i) amp[i] = s.restart == 1 ? in.amp_prev[i] : in.init;
    int iter = 1;
    plot_distribution(s.datafile.c_str(), ma, in.tau, amp, 0);
    console_printf(run_msg::wait);
    float chisq = 0.0f;
    step(cycle, chisq, final_call, iter);
    chisq /= ntot;
    plot_distribution(s.datafile.c_str(), ma, in.tau, amp, 1);
    console_printf(run_msg::first_chisq, static_cast<double>(chisq));

    float chisq_old = chisq, sum = 0.0f, S = 0.0f;
    distribution_sum_entropy(ma, amp, sum, S);
    if (s.itmax != 1) {
      for (;;) {
        if (stop()) return;
        chisq_old = chisq;
        ++iter;
        step(cycle, chisq, final_call, iter);
        chisq /= ntot;
        distribution_sum_entropy(ma, amp, sum, S);
        plot_distribution(s.datafile.c_str(), ma, in.tau, amp, 0);
        console_printf(run_msg::iteration, iter, static_cast<double>(chisq),
                       static_cast<double>(sum), static_cast<double>(S));
        if (iter >= next_dump) {
          dump_progress(progress, iter, chisq, ma, amp, in.tau);
          next_dump += dump_every;
        }
        const iteration_end end = cycle_iteration_end(chisq, chisq_old, iter, s.itmax, s.chi_up);
        if (end == iteration_end::rise_or_limit)
          console_printf(run_msg::rise_or_limit, static_cast<double>(chisq), static_cast<double>(chisq_old));
        if (end != iteration_end::go_on) break;
      }
    }
    // The judged value: the chi-square before the cycle's last step.
    chisq = chisq_old;

    const bool store = cycle_is_stored(cycle, chisq, cycle == 1 ? 0.0f : rec.cyc_chisq[rec.stored]);
    if (store) {
      ++rec.stored;
      final_call = 1;
      plot_distribution(s.datafile.c_str(), ma, in.tau, amp, 0);
      step(cycle, chisq, final_call, iter);
      chisq /= ntot;
      console_printf(run_msg::stored_fit, iter, static_cast<double>(chisq));
      compute_residuals(p, s.jx, p.res);
      plot_fit_residuals(s.jx, p.ntot, p.npts, p.time, p.expt, p.calc, p.res, s.first, p.fitstart, ma, in.tau,
                         amp);
      const int c = rec.stored;
      rec.cyc_iter[c] = static_cast<std::int16_t>(iter);
      rec.cyc_init[c] = in.init;
      rec.cyc_chisq[c] = chisq;
      rec.cyc_sum[c] = sum;
      rec.cyc_ent[c] = S;
      for (int i = 1; i <= ma; ++i) rec.cyc_amp[c][i] = amp[i];
      for (int f = 1; f <= p.ntot; ++f) {
        rec.cyc_calc[c][f] = p.calc[f];
        rec.cyc_res[c][f] = p.res[f];
      }
      if (!in.result_name.empty()) write_result_file(in.result_name, s, in.init, rec, in.tau, p);
    }
    rec.all.push_back(cycle_summary{cycle, store, iter, chisq, sum, S});
    console_printf(run_msg::cycle_over, cycle, static_cast<double>(in.init),
                   rec.stored);
  } while (cycle < s.ncycle);
}

}  // namespace

void run_cycles(settings& s, point_data& p, const cycle_inputs& in, fvec& amp, cycle_records& rec,
                progress_file& progress) {
  const int stored_before = rec.stored;
  cycles(s, p, in, amp, rec, progress);
  // Each stored cycle renamed a new result file into place unflushed; the
  // last one goes to disk once, here.
  if (!in.result_name.empty() && rec.stored > stored_before) flush_result_file(in.result_name);
}
