// Run statistics: the per-iteration record, the progress line, the two
// averaged logs, and the population diversity measure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "driver/quorlan.h"
#include "stats/trial_record.h"

struct colony;

// The run's tables and log names, held by the run. open_stats names the
// logs and makes room for every trial's record before the first trial, and
// checks, creating nothing, that both logs can take this run's block (else
// one line on standard error and status 2), rolling back an append that a
// killed run left unfinished. Each trial, on whichever thread, writes only
// its own record (trial - 1): its best_since_change values are its row of
// the performance table, its diversity values its row of the diversity
// table. close_stats reads every record after the last trial.
struct stats_tables {
  std::vector<trial_record> trials;  // max_trials records of max_iterations values
  std::string perf_filename;         // composed performance log name (stats/log_names.h)
  std::string div_filename;          // composed diversity log name
};

// Work arrays of calc_diversity, owned by one trial and rewritten by every
// call; they carry nothing from one call to the next.
struct diversity_work {
  // Whether calc_diversity may compare 32 cities per instruction (one-byte
  // city numbers) or 16 (two-byte ones) where the processor can; the result
  // is the same as the portable comparison's, which a twin test asks for.
  explicit diversity_work(bool wide = true) : wide_vectors(wide) {}
  const bool wide_vectors;

  // Per ant and city, the next and the previous city of its tour, held in
  // the narrowest type that numbers every city, so that a pair's comparison
  // covers as many cities per vector instruction as possible.
  std::vector<std::uint8_t> successor8, predecessor8;
  std::vector<std::uint16_t> successor16, predecessor16;
  std::vector<std::int32_t> successor32, predecessor32;
  std::vector<double> pair_distance;
  std::vector<double> distance_of_shared;
};

void open_stats(stats_tables& stats, const run_parameters& par);
// Room for every trial's record, all values 0.
void allocate_tables(stats_tables& stats, int trials, int iterations);
// Records the colony's iteration in its trial's record, runs the stagnation
// test every hundredth iteration and prints the progress line.
void statistics_and_output(colony& c, diversity_work& work, trial_record& record, int iteration);
// Prints the summary line and appends both blocks, all or nothing. Returns
// 0, or after one line on standard error, with the logs left as they were,
// interrupted_status when a stop signal came before the append began, or 1.
// `finish` (when given) is done inside the append once both blocks are on
// the disk (append_all_or_nothing): its failure rolls the append back.
int close_stats(const stats_tables& stats, const run_parameters& par,
                const std::function<std::string()>& finish = nullptr);
void free_stats(stats_tables& stats);

double mean(const double* values, int length);
double stdev(const double* values, int length, double average);

// Share of a's edges that b lacks in either direction, over tours of
// `cities` cities: 0 for the same tour or its reverse, 1 for tours without a
// common edge.
double distance_between(const ant* a, const ant* b, int cities);
// Mean distance_between over all ordered pairs of distinct ants 0..n-1.
double calc_diversity(const ant* ants, int n, int cities, diversity_work& work);
