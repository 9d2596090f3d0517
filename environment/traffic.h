// The dynamic environment: rounded Euclidean lengths times random traffic
// factors, redrawn for every city pair at each change.
#pragma once

extern double** distances;        // problem_size^2 edge weights, symmetric, zero diagonal
extern double** traffic_factors;  // problem_size^2 factors: 1.0, or 1.0 plus a draw in [lambda_l, lambda_u)
extern int environment_version;   // increases whenever `distances` is recomputed
// Which environment of a trial `distances` holds (0: the first), or -1 when
// it was not made by the two functions below; with environment_sequence,
// which changes whenever environments of the same index may differ, it
// names an environment that every trial of the run sees alike.
extern int environment_index;
extern int environment_sequence;

void initialize_environment();
void change_environment();
// A trial's environments in order: the stream restarts with the first, so
// every trial sees the same ones; they are kept and set again, not redrawn.
void start_trial_environments();
void next_trial_environment();
void initialize_traffic_factors();
void add_random_change();
void compute_distances();
int euclidean_distance(int i, int j);

// Releases both matrices (end of the run).
void free_environment();
