// The dynamic environment: rounded Euclidean lengths times random traffic
// factors, redrawn for every city pair at each change.
#pragma once

extern double** distances;        // problem_size^2 edge weights, symmetric, zero diagonal
extern double** traffic_factors;  // problem_size^2 factors: 1.0, or 1.0 plus a draw in [lambda_l, lambda_u)
extern int environment_version;   // increases whenever `distances` is recomputed

void initialize_environment();
void change_environment();
void initialize_traffic_factors();
void add_random_change();
void compute_distances();
int euclidean_distance(int i, int j);

// Releases both matrices (end of the run).
void free_environment();
