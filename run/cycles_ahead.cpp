#include "run/cycles_ahead.h"

#include <cassert>

#include "mem/step_work.h"
#include "numeric/numeric_fatal.h"
#include "platform/console.h"
#include "run/cycle_control.h"

namespace {

// The console of a computing thread: its text and key waits go to the step
// being recorded.
void keep_text(void* data, const char* text, std::size_t n) { static_cast<ahead_step*>(data)->text.append(text, n); }

void keep_wait(void* data) {
  ahead_step& st = *static_cast<ahead_step*>(data);
  st.waits.push_back(st.text.size());
}

}  // namespace

cycles_ahead::cycles_ahead(const ahead_plan& plan, int threads) : plan_(plan) {
  float c = plan.cpar;
  for (int k = 1; k <= plan.ncycle; ++k) {
    c = next_cpar(c);
    cpars_.push_back(c);
    cycles_.push_back(std::make_unique<ahead_cycle>());
  }
  const int n = threads < plan.ncycle ? threads : plan.ncycle;
  window_ = n;
  for (int t = 0; t < n; ++t) threads_.emplace_back([this] { work(); });
}

cycles_ahead::~cycles_ahead() { finish(); }

void cycles_ahead::finish() {
  {
    const std::lock_guard<std::mutex> hold(hand_out_);
    abandon_ = true;
  }
  room_.notify_all();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

void cycles_ahead::work() {
  set_numeric_fatal_deferral(true);
  step_work w;
  bool built = false;  // w, amp and calc, made at the first cycle (a failure is that cycle's)
  fvec amp, calc;
  for (;;) {
    int cycle = 0;
    {
      std::unique_lock<std::mutex> hold(hand_out_);
      room_.wait(hold, [&] { return abandon_ || next_ > plan_.ncycle || next_ < replaying_ + window_; });
      cycle = next_++;
    }
    if (cycle > plan_.ncycle || abandon_) break;
    try {
      if (!built) {
        amp = vector(1, plan_.ma);
        calc = vector(1, plan_.ntot);
        build_step_work(w, plan_.problem.kt);
        built = true;
      }
      compute(cycle, w, calc, amp);
    } catch (const numeric_fatal_deferred& f) {
      // A step's own dead end is recorded with it; one before the cycle's
      // first step (its workspace) is recorded as that step. A step once
      // recorded is never touched again: run_cycles may be reading it.
      ahead_cycle& c = *cycles_[static_cast<std::size_t>(cycle - 1)];
      {
        const std::lock_guard<std::mutex> hold(c.lock);
        if (!c.done) {
          ahead_step st;
          st.fatal = true;
          st.fatal_message = f.message;
          c.steps.push_back(std::move(st));
          c.done = true;
        }
      }
      c.grown.notify_all();
      break;  // the run ends there, when run_cycles reaches it
    }
  }
  console_set_sink(nullptr);
  console_set_wait_hook(nullptr);
  if (built) release_step_work(w);
  set_numeric_fatal_deferral(false);
}

// The cycle's steps as run_cycles calls them (one evaluation, the
// iterations, the final evaluation), each recorded as soon as it is done.
void cycles_ahead::compute(int cycle, step_work& w, fvec& calc, fvec& amp) {
  ahead_cycle& c = *cycles_[static_cast<std::size_t>(cycle - 1)];
  const float cpar = cpars_[static_cast<std::size_t>(cycle - 1)];
  const float ntot = static_cast<float>(plan_.ntot);
  for (int i = 1; i <= plan_.ma; ++i) amp[i] = plan_.restart ? plan_.amp_prev[i] : plan_.init;
  ahead_step st;
  const auto step = [&](int final_call, int iter) {
    st = ahead_step{};
    st.iter = iter;
    st.final_call = final_call;
    console_set_sink(keep_text, &st);
    console_set_wait_hook(keep_wait, &st);
    float chisq = 0.0f;
    try {
      mem_step(plan_.problem, w, calc, amp, chisq, final_call, cpar, iter);
    } catch (const numeric_fatal_deferred& f) {
      st.fatal = true;  // with the text so far
      st.fatal_message = f.message;
      {
        const std::lock_guard<std::mutex> hold(c.lock);
        c.steps.push_back(std::move(st));
        c.done = true;
      }
      c.grown.notify_all();
      throw;
    }
    st.chisq = chisq;
    st.amp.assign(&amp[1], &amp[1] + plan_.ma);
    st.calc.assign(&calc[1], &calc[1] + plan_.ntot);
    {
      const std::lock_guard<std::mutex> hold(c.lock);
      c.steps.push_back(std::move(st));
    }
    c.grown.notify_all();
    return chisq / ntot;
  };
  int iter = 1;
  float chisq = step(0, iter);
  if (plan_.itmax != 1) {
    for (;;) {
      if (abandon_) return;
      const float chisq_old = chisq;
      ++iter;
      chisq = step(0, iter);
      if (cycle_iteration_end(chisq, chisq_old, iter, plan_.itmax, plan_.chi_up) != iteration_end::go_on) break;
    }
  }
  step(1, iter);  // taken only when the cycle is stored
  const std::lock_guard<std::mutex> hold(c.lock);
  c.done = true;
  c.grown.notify_all();
}

void cycles_ahead::take_step(int cycle, fvec& calc, fvec& amp, float& chisq, int final_call, int iter) {
  ahead_cycle& c = *cycles_[static_cast<std::size_t>(cycle - 1)];
  if (cycle > 1 && c.taken == 0) {
    // Nothing of the cycle before is taken any more, and one more may be handed out.
    ahead_cycle& before = *cycles_[static_cast<std::size_t>(cycle - 2)];
    {
      const std::lock_guard<std::mutex> hold(before.lock);
      before.steps.clear();
    }
    {
      const std::lock_guard<std::mutex> hold(hand_out_);
      replaying_ = cycle;
    }
    room_.notify_all();
  }
  std::unique_lock<std::mutex> hold(c.lock);
  c.grown.wait(hold, [&] { return c.steps.size() > c.taken || c.done; });
  assert(c.steps.size() > c.taken);
  ahead_step& st = c.steps[c.taken++];
  hold.unlock();  // the thread only appends: st stays where it is
  assert(st.fatal || (st.iter == iter && st.final_call == final_call));
  std::size_t from = 0;
  for (const std::size_t at : st.waits) {
    if (at > from) console_printf("%.*s", static_cast<int>(at - from), st.text.data() + from);
    console_wait_key();
    from = at;
  }
  if (st.text.size() > from) console_printf("%.*s", static_cast<int>(st.text.size() - from), st.text.data() + from);
  if (st.fatal) {
    const std::string message = st.fatal_message;
    finish();
    numeric_fatal(message.c_str());
  }
  chisq = st.chisq;
  for (int i = 1; i <= plan_.ma; ++i) amp[i] = st.amp[static_cast<std::size_t>(i - 1)];
  for (int f = 1; f <= plan_.ntot; ++f) calc[f] = st.calc[static_cast<std::size_t>(f - 1)];
  std::vector<float>().swap(st.amp);  // taken: its room back now, not when the cycle is over
  std::vector<float>().swap(st.calc);
  std::string().swap(st.text);
}
