// A small colony in the program's globals, for the colony, pheromone,
// best-tracking and statistics tests. Every scalar global a test may touch
// is saved on set-up and restored on tear-down, and all colony, environment
// and statistics memory is released, so tests can run in any order.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "colony/colony.h"
#include "driver/quorlan.h"
#include "driver/random.h"
#include "environment/instance.h"
#include "environment/matrix.h"
#include "environment/traffic.h"
#include "genius/nodral.h"
#include "genius/tourvex.h"
#include "stats/stats.h"

namespace colony_test {

struct saved_globals {
  const char* problem_instance = ::problem_instance;
  double change_degree = ::change_degree;
  int change_speed = ::change_speed;
  double rho = ::rho;
  int max_iterations = ::max_iterations;
  int max_trials = ::max_trials;
  double alpha = ::alpha;
  double beta = ::beta;
  double q_0 = ::q_0;
  int n_ants = ::n_ants;
  int depth = ::depth;
  double lambda_l = ::lambda_l;
  double lambda_u = ::lambda_u;
  double branch_fac = ::branch_fac;
  bool ls_flag = ::ls_flag;
  int u_gb = ::u_gb;
  int current_iteration = ::current_iteration;
  int seed = ::seed;
  int problem_size = ::problem_size;
  double trail_max = ::trail_max;
  double trail_min = ::trail_min;
  int restart_iteration = ::restart_iteration;
  int restart_found_best = ::restart_found_best;
  double lambda = ::lambda;
  double branching_factor = ::branching_factor;

  void restore() const {
    ::problem_instance = problem_instance;
    ::change_degree = change_degree;
    ::change_speed = change_speed;
    ::rho = rho;
    ::max_iterations = max_iterations;
    ::max_trials = max_trials;
    ::alpha = alpha;
    ::beta = beta;
    ::q_0 = q_0;
    ::n_ants = n_ants;
    ::depth = depth;
    ::lambda_l = lambda_l;
    ::lambda_u = lambda_u;
    ::branch_fac = branch_fac;
    ::ls_flag = ls_flag;
    ::u_gb = u_gb;
    ::current_iteration = current_iteration;
    ::seed = seed;
    ::problem_size = problem_size;
    ::trail_max = trail_max;
    ::trail_min = trail_min;
    ::restart_iteration = restart_iteration;
    ::restart_found_best = restart_found_best;
    ::lambda = lambda;
    ::branching_factor = branching_factor;
  }
};

// The value alg_random_number returns next from `state`, without touching it.
inline double peek_draw(int state) { return alg_random_number(&state); }

// The state after `steps` draws from `state`.
inline int advance(int state, int steps) {
  for (int k = 0; k < steps; k++) alg_random_number(&state);
  return state;
}

class ColonyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Whatever an earlier test left behind is sized for another instance.
    free_environment();
    free_construction_caches();
    ls_flag = false;  // tests that want the local search turn it on
  }

  void TearDown() override {
    free_memory();
    tsp_file.task = 0;  // its tables are gone
    saved_.restore();
  }

  // The colony's parameters and memory for `n` cities, as the driver sets
  // them up; `ants` replaces the 50 ants of the run when given.
  void allocate_colony(int n, int ants = 0) {
    problem_size = n;
    set_algorithm_parameters();
    if (ants > 0) n_ants = ants;
    rho = 0.02;
    allocate_ants();
    allocate_structures();
  }

  // A colony over hand-made symmetric distances d(i, j), i < j; the
  // diagonal stays 0. Every pair counts as carrying traffic (factor 2), so
  // nothing derived from a pair's distance outlives an environment: after
  // changing `distances`, bump environment_version.
  void make_colony(int n, const std::function<double(int, int)>& d, int ants = 0) {
    allocate_colony(n, ants);
    distances = generate_2D_matrix_double(n, n);
    traffic_factors = generate_2D_matrix_double(n, n);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) traffic_factors[i][j] = 2.0;
    for (int i = 0; i < n; i++)
      for (int j = i + 1; j < n; j++) distances[i][j] = distances[j][i] = d(i, j);
    environment_version++;
  }

  // A colony over `n` random integer cities in a 1000 x 1000 square, run
  // through the program's own environment (traffic on half the pairs) and
  // city table, so the local search can run on it too.
  void make_random_instance(int n, unsigned rng_seed, int ants = 0) {
    std::mt19937 rng(rng_seed);
    std::uniform_int_distribution<int> coordinate(0, 1000);
    init_objects = static_cast<city_point*>(checked_calloc(n, sizeof(city_point)));
    for (int i = 0; i < n; i++) {
      init_objects[i].id = i;
      init_objects[i].x = coordinate(rng);
      init_objects[i].y = coordinate(rng);
      tsp_file.xyvalues(n, i, init_objects[i].x, init_objects[i].y);
    }
    genius.reserve(n);
    allocate_colony(n, ants);
    change_degree = 0.5;
    std::srand(1);
    initialize_environment();
  }

  // Writes a closed tour and its flags into an ant.
  static void set_tour(ant* a, const std::vector<int>& cities, int length) {
    for (int i = 0; i < problem_size; i++) a->tour[i] = cities[i];
    a->tour[problem_size] = cities[0];
    a->tour_length = length;
  }

  static std::vector<int> tour_of(const ant* a) {
    return std::vector<int>(a->tour, a->tour + problem_size + 1);
  }

  // True when entries 0..n-1 are a permutation and entry n repeats entry 0.
  static bool is_closed_tour(const ant* a) {
    std::vector<bool> seen(problem_size, false);
    for (int i = 0; i < problem_size; i++) {
      const int c = a->tour[i];
      if (c < 0 || c >= problem_size || seen[c]) return false;
      seen[c] = true;
    }
    return a->tour[problem_size] == a->tour[0];
  }

 private:
  saved_globals saved_;
};

}  // namespace colony_test
