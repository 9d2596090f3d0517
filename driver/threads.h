// The trials on several threads, with the console lines, the logs and the
// summary exactly those of running them one after another.
//
// What a trial takes from the trial before it is u_gb alone: everything
// else is reset by init_try, the reseeded colony stream and the trial's
// first environment, and every environment is the same shared one. A trial
// that starts before its predecessor has ended assumes a carry; when the
// predecessor ends with a carry that would have changed what the trial did,
// the trial is stopped or thrown away and run again with the right one.
// Only the trial whose turn it is (every earlier one has ended with its
// carry confirmed) prints its lines as they come; later trials' lines are
// held and printed when their turn comes.
#pragma once

#include "driver/run.h"

class run_journal;

// The thread count from QUORLAN_THREADS, or when it is not set the number
// of processors the process may run on, at most `most`. A value that is not
// a whole number of at least 1 prints one line on standard error and ends
// the process with status 2.
int threads_from_environment(int most);

// A QUORLAN_THREADS value: the count (larger values are cut to `most`), or
// 0 when it is not a whole number of at least 1.
int parse_thread_count(const char* text, int most);

struct thread_options {
  int threads = 1;
  // For tests, to show a wrong carry repaired: the u_gb every trial that
  // starts early assumes (0: the best guess), and whether a wrong carry
  // counts even where it changed nothing.
  int assumed_u_gb = 0;
  bool carry_always_matters = false;
  // For tests, to show a run going on when the system will not start every
  // thread: the number it starts (-1: every one it can).
  int system_starts = -1;
  // The run's journal (null: none): journalled trials are given back
  // instead of run, and every trial that ends is kept in it.
  run_journal* journal = nullptr;
};

struct thread_report {
  int early_starts = 0;  // trials started before their predecessor had ended
  int repeated = 0;      // trials run again with the right carry
  int threads_started = 0;  // workers the system started (0: the trials ran on the calling thread)
};

// Every trial of the run. One thread is run_trials itself.
thread_report run_trials_in_threads(run& r, const thread_options& options);
