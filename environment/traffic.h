// The dynamic environment: rounded Euclidean lengths times random traffic
// factors, redrawn for every city pair at each change, and everything the
// colony and the local search derive from one environment.
#pragma once

#include <cstddef>
#include <vector>

#include "driver/rand_mirror.h"
#include "genius/nodral.h"

struct instance;

// One environment. Filled once by whoever builds it (the environment
// sequence, or a test), then read-only: every trial that is in this
// environment reads the same object.
struct environment {
  int index = -1;   // which environment of a trial (0: the first), -1 outside a sequence
  int cities = 0;
  int nn_depth = 0;  // candidate-list length
  // Needed only to build the rest: an environment of the sequence borrows
  // the sequence's tables while it is built and is left with null here.
  double** traffic_factors = nullptr;  // cities^2 factors: 1.0, or 1.0 plus a draw in [lambda_l, lambda_u)
  double** heuristic = nullptr;        // 1 / (1e-24 + distance) of every pair
  // What the colony and the local search read.
  double** distances = nullptr;        // cities^2 edge weights, symmetric, zero diagonal
  double** heuristic_power = nullptr;  // pow(heuristic, beta) of every pair
  int** nn_list = nullptr;             // per city, its nn_depth nearest cities, nearest first
  FloatMatrix d;                       // the local search's costs (1-based, table_slots wide)
  // Under swaps (swap_changes.h): city c stands where instance city
  // placed_at[c] stands. Empty under traffic.
  std::vector<int> placed_at;

  // Zero-filled tables for `cities` cities and lists of `nn_depth`; the two
  // tables needed only to build it as well when `build_tables`.
  environment(int cities, int nn_depth, bool build_tables = true);
  ~environment();
  environment(const environment&) = delete;
  environment& operator=(const environment&) = delete;
};

// Rounded TSPLIB lengths of the instance's cities: computed once per run.
int euclidean_distance(const instance& problem, int i, int j);
int** euclidean_lengths(const instance& problem);

// The factors of the first draw: no traffic anywhere.
void initialize_traffic_factors(environment& env);
// One change: every unordered pair once, diagonal included, in this order,
// from the caller's environment stream (rand).
void add_random_change(environment& env, double change_degree, double lambda_l, double lambda_u);
// distances = rounded length * factor, and the local search's float costs
// from the city table's lengths and the same factors.
void compute_distances(environment& env, int* const* euclidean, Nodral& table);

// The draws of add_random_change, writing only each pair's cell [i][j]
// (j <= i), row by row: the same factors on the lower triangle, for a build
// that reads no other (triangle_build.h, Nodral::lower_row). Each pair's
// draw step goes into `codes` (lower triangle, row by row; no_traffic for
// a pair without traffic) when `codes` is not null; the factor of step k is
// 1.0 plus env_step_value(k, lambda_l, lambda_u). The draws come from
// `stream` when it is not null (a copy of the library's stream,
// rand_mirror.h), else from rand itself. Returns how many of the lower
// triangle's factors are not 1.0 (the pairs whose heuristic power needs
// pow).
constexpr unsigned short no_traffic = 0xFFFF;
constexpr int traffic_steps = 10000;  // the draw steps k, 0 <= k < traffic_steps
std::size_t draw_lower_factors(environment& env, double change_degree, double lambda_l, double lambda_u,
                               unsigned short* codes, rand_mirror* stream = nullptr);
