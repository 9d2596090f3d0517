// The environments of an (instance, change degree) as TSPLIB files with
// explicit integer weights, for solvers that work out each environment's
// optimal tour.
//
// The weight of an edge is what the colony's tour length adds for it from
// a running length of 0: its double weight truncated toward zero. The
// colony truncates the running sum instead (fitness_evaluation), and
// trunc(L + d) in double can exceed L + trunc(d) when d lies just below a
// whole number and L is large enough for the sum to round up to it. So a
// tour's per-edge sum never exceeds its length in the program, and can be
// short of it; a tour found on these weights is scored again with the
// colony's own evaluation (tour_scoring.h).
#pragma once

#include <cstdio>
#include <string>

// Where the weights come from, for the file's COMMENT line.
struct export_provenance {
  std::string instance_name;    // the instance file's name, without its folder
  std::string instance_sha256;  // of the instance file's bytes
  std::string change_degree;    // as the logs write it, two decimals
  int environment_seed = 1;     // --environment-seed
  int environment = 0;          // 0: a trial's first environment
};

// The environment's name, its file's without ".tsp":
// <instance>_D_<degree>_E_<environment>, with "_environment-seed_<seed>"
// before _D_ for another seed than the design's, as the log names have it.
std::string export_name(const export_provenance& provenance);

enum class matrix_format { full_matrix, lower_diag_row };

// What the program's tour length counts for one edge of double weight
// `distance` (>= 0) at the start of a tour.
inline int edge_weight(double distance) { return static_cast<int>(0.0 + distance); }

// SHA-256 of the weights written as LOWER_DIAG_ROW text: row i holds the
// weights of (i, 0) .. (i, i), one blank between numbers, a line feed
// after each row. The same whichever format the file is written in.
std::string weights_sha256(const double* const* distances, int cities);

// Writes one environment as a TSPLIB file; false on a write error.
bool write_tsplib(std::FILE* file, const export_provenance& provenance, const double* const* distances,
                  int cities, matrix_format format);
