// A small colony of the tests' own, for the colony, pheromone,
// best-tracking and statistics tests. The fixture is itself a colony, and
// the run parameters it reads, so a test reads and calls the colony's
// members and sets the parameters by their names; it also holds
// the environment the colony is in, a city table, the statistics tables and
// the diversity work arrays, and the instance of make_random_instance.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "colony/colony.h"
#include "driver/quorlan.h"
#include "driver/random.h"
#include "environment/candidate_lists.h"
#include "environment/instance.h"
#include "environment/matrix.h"
#include "environment/traffic.h"
#include "genius/nodral.h"
#include "genius/tourvex.h"
#include "stats/stats.h"
#include "tests/reference/environment.h"

namespace colony_test {

// The value alg_random_number returns next from `state`, without touching it.
inline double peek_draw(int state) { return alg_random_number(&state); }

// The state after `steps` draws from `state`.
inline int advance(int state, int steps) {
  for (int k = 0; k < steps; k++) alg_random_number(&state);
  return state;
}

// The parameters a test sets: the colony reads them, read-only, through
// its `par`; a test writes them by their names.
struct test_parameters : run_parameters {};

class ColonyTest : public ::testing::Test, public test_parameters, public colony {
 protected:
  explicit ColonyTest(const colony_options& options = {})
      : colony(static_cast<const run_parameters&>(*this), options) {}

  void SetUp() override { ls_flag = false; }  // tests that want the local search turn it on

  void TearDown() override {
    free_memory();
    env_.reset();
    free_stats(stats);
    tsp_file.release();
  }

  // The colony's parameters and memory for `n` cities, as the driver sets
  // them up; `ants` replaces the 50 ants of the run when given.
  void allocate_colony(int n, int ants = 0) {
    free_memory();
    problem_size = n;
    set_algorithm_parameters();
    if (ants > 0) n_ants = ants;
    rho = 0.02;
    allocate_ants();
    allocate_structures();
  }

  // A colony over hand-made symmetric distances d(i, j), i < j; the
  // diagonal stays 0. Every pair counts as carrying traffic (factor 2).
  // After changing `distances`, call refresh_environment.
  void make_colony(int n, const std::function<double(int, int)>& d, int ants = 0) {
    allocate_colony(n, ants);
    new_environment();
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) traffic_factors[i][j] = 2.0;
    for (int i = 0; i < n; i++)
      for (int j = i + 1; j < n; j++) distances[i][j] = distances[j][i] = d(i, j);
    refresh_environment();
  }

  // A colony over `n` random integer cities in a 1000 x 1000 square, run
  // through the program's own environment (traffic on half the pairs) and
  // city table, so the local search can run on it too.
  void make_random_instance(int n, unsigned rng_seed, int ants = 0) {
    std::mt19937 rng(rng_seed);
    std::uniform_int_distribution<int> coordinate(0, 1000);
    problem.problem_size = n;
    problem.init_objects.assign(static_cast<std::size_t>(n), city_point{});
    tsp_file.release();
    for (int i = 0; i < n; i++) {
      city_point& city = problem.init_objects[i];
      city.id = i;
      city.x = coordinate(rng);
      city.y = coordinate(rng);
      tsp_file.xyvalues(n, i, city.x, city.y);
    }
    allocate_colony(n, ants);
    set_city_table(tsp_file);
    change_degree = 0.5;
    std::srand(1);
    initialize_environment();
  }

  // The first environment of a stream the caller has seeded: no traffic,
  // then one change.
  void initialize_environment() {
    new_environment();
    initialize_traffic_factors(*env_);
    change_environment();
  }

  // The next environment: one change drawn from the stream.
  void change_environment() {
    add_random_change(*env_, change_degree, lambda_l, lambda_u);
    std::unique_ptr<int*, void (*)(int**)> lengths(euclidean_lengths(problem), [](int** m) { free_2D_matrix(m); });
    compute_distances(*env_, lengths.get(), tsp_file);
    refresh_environment();
  }

  // Candidate lists, heuristic weights and powers of the current distances.
  void refresh_environment() {
    compute_nn_lists();
    init_heuristic_info();
    reference::heuristic_power(*env_, beta);
  }
  void compute_nn_lists() {
    std::vector<int> keys(problem_size), cities(problem_size);
    ::compute_nn_lists(*env_, keys.data(), cities.data());
  }
  void init_heuristic_info() { ::init_heuristic_info(*env_); }

  // The statistics as the driver calls them, on this fixture's tables.
  void open_stats() { ::open_stats(stats, par); }
  int close_stats() { return ::close_stats(stats, par); }
  void statistics_and_output(int trial, int iteration) {
    ::statistics_and_output(*this, work, stats.trials[trial - 1], iteration);
  }
  double calc_diversity(int n) { return ::calc_diversity(ant_population, n, problem_size, work); }
  double distance_between(const ant* a, const ant* b) { return ::distance_between(a, b, problem_size); }

  // Writes a closed tour and its flags into an ant.
  void set_tour(ant* a, const std::vector<int>& cities, int length) {
    for (int i = 0; i < problem_size; i++) a->tour[i] = cities[i];
    a->tour[problem_size] = cities[0];
    a->tour_length = length;
  }

  std::vector<int> tour_of(const ant* a) const {
    return std::vector<int>(a->tour, a->tour + problem_size + 1);
  }

  // True when entries 0..n-1 are a permutation and entry n repeats entry 0.
  bool is_closed_tour(const ant* a) const {
    std::vector<bool> seen(problem_size, false);
    for (int i = 0; i < problem_size; i++) {
      const int c = a->tour[i];
      if (c < 0 || c >= problem_size || seen[c]) return false;
      seen[c] = true;
    }
    return a->tour[problem_size] == a->tour[0];
  }

  instance problem;         // the cities of make_random_instance
  Nodral tsp_file;          // and their city table
  stats_tables stats;       // the run's tables, when a test makes them
  diversity_work work;
  // The tables' entries: row t (trial t + 1), column k (iteration k + 1).
  int& performance(int t, int k) { return stats.trials[t].best_since_change[k]; }
  double& diversity(int t, int k) { return stats.trials[t].diversity[k]; }
  // The current environment's tables that the colony does not view.
  double** traffic_factors = nullptr;
  double** heuristic = nullptr;

 private:
  void new_environment() {
    env_ = std::make_unique<environment>(problem_size, nn_depth);
    traffic_factors = env_->traffic_factors;
    heuristic = env_->heuristic;
    enter_environment(*env_);
  }

  std::unique_ptr<environment> env_;
};

}  // namespace colony_test
