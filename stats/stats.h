// Run statistics: the per-iteration record, the progress line, the two
// averaged logs, and the population diversity measure.
#pragma once

#include <cstdio>

#include "driver/quorlan.h"

extern int** performance;       // max_trials x max_iterations best-so-far lengths
extern double** diversity;      // max_trials x max_iterations colony diversities
extern char* perf_filename;     // composed performance log name
extern char* div_filename;      // composed diversity log name

// Allocates the tables and composes the log names; checks, creating
// nothing, that both logs can take this run's block (else one line on
// standard error and status 2), and rolls back an append that a killed run
// left unfinished.
void open_stats();
void statistics_and_output(int trial, int iteration);
// Prints the summary line and appends both blocks, all or nothing. Returns
// 0, or 1 after one line on standard error when the logs are left as they
// were.
int close_stats();
void free_stats();

double mean(const double* values, int length);
double stdev(const double* values, int length, double average);

// Share of a's edges that b lacks in either direction: 0 for the same tour
// or its reverse, 1 for tours without a common edge.
double distance_between(const ant* a, const ant* b);
// Mean distance_between over all ordered pairs of distinct ants 0..n-1.
double calc_diversity(int n);
// Whether calc_diversity may compare 32 cities per instruction where the
// processor can (the result is the same; off only to check that).
extern bool diversity_wide_vectors;
// Releases calc_diversity's work arrays (end of the run).
void free_diversity_buffers();
