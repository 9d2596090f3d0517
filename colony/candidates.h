// What one environment gives tour construction: candidate lists, heuristic
// weights and their powers. Each fills the given environment's tables.
#pragma once

#include "environment/traffic.h"

// Per city, its nn_depth nearest cities by distance, nearest first
// (`sort_keys` and `sort_cities` are work arrays of env.cities entries).
void compute_nn_lists(environment& env, int* sort_keys, int* sort_cities);
// heuristic = 1 / (1e-24 + distance) of every pair.
void init_heuristic_info(environment& env);
// heuristic_power = pow(heuristic, beta) of every pair; a pair without
// traffic takes free_flow_power[i][j] (lower triangle, i >= j), the same
// value worked out once.
void compute_heuristic_power(environment& env, double beta, double* const* free_flow_power);

void swap(int* v, int* v2, int i, int j);
void sort(int* v, int* v2, int left, int right);
