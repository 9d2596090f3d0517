// The run's parameters and the ant record.
#pragma once

// What the named options of the command line set (driver/options.h), each
// the design's value until an option sets it.
struct named_options {
  int n_ants = 50;           // --ants: ants per iteration
  double alpha = 1.0;        // --alpha: pheromone exponent
  double beta = 5.0;         // --beta: heuristic exponent
  double q_0 = 0.0;          // --q0: probability of the greedy move (0: never)
  int depth = 20;            // --candidates: candidate-list length
  bool ls_flag = true;       // --local-search: genius (true) or none
  int trials = 30;           // --trials
  int periods = 100;         // --periods: change periods per trial
  int seed_block = 1;        // --seed: the block of colony stream starts
  int environment_seed = 1;  // --environment-seed: the environment stream's seed
};

// The design's experiment: no option given.
inline constexpr named_options design_options{};

// How one environment becomes the next.
enum class change_kind {
  traffic,  // every pair's traffic factor redrawn
  swap,     // pairs of cities exchange their coordinates, every factor 1
};

// What the command line and the start-up fix for the whole run. Written
// once by main (the four arguments, then from the named options the counts
// and, through set_algorithm_parameters, the algorithm's), before the log
// names are made from them; read-only afterwards.
// The run's identity (stats/run_identity.h) names every one of them.
struct run_parameters {
  // From the command line.
  const char* problem_instance = nullptr;  // instance path, also part of the log names
  double change_degree = 0.0;              // traffic: probability that a pair carries traffic after a change;
                                           // swap: fraction of the cities that move at a change
  int change_speed = 0;                    // iterations between environment changes
  double rho = 0.0;                        // pheromone evaporation rate
  change_kind kind_of_change = change_kind::traffic;  // what a change does to the environment
  int cycle = 0;                           // 0: none; M >= 2: environment k is environment k mod M

  // Derived or fixed at start-up.
  int periods = design_options.periods;     // change periods per trial (set_counts_and_flags)
  int max_iterations = 0;                   // change_speed * periods (set_counts_and_flags)
  int max_trials = design_options.trials;   // trials (set_counts_and_flags)
  double alpha = 0.0;         // pheromone exponent
  double beta = 0.0;          // heuristic exponent
  double q_0 = 0.0;           // probability of a greedy move (0: never)
  int n_ants = 0;             // ants per iteration
  int depth = 0;              // requested candidate-list length
  double lambda_l = 0.0;      // lower bound of the traffic increment
  double lambda_u = 2.0;      // upper bound of the traffic increment
  double branch_fac = 1.00001;  // stagnation threshold of the branching factor
  bool ls_flag = design_options.ls_flag;  // local search on improving ants (set_counts_and_flags)
  // Trial t's colony stream starts at colony_stream_start(seed_block, max_trials, t) (set_counts_and_flags).
  int seed_block = design_options.seed_block;
  // The environment stream's srand at every trial's start, 1 .. 2^31 - 1 (set_counts_and_flags).
  int environment_seed = design_options.environment_seed;

  // What main sets at the start-up, once change_speed is set, from `given`:
  // periods, max_iterations = change_speed * periods, max_trials, the two
  // seeds, and ls_flag (a static value in the design, which never assigns it).
  void set_counts_and_flags(const named_options& given = design_options);
  // alpha, beta, q_0, n_ants and depth, in that order, from `given`: with no
  // option given, the design's constants.
  void set_algorithm_parameters(const named_options& given = design_options);
};

// A trial lasts change period x periods iterations; the counts stay below
// the largest int, so that every count of iterations, and the one past the
// last, is an int.
constexpr int most_iterations = 2147483646;

// The largest int: a remembered ant with this length is empty.
constexpr int empty_tour_length = 2147483647;

// u_gb as the first trial finds it; every later trial starts from the value
// the trial before it left.
constexpr int first_u_gb = 2147483647;

// One ant: a closed tour of problem_size + 1 cities (the last repeats the
// first), its visited flags and its truncated length.
struct ant {
  int* tour;
  bool* visited;
  int tour_length;
};
