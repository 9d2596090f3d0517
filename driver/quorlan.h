// The run's parameters and the ant record.
#pragma once

// How one environment becomes the next.
enum class change_kind {
  traffic,  // every pair's traffic factor redrawn
  swap,     // pairs of cities exchange their coordinates, every factor 1
};

// What the command line and the start-up fix for the whole run. Written
// once by main (the four arguments, max_iterations, and through
// set_algorithm_parameters the algorithm's), before the log names are made
// from them; read-only afterwards.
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
  int periods = 100;          // change periods per trial
  int max_iterations = 0;     // change_speed * periods
  int max_trials = 30;        // trials
  double alpha = 0.0;         // pheromone exponent
  double beta = 0.0;          // heuristic exponent
  double q_0 = 0.0;           // probability of a greedy move (0: never)
  int n_ants = 0;             // ants per iteration
  int depth = 0;              // requested candidate-list length
  double lambda_l = 0.0;      // lower bound of the traffic increment
  double lambda_u = 2.0;      // upper bound of the traffic increment
  double branch_fac = 1.00001;  // stagnation threshold of the branching factor
  bool ls_flag = true;        // local search on improving ants
  int seed_block = 1;         // trial t's colony stream starts at colony_stream_start(seed_block, max_trials, t)
  int environment_seed = 1;   // the environment stream's srand at every trial's start (1 .. 2^31 - 1)

  void set_algorithm_parameters();
};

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

// Checks the command line; on a bad one prints one line on standard error
// and ends the process with status 2. The sole argument --help (or -h) or
// --version prints that text and ends the process with status 0.
void check_command_line(int argc, char** argv);

// An instance argument with a folder part puts the logs into a folder named
// from the settings and that part; where no such folder exists, ends the
// process with status 2 and one line with a command that runs the same
// experiment on a copy of the instance in a folder runs/ of its own. Called once the instance is read, so that a bad instance reports
// itself first.
// `settings` are the other three arguments as given, for the advice.
void check_log_folder(const run_parameters& par, const char* const settings[3]);
