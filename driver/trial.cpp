#include <cstdio>
#include <cstdlib>

#include "colony/colony.h"
#include "driver/quorlan.h"
#include "environment/traffic.h"
#include "stats/stats.h"

void run_trial(int trial) {
  std::printf("-------------Run: %d------------------\n", trial);
  std::fflush(stdout);
  std::srand(1);  // every trial sees the same environments
  seed = trial;   // and its own colony stream
  initialize_environment();
  current_iteration = 1;
  init_try(trial);
  while (current_iteration <= max_iterations) {
    construct_solutions();
    update_best();
    pheromone_update();
    statistics_and_output(trial, current_iteration);
    if (current_iteration % change_speed == 0) {
      change_environment();
      apply_to_algorithm();
    }
    current_iteration++;
  }
}
