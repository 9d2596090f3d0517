// What one environment gives tour construction: the candidate lists and
// the heuristic weights of its distances. Each fills the given
// environment's tables.
#pragma once

#include "environment/traffic.h"

namespace candidate_lists {

// Exchanges entries i and j of v, and the same entries of v2.
void swap(int* v, int* v2, int i, int j);
// Sorts v[left..right] ascending, every exchange applied to v2 as well.
void sort(int* v, int* v2, int left, int right);

}  // namespace candidate_lists

// Per city, its nn_depth nearest cities by distance, nearest first
// (`sort_keys` and `sort_cities` are work arrays of env.cities entries).
void compute_nn_lists(environment& env, int* sort_keys, int* sort_cities);
// heuristic = 1 / (1e-24 + distance) of every pair.
void init_heuristic_info(environment& env);
// heuristic_power = pow(heuristic, beta) of every pair; a pair without
// traffic takes free_flow_power[i][j] (lower triangle, i >= j), the same
// value worked out once.
void compute_heuristic_power(environment& env, double beta, double* const* free_flow_power);
// The same loop with every power that takes pow given by `power(h)`, one
// call per such power, in the loop's order. Which pairs need pow follows
// from the environment's factors and weights alone, so every build of one
// environment makes the same calls in the same order: a build can keep
// their results and a later one give them back in place of pow.
template <class Power>
void fill_heuristic_power(environment& env, double* const* free_flow_power, Power power) {
  double* const* heuristic = env.heuristic;
  for (int i = 0; i < env.cities; i++)
    for (int j = 0; j <= i; j++) {
      const double value = env.traffic_factors[i][j] != 1.0 ? power(heuristic[i][j]) : free_flow_power[i][j];
      env.heuristic_power[i][j] = value;
      env.heuristic_power[j][i] = heuristic[j][i] == heuristic[i][j] ? value : power(heuristic[j][i]);
    }
}
