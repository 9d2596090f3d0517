/*
 * Rebuilds a single environment in place for each request. at brings the traffic factors to the
 * wanted index, and distances, candidate lists, heuristic values and their powers are then derived
 * in that order, each from tables filled before it.
 */
#include "tests/reference/environment.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "environment/candidate_lists.h"
#include "environment/matrix.h"

namespace reference {

void nn_lists(environment& env) {
  const int n = env.cities;
  std::vector<int> keys(static_cast<std::size_t>(n)), cities(static_cast<std::size_t>(n));
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      keys[j] = static_cast<int>(env.distances[i][j]);
      cities[j] = j;
    }
    keys[i] = INT_MAX;  // the city itself sorts last
    candidate_lists::sort(keys.data(), cities.data(), 0, n - 1);
    for (int k = 0; k < env.nn_depth; k++) env.nn_list[i][k] = cities[k];
  }
}

void heuristic_power(environment& env, double beta) {
  for (int i = 0; i < env.cities; i++)
    for (int j = 0; j < env.cities; j++) env.heuristic_power[i][j] = std::pow(env.heuristic[i][j], beta);
}

plain_environments::plain_environments(const run_parameters& par, const instance& problem, int nn_depth,
                                       Nodral& table)
    : par_(par), table_(table), env_(std::make_unique<environment>(problem.problem_size, nn_depth)) {
  euclidean_ = euclidean_lengths(problem);
}

// The Euclidean matrix is a raw allocation owned here, unlike env_.
plain_environments::~plain_environments() { free_2D_matrix(euclidean_); }

const environment& plain_environments::at(int index) {
  environment& env = *env_;
  // Going from 2 to 3 draws one more change. Asking for 2 after 3, or for 3 twice, reseeds and
  // replays from -1, so index 2 takes three changes and index 0 one.
  if (position_ == -1 || index != position_ + 1) {
    std::srand(static_cast<unsigned>(par_.environment_seed));
    initialize_traffic_factors(env);
    position_ = -1;
  }
  for (; position_ < index; position_++) add_random_change(env, par_.change_degree, par_.lambda_l, par_.lambda_u);
  env.index = index;
  compute_distances(env, euclidean_, table_);
  nn_lists(env);
  init_heuristic_info(env);
  heuristic_power(env, par_.beta);
  return env;
}

}  // namespace reference
