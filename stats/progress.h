// The live progress line: when standard output goes to a file or a pipe and
// standard error is a terminal, one line on standard error that tells the
// trials done, the current iteration, the time taken and an estimate of the
// time left, redrawn in place at most four times a second and cleared at the
// end. Otherwise nothing is written, so standard error stays as it was.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

// The line's state for one run, held by the run. progress_start (main,
// before the first trial) writes all of it; then the trials' threads write
// only their own counts and the redraw slot, which are atomic;
// progress_finish (main, after the last trial) turns the line off.
struct progress_state {
  using clock_type = std::chrono::steady_clock;
  bool shown = false;
  int trials = 0;
  int iterations = 0;
  clock_type::time_point started;
  // Per trial (from 1), the iterations it has done: trials run side by side
  // on several threads, and one that is run again starts from 0 again.
  std::unique_ptr<std::atomic<int>[]> done_in_trial;
  std::atomic<long long> next_draw{0};  // clock ticks since started
  std::atomic_flag drawing = ATOMIC_FLAG_INIT;
};

// Decides whether the line is shown and starts the clock.
void progress_start(progress_state& progress, int trials, int iterations);
// After each iteration of a trial (both from 1), from whichever thread runs
// it; the last iteration of a trial counts the trial as done. The line names
// the first trial not yet done, whose lines the console is printing.
void progress_step(progress_state& progress, int trial, int iteration);
// Clears the line.
void progress_finish(progress_state& progress);
