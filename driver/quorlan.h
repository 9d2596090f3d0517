// The process-wide run parameters and loop state shared by every subsystem,
// and the ant record. Each global is defined once, in driver/parameters.cpp.
#pragma once

// Run parameters, from the command line.
extern const char* problem_instance;  // instance path, also part of the log names
extern double change_degree;          // probability that a pair carries traffic after a change
extern int change_speed;              // iterations between environment changes
extern double rho;                    // pheromone evaporation rate

// Run parameters derived or fixed at start-up.
extern int max_iterations;  // change_speed * 100
extern int max_trials;      // 30
extern double alpha;        // pheromone exponent
extern double beta;         // heuristic exponent
extern double q_0;          // probability of a greedy move (0: never)
extern int n_ants;          // ants per iteration
extern int depth;           // requested candidate-list length
extern double lambda_l;     // lower bound of the traffic increment
extern double lambda_u;     // upper bound of the traffic increment
extern double branch_fac;   // stagnation threshold of the branching factor
extern bool ls_flag;        // local search on improving ants
extern int u_gb;            // period of the deposits by a remembered ant

// Loop state written by the driver.
extern int current_iteration;  // 1 .. max_iterations within a trial
extern int seed;               // state of the colony random stream

// The largest int: a remembered ant with this length is empty.
constexpr int empty_tour_length = 2147483647;

// One ant: a closed tour of problem_size + 1 cities (the last repeats the
// first), its visited flags and its truncated length.
struct ant {
  int* tour;
  bool* visited;
  int tour_length;
};

void set_algorithm_parameters();

// Hands every city's coordinates to the local search's city table, in
// ascending order, and sizes the local search's tables for the instance.
void fill_city_table();

// One trial: its header line, both streams reseeded, the trial's first
// environment, the colony's initialisation and every iteration.
void run_trial(int trial);

// Checks the command line; on a bad one prints one line on standard error
// and ends the process with status 2.
void check_command_line(int argc, char** argv);
