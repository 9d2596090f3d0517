#include <cstdio>
#include <cstdlib>

#include "colony/colony.h"
#include "driver/quorlan.h"
#include "environment/instance.h"
#include "environment/traffic.h"
#include "genius/nodral.h"
#include "genius/tourvex.h"
#include "stats/progress.h"
#include "stats/stats.h"
#include "stats/trace.h"

void fill_city_table() {
  for (int i = 0; i < problem_size; i++)
    tsp_file.xyvalues(problem_size, i, init_objects[i].x, init_objects[i].y);
  genius.reserve(problem_size);
}

void run_trial(int trial) {
  std::printf("-------------Run: %d------------------\n", trial);
  std::fflush(stdout);
  start_trial_environments();  // every trial sees the same environments
  seed = trial;                // and its own colony stream
  current_iteration = 1;
  init_try(trial);
  while (current_iteration <= max_iterations) {
    construct_solutions();
    update_best();
    pheromone_update();
    statistics_and_output(trial, current_iteration);
    trace_record(trial, current_iteration, (current_iteration - 1) / change_speed,
                 ant_population[find_best()].tour_length, best_so_far_ant->tour_length,
                 diversity[trial - 1][current_iteration - 1]);
    progress_step(trial, current_iteration);
    if (current_iteration % change_speed == 0) {
      next_trial_environment();
      apply_to_algorithm();
    }
    current_iteration++;
  }
}
