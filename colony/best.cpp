/*
 * Starts a trial's trails at the upper limit, resets that limit whenever a new best tour is found,
 * and refills the trails once they have converged without progress. update_best needs the
 * iteration's ants already constructed, and stagnation_test relies on the restart iteration it
 * records.
 */
#include <vector>

#include "colony/colony.h"

void colony::set_trail_limits(int best_length) {
  // A shorter best raises both limits: length 20000 with rho 0.02 gives 1 / 400 = 0.0025, and with
  // 100 cities the lower limit is 0.0025 / 200 = 0.0000125.
  trail_max = 1.0 / (static_cast<double>(best_length) * par.rho);
  trail_min = trail_max / (2.0 * problem_size);
}

void colony::init_try(int /*trial*/) {
  set_trail_limits(nn_tour());
  init_pheromone_trails(trail_max);
  best_so_far_ant->tour_length = empty_tour_length;
  restart_iteration = 1;
  lambda = 0.05;
}

void colony::update_best() {
  ant* iteration_best = &ant_population[find_best()];
  if (iteration_best->tour_length < best_so_far_ant->tour_length) {
    if (par.ls_flag) geni(iteration_best);
    // geni leaves tour_length stale, so it is recomputed before the copies and the limits read it.
    iteration_best->tour_length = fitness_evaluation(iteration_best->tour);
    copy_from_to(iteration_best, best_so_far_ant);
    copy_from_to(iteration_best, restart_best_ant);
    restart_found_best = current_iteration;
    set_trail_limits(best_so_far_ant->tour_length);
  }
  if (iteration_best->tour_length < restart_best_ant->tour_length) {
    copy_from_to(iteration_best, restart_best_ant);
    restart_found_best = current_iteration;
    print_line("restart best: %d restart_found_best: %d\n", restart_best_ant->tour_length,
               restart_found_best);
  }
}

// Average number of candidate edges per city whose trail lies above the
// cut-off between the smallest and largest candidate trail (candidate 0
// counts but does not set the range).
double colony::node_branching(double l) {
  std::vector<double> num_branches(static_cast<std::size_t>(problem_size), 0.0);
  for (int m = 0; m < problem_size; m++) {
    const double* trail = pheromone[m];
    const int* candidates = nn_list[m];
    double min = trail[candidates[1]];
    double max = trail[candidates[1]];
    for (int k = 1; k < nn_depth; k++) {
      const double v = trail[candidates[k]];
      if (v > max) max = v;
      if (min > v) min = v;
    }
    // Trails 1, 3 and 5 with l = 0.05 give a cut-off of 1.2, so two count; equal trails count
    // none, as the test is strict.
    const double cutoff = (max - min) * l + min;
    for (int k = 0; k < nn_depth; k++)
      if (trail[candidates[k]] > cutoff) num_branches[m] += 1.0;
  }
  double sum = 0.0;
  for (int m = 0; m < problem_size; m++) sum += num_branches[m];
  return sum / static_cast<double>(problem_size * 2);
}

void colony::stagnation_test() {
  branching_factor = node_branching(lambda);
  if (branching_factor < par.branch_fac && current_iteration - restart_found_best > 250) {
    print_line("INIT TRAILS!!!\n");
    // Only the restart best is emptied; best_so_far_ant and the limits derived from it survive the
    // restart.
    restart_best_ant->tour_length = empty_tour_length;
    init_pheromone_trails(trail_max);
    restart_iteration = current_iteration;
  }
}

void colony::apply_to_algorithm() { best_so_far_ant->tour_length = empty_tour_length; }
