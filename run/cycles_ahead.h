// cycles_ahead: the cycles of a run computed at once on threads, ahead of
// run_cycles, which takes their MEM steps in its own order and does all the
// rest itself (console lines, plots, progress snapshots, records, the result
// file), so that the run's output is that of one thread.
//
// This holds because the cycles share no state: each starts from the flat
// or restart distribution with a cpar known in advance, its steps depend on
// nothing an earlier cycle left (mem_step.h), and its loop ends on its own
// chi-squares (cycle_iteration_end). Only the store test couples it to the
// earlier cycles, and that decides no more than whether run_cycles takes the
// final evaluation, which every cycle here computes anyway.
//
// Each thread has its own step workspace, distribution and model values. What
// a step prints (the engine's messages) is kept with it and said when
// run_cycles takes it, a key wait where it fell; a numeric dead end likewise
// ends the run only when run_cycles reaches it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mem/mem_step.h"
#include "numeric/arrays.h"

// What the cycles need, fixed for the run.
struct ahead_plan {
  const step_problem& problem;
  const fvec& amp_prev;  // [1..ma] the restart distribution
  float init;            // flat start value
  bool restart;          // start from amp_prev
  int ma, ntot, ncycle, itmax;
  float chi_up;
  float cpar;  // before the first cycle (each cycle adds next_cpar's step)
};

// One recorded step.
struct ahead_step {
  int iter = 0, final_call = 0;
  float chisq = 0;                // the step's total
  std::vector<float> amp, calc;   // amp[1..ma], calc[1..ntot] after it, from index 0
  std::string text;               // what it printed
  std::vector<std::size_t> waits;  // a key wait after text[0..waits[k])
  bool fatal = false;             // it ended in numeric_fatal with fatal_message
  std::string fatal_message;
};

struct ahead_cycle {
  std::mutex lock;
  std::condition_variable grown;
  std::deque<ahead_step> steps;  // appended by its thread
  std::size_t taken = 0;         // steps run_cycles has taken
  bool done = false;             // its thread has recorded every step
};

class cycles_ahead {
 public:
  // Starts min(threads, ncycle) threads, which take the cycles in order,
  // at most `threads` cycles past the one run_cycles is taking (so that the
  // steps kept stay few while run_cycles waits, at a key wait say).
  cycles_ahead(const ahead_plan& plan, int threads);
  // Abandons the cycles not yet taken (a stop) and waits for the threads.
  ~cycles_ahead();
  cycles_ahead(const cycles_ahead&) = delete;
  cycles_ahead& operator=(const cycles_ahead&) = delete;

  // The next step of cycle 1..ncycle, in the order mem_step was called for
  // it: its text said, its key waits waited, calc[1..ntot], amp[1..ma] and
  // the total chisq as mem_step would have left them. iter and final_call
  // must be those of that call (asserted). Waits while the step is being
  // computed. A step that met numeric_fatal ends the run here, after the
  // threads have stopped.
  void take_step(int cycle, fvec& calc, fvec& amp, float& chisq, int final_call, int iter);

 private:
  void work();
  void compute(int cycle, step_work& w, fvec& calc, fvec& amp);
  void finish();

  ahead_plan plan_;
  std::vector<float> cpars_;  // [c - 1] cpar of cycle c
  std::vector<std::unique_ptr<ahead_cycle>> cycles_;
  int next_ = 1;         // the next cycle to hand out (under hand_out_)
  int replaying_ = 1;    // the cycle run_cycles takes steps of (under hand_out_)
  int window_ = 1;       // cycles handed out at most this far past replaying_
  std::mutex hand_out_;
  std::condition_variable room_;
  std::atomic<bool> abandon_{false};
  std::vector<std::thread> threads_;
};
