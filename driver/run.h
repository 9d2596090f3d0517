// The run: what lives from start-up to shut-down, and the trials.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "driver/quorlan.h"
#include "environment/instance.h"
#include "environment/traffic_sequence.h"
#include "genius/nodral.h"
#include "genius/tourvex.h"
#include "stats/progress.h"
#include "stats/stats.h"
#include "stats/trace.h"

class trial_console;
class run_journal;

// What a trial running beside others shares with the one that schedules it.
struct trial_control {
  std::atomic<bool> cancel{false};  // set by the scheduler: stop at the next iteration
  std::atomic<int> carry{-1};       // set by the trial after its first update: whether
                                    // the carried u_gb mattered (1), or not (0)
};

// Every member lives from start-up to shut-down. Each is written as said
// below and read-only otherwise; the trials, one or several at a time, read
// the run's members and write only their own rows and counts.
struct run {
  // Written by main: the command line's four, the counts and the algorithm's
  // (set_algorithm_parameters), whole before the log names are made from
  // them; read-only from then on.
  run_parameters par;
  // The instance: filled by main (read_problem) before start_run, then
  // read-only. The city table, the environment sequence and each colony's
  // count are made from it.
  instance problem;
  // The local search's city table: the instance's coordinates in single
  // precision, filled by start_run. After that only the environment sequence
  // writes it, under its lock: the rounded lengths, worked out on its first
  // build (each environment's float costs go into that environment). Each
  // colony copies the coordinates for its own ring.
  Nodral tsp_file;
  local_search_notices local_search;  // shared by every trial's local search
  int nn_depth = 0;  // candidate-list length of every colony and environment (start_run)
  // Allocated and named by start_run (open_stats); each trial writes only its
  // own record; finish_run (close_stats) and the trace read them all.
  stats_tables stats;
  // Made by start_run; shared by all trials, each of which holds the
  // environments it is in (immutable once built) through handles.
  std::unique_ptr<environment_sequence> environments;
  trace_state trace;        // started and finished by main, which writes the trials' records as its rows
  progress_state progress;  // started and finished by main; each trial counts its own iterations

  ~run();
};

// Start-up after the instance is read: the city table, the logs and
// tables, and the environment sequence.
void start_run(run& r);
// Shut-down: the summary line, both logs appended all or nothing, the
// trace (when asked for) and the removal of `journal` (when not null),
// inside the append (driver/run_end.cpp). Returns 0; or, after one line on
// standard error saying why, with the logs as they were: 1 when they could
// not take the run's blocks, the journal could not be removed, or the trace
// could not be written while the journal keeps every trial;
// interrupted_status when a stop signal came before the append began or
// while that trace was written; or, with the logs appended,
// trace_failed_status when the trace could not be written otherwise.
int finish_run(run& r, run_journal* journal = nullptr);

// Hands every city of the run's instance to the city table, in ascending order.
void fill_city_table(run& r);

// One trial: its header line, its colony stream, the trial's environments
// in order, init_try and every iteration, into the trial's record in the
// run's tables (its values, its carries, and its console text when
// `console` keeps a transcript). `u_gb` is the value the trial before it
// left. Lines go to `console` (null: standard output). Returns whether the
// trial ran to its end: one whose control's cancel turns true, or that a
// stop signal reaches, stops at the next iteration, and its record is
// meaningless.
bool run_trial(run& r, int trial, int u_gb, trial_console* console = nullptr,
               trial_control* control = nullptr);

// Finishes a trial, on whichever thread: gives back `kept` (a record the
// journal handed out for it: its values, console lines and progress) or,
// when null, runs it from `u_gb`; then keeps it: its record stays in the
// run's tables and, when it ran, goes to `journal` (if not null). Returns
// false for a trial that did not run to its end (see run_trial).
bool finish_trial(run& r, int trial, int u_gb, const trial_record* kept, trial_console* console,
                  trial_control* control, run_journal* journal);

// Every trial of the run in order, one after another; with a journal, the
// journalled trials are given back and the others kept as they end. A stop
// signal ends the loop after the trial it reached.
void run_trials(run& r, run_journal* journal = nullptr);
