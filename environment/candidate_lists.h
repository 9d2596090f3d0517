// What one environment gives tour construction: the candidate lists and
// the heuristic weights of its distances. Each fills the given
// environment's tables. (A build of the sequence works out the weights and
// their powers itself, row by row: triangle_build.h.)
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
