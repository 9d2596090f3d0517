// The colony of one trial in its plain form, for any value of its
// parameters: every operation as first written down, one ant and one cell
// at a time, over tables of its own. The candidate lists are the full sort
// of every row, the weights pow(trail, alpha) * pow(heuristic, beta) of
// every pair, each move the single-ant move with its greedy branch (q_0 >
// 0), the roulette wheel over the candidates and the scans over all
// cities, the pheromone update the three passes and the deposit schedule
// (with the local search on only), the best update, the branching factor
// and the restart. The program's colony (colony/colony.h) must run the same
// trial, draw for draw.
#pragma once

#include <string>
#include <vector>

#include "driver/quorlan.h"
#include "environment/traffic.h"
#include "genius/nodral.h"
#include "genius/tourvex.h"

namespace reference {

struct plain_ant {
  std::vector<int> tour;  // problem_size + 1 cities, the last repeating the first
  std::vector<bool> visited;
  int tour_length = 0;
};

class plain_colony {
 public:
  // For `n` cities; `table` gives the local search its coordinates and must
  // outlive the colony.
  plain_colony(const run_parameters& par, int n, const Nodral& table);
  ~plain_colony() { genius_.release(); }
  plain_colony(const plain_colony&) = delete;
  plain_colony& operator=(const plain_colony&) = delete;

  // The environment the colony is in (read until the next call).
  void enter_environment(const environment& e) { env_ = &e; }

  void init_try();
  void construct_solutions();
  void update_best();
  void pheromone_update();
  void stagnation_test();
  void apply_to_algorithm();
  int find_best() const;

  const run_parameters& par;
  const int problem_size;
  const int depth;  // the candidate-list length: par.depth, or problem_size below that
  int seed = 0;
  int current_iteration = 0;
  int u_gb = first_u_gb;
  double trail_max = 0.0, trail_min = 0.0, lambda = 0.05, branching_factor = 0.0;
  int restart_iteration = 0, restart_found_best = 0;
  std::vector<plain_ant> ant_population;
  plain_ant best_so_far_ant, restart_best_ant;
  std::vector<std::vector<double>> pheromone, heuristic, total;
  std::vector<std::vector<int>> nn_list;
  std::vector<double> prob_of_selection;
  std::string printed;  // the lines the colony printed

 private:
  double distance(int i, int j) const { return env_->distances[i][j]; }
  int fitness_evaluation(const std::vector<int>& tour) const;
  void copy_from_to(const plain_ant& from, plain_ant& to) const;
  void ant_empty_memory(plain_ant& a) const;
  void move_to(plain_ant& a, int phase, int city) const;
  void place_ant(plain_ant& a, int phase);
  void choose_best_next(plain_ant& a, int phase) const;
  void neighbour_choose_best_next(plain_ant& a, int phase) const;
  void neighbour_choose_and_move_to_next(plain_ant& a, int phase);
  void choose_closest_next(plain_ant& a, int phase) const;
  int nn_tour();
  void init_pheromone_trails(double value);
  void set_trail_limits(int length);
  double node_branching(double l) const;
  void geni(plain_ant& a);

  const environment* env_ = nullptr;
  std::vector<coord> g_;  // the local search's copy of the city table
  Tourvex genius_;
  tourneelem* pri_ = nullptr;
};

}  // namespace reference
