// The ant colony of one trial: its ants and matrices, tour construction,
// the pheromone update, best-ant tracking with the trail limits and
// restarts, and the bridge to the local search. Cities are 0-based here.
//
// A colony belongs to one trial and is touched by that trial's thread
// alone. It reads the environment it is in through the view below, which
// the trial points at a shared, read-only environment.
#pragma once

#include <vector>

#include "colony/console_sink.h"
#include "driver/quorlan.h"
#include "environment/traffic.h"
#include "genius/nodral.h"
#include "genius/tourvex.h"

// Choices fixed when a colony is made. The program takes the defaults; a
// twin test makes a colony with the other form to compare the two.
struct colony_options {
  // Whether choose_best_next may scan eight cities per step, where the
  // processor can, while at least colony::wide_fallback_from cities are
  // unvisited (fallback_scan.h; the same city as the portable scan).
  bool wide_fallback_scan = true;
};

struct colony {
  // `parameters` belongs to the run and must outlive the colony.
  explicit colony(const run_parameters& parameters, const colony_options& choices = {})
      : par(parameters), options(choices) {}
  ~colony() { free_memory(); }
  colony(const colony&) = delete;
  colony& operator=(const colony&) = delete;

  // The run's parameters (rho, alpha, n_ants, depth, ...), read-only here.
  const run_parameters& par;
  const colony_options options;

  // The run's instance's city count, copied in by whoever sets the colony up
  // before allocate_ants; fixed from then on.
  int problem_size = 0;
  int nn_depth = 0;  // candidate-list length: depth, or all cities below that (allocate_structures)

  // Memory, allocated by allocate_ants / allocate_structures, released by
  // free_memory; the contents are the trial's, written as named below.
  ant* ant_population = nullptr;        // n_ants ants of the current iteration (construction)
  ant* best_so_far_ant = nullptr;       // best since the trial start or the last change (update_best)
  ant* restart_best_ant = nullptr;      // best since the last restart, trial start or change (update_best)
  double** pheromone = nullptr;         // trail of every ordered pair, symmetric (pheromone update)
  double** total = nullptr;             // pheromone^alpha * heuristic^beta of every pair (compute_total_info)
  double* nn_total = nullptr;           // per city, `total` of its candidates in list order (compute_total_info)
  bool candidate_weights_monotone = false;  // every nn_total entry >= 0, no NaN (compute_total_info)
  double* prob_of_selection = nullptr;  // roulette weights of the current move (list length + 1)

  // The environment the colony is in, read-only; set by enter_environment.
  const environment* env = nullptr;
  double* const* distances = nullptr;        // env->distances
  int* const* nn_list = nullptr;             // env->nn_list
  double* const* heuristic_power = nullptr;  // env->heuristic_power

  // Loop state. seed is the colony stream's state: the trial sets it at its
  // start and every draw advances it. current_iteration is written by the
  // trial loop (1 .. max_iterations).
  int seed = 0;
  int current_iteration = 0;

  // Pheromone and best-tracking state, written by init_try, update_best,
  // stagnation_test and the pheromone update.
  double trail_max = 0.0;         // upper trail limit
  double trail_min = 0.0;         // lower trail limit
  int restart_iteration = 0;      // iteration of the trial start or the last restart
  int restart_found_best = 0;     // iteration at which restart_best_ant was last replaced
  double lambda = 0.05;           // branching cut-off fraction
  double branching_factor = 0.0;  // last branching factor measured
  // Period of the deposits by a remembered ant. Rewritten by every
  // pheromone update while the local search is on (else never), and never
  // reset by init_try: a trial starts from the value the trial before it
  // left (first_u_gb for the first).
  int u_gb = first_u_gb;
  // Whether the first update has read the carried u_gb, and whether the
  // trial would have deposited otherwise under the other kind of carry (1,
  // or any larger value; with the local search off, always: every update
  // reads the carry): written once, by the first pheromone update.
  bool carry_read = false;
  bool carry_matters = false;
  // What the trial spent so far: the ants' tours built (construct_solutions)
  // and the local search's steps (geni), as the design takes them.
  long long tours_built = 0;
  long long local_search_steps = 0;

  // The carry rule, for whoever runs trials out of order or gives back
  // journalled ones: what a trial takes from the trial before it is u_gb
  // alone. The carry of every trial when the parameters fix it before any
  // trial has ended, else 0: with the local search off nothing rewrites
  // u_gb, so every trial is carried in first_u_gb.
  static int carry_known_in_advance(const run_parameters& par);
  // Whether a trial run from the carried u_gb `assumed`, whose first update
  // found `mattered` (carry_matters), did what a trial run from `right`
  // does. With the local search on, only the first update reads the carry,
  // and only whether it is 1; with it off, every update reads it, and two
  // carries act alike only when equal or both beyond the trial's last
  // iteration (no iteration is then a multiple of either).
  static bool carry_fits(const run_parameters& par, int assumed, int right, bool mattered);

  // The local search: its ring and tables (sized by set_city_table, written
  // by every geni call), and its own copy of the city table (made by
  // set_city_table; the ring writes each city's element into it).
  Tourvex genius;
  coord* g = nullptr;
  tourneelem* pri = nullptr;  // the bridge's cursor over the finished ring (geni)

  // Where the colony's lines go; null: standard output. Set by the trial
  // before its first line.
  console_sink* console = nullptr;
  void print_line(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Memory and ants.
  int list_length() const;  // the candidate-list length: depth, or problem_size below that
  void allocate_ants();
  void allocate_structures();
  void free_memory();
  void ant_empty_memory(ant* a);
  int fitness_evaluation(int* tour);
  void copy_from_to(ant* from, ant* to);
  // Copies the city table's coordinates for the local search.
  void set_city_table(const Nodral& table);
  // Points the view at `e` (which must outlive the colony's use of it).
  void enter_environment(const environment& e);

  // Construction.
  void compute_total_info();
  void place_ant(ant* a, int step);
  void choose_best_next(ant* a, int phase);
  void neighbour_choose_best_next(ant* a, int phase);
  void neighbour_choose_and_move_to_next(ant* a, int phase);
  void construct_solutions();
  // The wide scan pays from this many unvisited cities on (colony_options).
  static constexpr int wide_fallback_from = 64;
  void choose_closest_next(ant* a, int phase);
  int nn_tour();

  // Pheromone update.
  void init_pheromone_trails(double value);
  void evaporation();
  void global_pheromone_deposit(ant* a);
  void check_pheromone_trail_limits();
  int find_best();
  void mmas_pheromone_update();
  // evaporation, mmas_pheromone_update and check_pheromone_trail_limits in
  // one pass over the matrix, for a colony of at least three cities
  // (pheromone.cpp; the same trails as the three in turn).
  void pheromone_update();

  // Best tracking, trail limits and restarts.
  void init_try(int trial);
  void update_best();
  double node_branching(double l);
  void stagnation_test();
  void apply_to_algorithm();

  // The local-search bridge: improves the ant's closed tour in place (its
  // tour_length is left stale for the caller to recompute).
  void geni(ant* a);

 private:
  void set_deposit_period();  // u_gb after a deposit (with the local search on)
  void pheromone_update_in_one_pass(ant* depositor);
  std::vector<double> deposit_cells_;  // the trail of each tour edge's cell before evaporation
  void set_trail_limits(int best_length);
  ant* depositor_for(int period);  // the ant that deposits under u_gb = period
  void note_carry();
  void step_all_ants(int phase);
  void roulette_move(ant* a, int phase, const double* running, double sum, double r);
  void monotone_roulette_move(ant* a, int phase, const double* running, const int* candidates,
                              double sum, double r);
  double roulette_sums(const ant* a, int phase, double* running);
  void roulette_sums_2(const ant* first, const ant* second, int phase, double* running_first,
                       double* running_second, double& sum_first, double& sum_second);
  void evaluate_four(ant* ants);

  // Work arrays of one construction step (step_all_ants), per ant.
  double* batch_running = nullptr;  // its running sums for the current step
  double* batch_sums = nullptr;     // the sum of its candidates' weights
  double* batch_draws = nullptr;    // its move's draw from the colony stream
  double* batch_drawn = nullptr;    // the step's draws in the order they are taken
  const int** batch_lists = nullptr;  // the candidate list of its current city
};

// The local-search bridge on its own: the ant's tour of n cities becomes
// the ring of `genius` over city table `g` and costs `d`, is improved, and
// is written back starting at city 0.
void geni(ant* a, int n, Tourvex& genius, coord* g, const FloatMatrix& d, tourneelem*& pri);
