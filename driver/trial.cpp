#include <time.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "colony/colony.h"
#include "driver/console.h"
#include "driver/random.h"
#include "driver/resume.h"
#include "driver/run.h"
#include "system/phases.h"
#include "stats/progress.h"
#include "stats/stats.h"
#include "system/stop_signals.h"

void fill_city_table(run& r) {
  const int n = r.problem.problem_size;
  for (int i = 0; i < n; i++) r.tsp_file.xyvalues(n, i, r.problem.init_objects[i].x, r.problem.init_objects[i].y);
}

void start_run(run& r) {
  fill_city_table(r);
  open_stats(r.stats, r.par);
  const int n = r.problem.problem_size;
  r.nn_depth = r.par.depth < n ? r.par.depth : n;
  r.environments = std::make_unique<environment_sequence>(r.par, r.problem, r.nn_depth, r.tsp_file);
}

run::~run() {
  environments.reset();
  free_stats(stats);
  tsp_file.release();
}

namespace {

// A colony of the run's, set up for one trial's thread: its memory, the
// city table, the local search's notices, and where its lines go.
void set_up(run& r, colony& c, trial_console* console) {
  c.problem_size = r.problem.problem_size;
  c.console = console;
  c.allocate_ants();
  c.allocate_structures();
  c.set_city_table(r.tsp_file);
  c.genius.share_notices(r.local_search);
}

// The trial's header line, its first environment (built once, shared
// read-only, and held until the next one), its colony stream from
// `stream_start` and its carried u_gb, and init_try.
void start_trial(run& r, colony& c, int trial, int stream_start, int u_gb,
                 std::shared_ptr<const environment>& env) {
  c.print_line("-------------Run: %d------------------\n", trial);
  // Every trial sees the same environments, and its own colony stream.
  env = r.environments->at(environment_of(1, r.par.change_speed));
  c.enter_environment(*env);
  c.seed = stream_start;
  c.u_gb = u_gb;
  c.current_iteration = 1;
  c.init_try(trial);
}

// The environment of the iteration after this one (the sequence's next),
// held until the one after it, and the colony told of the change
// (apply_to_algorithm).
void change_environment(run& r, colony& c, std::shared_ptr<const environment>& env) {
  std::shared_ptr<const environment> next =
      r.environments->at(environment_of(c.current_iteration + 1, r.par.change_speed));
  c.enter_environment(*next);
  env = std::move(next);
  c.apply_to_algorithm();
}

// One iteration of the trial, recorded in `record`.
void run_iteration(run& r, colony& c, diversity_work& work, trial_record& record, int trial,
                   trial_control* control, std::shared_ptr<const environment>& env) {
  c.construct_solutions();
  c.update_best();
  c.pheromone_update();
  if (control != nullptr && c.current_iteration == 1) control->carry = c.carry_matters ? 1 : 0;
  statistics_and_output(c, work, record, c.current_iteration);
  progress_step(r.progress, trial, c.current_iteration);
  if (c.current_iteration % r.par.change_speed == 0) change_environment(r, c, env);
}

// Whether the trial must stop before its next iteration: cancelled by the
// scheduler, or asked to stop by a signal (the trial is then not kept).
bool must_stop(const trial_control* control) {
  if (control != nullptr && control->cancel.load(std::memory_order_relaxed)) return true;
  at_phase("trial_iteration");  // an iteration begins
  return stop_signal_received() != 0;
}

// Text through a trial's console, as the colony's lines go.
__attribute__((format(printf, 2, 3))) void print_to(trial_console& console, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  console.vprint(format, arguments);
  va_end(arguments);
}

// Gives back a journalled trial: its record, its console lines (to
// `console`, null: standard output) and its progress.
void give_back(run& r, const trial_record& kept, trial_console* console) {
  trial_record& record = r.stats.trials[static_cast<std::size_t>(kept.trial) - 1];
  record = kept;
  if (console != nullptr) {
    print_to(*console, "%s", record.console.c_str());
  } else {
    std::fwrite(record.console.data(), 1, record.console.size(), stdout);
    std::fflush(stdout);
  }
  progress_step(r.progress, kept.trial, r.par.max_iterations);
}

// The CPU time this thread has used, in nanoseconds (0 where the clock
// cannot be read).
long long thread_cpu_nanoseconds() {
  timespec now;
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

bool run_trial(run& r, int trial, int u_gb, trial_console* console, trial_control* control) {
  const long long cpu_start = thread_cpu_nanoseconds();
  colony c(r.par);
  set_up(r, c, console);
  diversity_work work;
  trial_record& record = r.stats.trials[static_cast<std::size_t>(trial) - 1];
  std::shared_ptr<const environment> env;
  const int stream_start = colony_stream_start(r.par.seed_block, r.par.max_trials, trial);
  start_trial(r, c, trial, stream_start, u_gb, env);
  while (c.current_iteration <= r.par.max_iterations && !must_stop(control)) {
    run_iteration(r, c, work, record, trial, control, env);
    c.current_iteration++;
  }
  record.assumed_u_gb = u_gb;
  record.carry_matters = c.carry_matters;
  record.left_u_gb = c.u_gb;
  record.seed = stream_start;
  record.tours_built = c.tours_built;
  record.local_search_steps = c.local_search_steps;
  record.cpu_nanoseconds = thread_cpu_nanoseconds() - cpu_start;
  if (console != nullptr) record.console = console->transcript();
  return c.current_iteration > r.par.max_iterations;
}

bool finish_trial(run& r, int trial, int u_gb, const trial_record* kept, trial_console* console,
                  trial_control* control, run_journal* journal) {
  trial_record& record = r.stats.trials[static_cast<std::size_t>(trial) - 1];
  if (kept != nullptr) {
    give_back(r, *kept, console);
    journal->given_back(trial);
  } else {
    if (!run_trial(r, trial, u_gb, console, control)) return false;
    // Kept even when its carry is not confirmed yet: a resumed run checks
    // it against the trials before it.
    if (journal != nullptr) journal->keep(record);
  }
  // The lines are out and, where a journal needs them, in it.
  std::string().swap(record.console);
  return true;
}

void run_trials(run& r, run_journal* journal) {
  int u_gb = first_u_gb;
  for (int trial = 1; trial <= r.par.max_trials; trial++) {
    const trial_record* kept = journal != nullptr ? journal->take(trial, u_gb) : nullptr;
    std::unique_ptr<trial_console> console;
    if (journal != nullptr) console = std::make_unique<trial_console>(true, journal->active());
    if (!finish_trial(r, trial, u_gb, kept, console.get(), nullptr, journal)) return;  // stopped by a signal
    if (journal == nullptr && stop_signal_received() != 0) return;
    u_gb = r.stats.trials[static_cast<std::size_t>(trial) - 1].left_u_gb;
  }
}
