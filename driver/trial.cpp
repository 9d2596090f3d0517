#include <cstdio>
#include <cstdlib>
#include <memory>

#include "colony/colony.h"
#include "driver/console.h"
#include "driver/resume.h"
#include "driver/run.h"
#include "system/phases.h"
#include "stats/progress.h"
#include "stats/stats.h"
#include "system/stop_signals.h"
#include "stats/trace.h"

void fill_city_table(run& r) {
  const int n = r.problem.problem_size;
  for (int i = 0; i < n; i++) r.tsp_file.xyvalues(n, i, r.problem.init_objects[i].x, r.problem.init_objects[i].y);
}

void start_run(run& r) {
  fill_city_table(r);
  open_stats(r.stats, r.par);
  r.par.set_algorithm_parameters();
  const int n = r.problem.problem_size;
  r.nn_depth = r.par.depth < n ? r.par.depth : n;
  r.environments = std::make_unique<environment_sequence>(r.par, r.problem, r.nn_depth, r.tsp_file);
}

int finish_run(run& r, run_journal* journal) {
  if (journal == nullptr) return close_stats(r.stats, r.par);
  return close_stats(r.stats, r.par, [journal] { return journal->retire(); });
}

run::~run() {
  environments.reset();
  free_stats(stats);
  tsp_file.release();
}

namespace {

// The trial's next environment of the run's sequence (built once, shared
// read-only), held until the one after it, and the colony told of the
// change (apply_to_algorithm).
void change_environment(run& r, colony& c, int& index, std::shared_ptr<const environment>& env) {
  std::shared_ptr<const environment> next = r.environments->at(++index);
  c.enter_environment(*next);
  env = std::move(next);
  c.apply_to_algorithm();
}

}  // namespace

int run_trial(run& r, int trial, int u_gb, trial_console* console, trial_control* control,
              trial_outcome* outcome) {
  colony c(r.par);
  c.problem_size = r.problem.problem_size;
  c.console = console;
  c.allocate_ants();
  c.allocate_structures();
  c.set_city_table(r.tsp_file);
  c.genius.share_notices(r.local_search);
  diversity_work work;
  int* const performance_row = r.stats.performance[trial - 1];
  double* const diversity_row = r.stats.diversity[trial - 1];

  c.print_line("-------------Run: %d------------------\n", trial);
  // Every trial sees the same environments, and its own colony stream.
  int index = 0;
  std::shared_ptr<const environment> env = r.environments->at(index);
  c.enter_environment(*env);
  c.seed = trial;
  c.u_gb = u_gb;
  c.current_iteration = 1;
  c.init_try(trial);
  if (outcome != nullptr) outcome->iteration_best.assign(static_cast<std::size_t>(r.par.max_iterations), 0);
  while (c.current_iteration <= r.par.max_iterations) {
    if (control != nullptr && control->cancel.load(std::memory_order_relaxed)) break;
    at_phase("trial_iteration");  // an iteration begins
    if (stop_signal_received() != 0) break;  // asked to stop: this trial is not kept
    c.construct_solutions();
    c.update_best();
    c.pheromone_update();
    if (control != nullptr && c.current_iteration == 1) control->carry = c.carry_matters ? 1 : 0;
    statistics_and_output(c, work, performance_row, diversity_row, c.current_iteration);
    if (r.trace.active || outcome != nullptr) {  // the iteration's best ant, for a trace or the journal
      const int iteration_best = c.ant_population[c.find_best()].tour_length;
      if (outcome != nullptr) outcome->iteration_best[c.current_iteration - 1] = iteration_best;
      trace_record(r.trace, trial, c.current_iteration, index, iteration_best, c.best_so_far_ant->tour_length,
                   diversity_row[c.current_iteration - 1]);
    }
    progress_step(r.progress, trial, c.current_iteration);
    if (c.current_iteration % r.par.change_speed == 0) change_environment(r, c, index, env);
    c.current_iteration++;
  }
  if (outcome != nullptr) {
    outcome->finished = c.current_iteration > r.par.max_iterations;
    outcome->carry_matters = c.carry_matters;
  }
  return c.u_gb;
}

void run_trials(run& r, run_journal* journal) {
  int u_gb = first_u_gb;
  for (int trial = 1; trial <= r.par.max_trials; trial++) {
    if (journal == nullptr) {
      u_gb = run_trial(r, trial, u_gb);
      if (stop_signal_received() != 0) return;
      continue;
    }
    if (const journal_record* kept = journal->take(trial, u_gb)) {
      journal->replay(r, *kept, nullptr);
      u_gb = kept->left_u_gb;
      continue;
    }
    trial_console console(true, journal->active());
    trial_outcome outcome;
    const int left = run_trial(r, trial, u_gb, &console, nullptr, &outcome);
    if (!outcome.finished) return;  // stopped by a signal
    journal->keep(r, trial, u_gb, left, outcome, console.transcript());
    u_gb = left;
  }
}
