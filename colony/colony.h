// The ant colony: its ants and matrices, tour construction, the pheromone
// update, best-ant tracking with the trail limits and restarts, and the
// bridge to the local search. Cities are 0-based here.
#pragma once

#include "driver/quorlan.h"

// Colony state, allocated once by allocate_ants / allocate_structures.
extern ant* ant_population;        // n_ants ants of the current iteration
extern ant* best_so_far_ant;       // best since the trial start or the last change
extern ant* restart_best_ant;      // best since the last restart, trial start or change
extern double** pheromone;         // trail of every ordered pair, symmetric
extern double** heuristic;         // 1 / (1e-24 + distance) of every pair
extern double** total;             // pheromone^alpha * heuristic^beta of every pair
extern int** nn_list;              // per city, its nn_depth nearest cities, nearest first
extern double* prob_of_selection;  // roulette weights of the current move (depth + 1)
extern int nn_depth;               // candidate-list length: depth, or all cities below that

// Pheromone and best-tracking state.
extern double trail_max;         // upper trail limit
extern double trail_min;         // lower trail limit
extern int restart_iteration;    // iteration of the trial start or the last restart
extern int restart_found_best;   // iteration at which restart_best_ant was last replaced
extern double lambda;            // branching cut-off fraction
extern double branching_factor;  // last branching factor measured

// Memory and ants.
void allocate_ants();
void allocate_structures();
void free_memory();
void ant_empty_memory(ant* a);
int fitness_evaluation(int* tour);
void copy_from_to(ant* from, ant* to);

// Candidate lists and construction.
void swap(int* v, int* v2, int i, int j);
void sort(int* v, int* v2, int left, int right);
void compute_nn_lists();
void init_heuristic_info();
void compute_total_info();
void place_ant(ant* a, int step);
void choose_best_next(ant* a, int phase);
void neighbour_choose_best_next(ant* a, int phase);
void neighbour_choose_and_move_to_next(ant* a, int phase);
void construct_solutions();
void choose_closest_next(ant* a, int phase);
int nn_tour();
// Releases what construction keeps per environment (end of the run).
void free_construction_caches();

// Pheromone update.
void init_pheromone_trails(double value);
void evaporation();
void global_pheromone_deposit(ant* a);
void check_pheromone_trail_limits();
int find_best();
void mmas_pheromone_update();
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
struct tourneelem;
extern tourneelem* pri;  // the bridge's cursor over the finished ring
