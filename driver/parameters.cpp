#include "driver/quorlan.h"

void run_parameters::set_counts_and_flags(const named_options& given) {
  periods = given.periods;
  max_iterations = change_speed * periods;
  max_trials = given.trials;
  seed_block = given.seed_block;
  environment_seed = given.environment_seed;
  ls_flag = given.ls_flag;
}

void run_parameters::set_algorithm_parameters(const named_options& given) {
  alpha = given.alpha;
  beta = given.beta;
  q_0 = given.q_0;
  n_ants = given.n_ants;
  depth = given.depth;
}
