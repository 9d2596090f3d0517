// How a build fills an environment's double tables: every pair is worked
// out once, on the lower triangle (j <= i) row by row, and every band of
// rows is copied onto the upper triangle while it is still in the cache,
// each destination row getting one contiguous run. The plain passes over
// every cell (compute_distances, init_heuristic_info and pow of every
// weight, which the twin test builds) write the mirrored cell [j][i]
// column by column, one cache line (and often one page) per cell. The
// factors are drawn into the lower triangle only (draw_lower_factors), or
// read from kept draws a row at a time into a buffer of one row, just
// before the row is used: this fill and the float matrix's
// (Nodral::lower_row) read no other factors. Each row is worked for all
// three tables while it is in the cache: its factors, then its distances
// and powers, then its float costs.
//
// Why the tables are the same, bit for bit, in every cell as the plain
// passes': the rounded lengths are symmetric (x_i - x_j is exactly
// -(x_j - x_i) under round-to-nearest, so the squares are the same doubles,
// added in the same order, with the same root), and add_random_change
// writes each pair's factor into both of its cells, the one this form
// reads. So distances[j][i] is the same product as distances[i][j], the
// two weights are the same quotient, and their powers the same pow. The
// pow calls are one per pair of the lower triangle whose factor is not
// 1.0, in row order, so a build of one environment makes the same calls in
// the same order as any other: the sequence keeps their results and gives
// them back in that order. A pair without traffic (factor exactly 1.0)
// gets the power its rounded length alone gives, worked out once per
// length by the same expression as the plain form's per pair. The float
// matrix's cost of a pair is float(length * factor) in double with its
// single-precision rounded length: where that length is the double one's,
// it is the float of the pair's distance, the same product; the few other
// pairs are worked out from their own length.
#pragma once

#include "environment/traffic.h"
#include "genius/nodral.h"

// Rows are worked and mirrored in bands of this many: the band just
// written is still in the cache when its cells are copied out.
constexpr int mirror_band = 16;

// Copies the lower-triangle cells of rows first..end - 1 onto the upper
// triangle: matrix[j][i] = matrix[i][j] for first <= i < end, j < i.
void mirror_rows(double* const* matrix, int first, int end);
// The same for the last band of rows (the rows from the last multiple of
// mirror_band on), once a banded pass has written them.
void mirror_last_band(double* const* matrix, int n);

// distances and heuristic_power of every pair j <= i, and the float
// matrix's cells, in one pass over the rows of the lower triangle, each
// band mirrored once complete. For each row i, `row_factors(i, factors,
// busy)` points `factors` at the row's factors, factors[0..i] (read from
// kept draws into a buffer, or found in the table), puts the columns whose
// factor is not 1.0 in `busy`, in column order, and returns their count;
// the row is then used while it is in the cache.
// distances = rounded length * factor, the weight 1 / (1e-24 + distance),
// and its power power(weight) for a pair whose factor is not 1.0 (one call
// per such pair, in row order), else the power of its rounded length alone:
// free_flow_of_length[length] or, when that is null, free_flow_power[i][j]
// (the same value, kept per pair). The weights themselves are not stored:
// nothing reads them after a build. The float matrix is filled by `costs`
// (Nodral::lower_row), unless it is null, from the row's distances: `costs`
// must have compared its lengths with `euclidean` (Nodral::compare_lengths).
// `busy` is a work array of env.cities entries.
template <class RowFactors, class Power>
void fill_by_triangle(environment& env, const int* const* euclidean, const double* free_flow_of_length,
                      const double* const* free_flow_power, RowFactors row_factors, Nodral* costs, int* busy,
                      Power power) {
  const int n = env.cities;
  for (int i = 0; i < n; i++) {
    if (i > 0 && i % mirror_band == 0) {
      mirror_rows(env.distances, i - mirror_band, i);
      mirror_rows(env.heuristic_power, i - mirror_band, i);
    }
    const double* factors = nullptr;
    const int busy_count = row_factors(i, factors, busy);
    const int* const lengths = euclidean[i];
    double* const distances = env.distances[i];
    double* const powers = env.heuristic_power[i];
    for (int j = 0; j <= i; j++) distances[j] = static_cast<double>(lengths[j]) * factors[j];
    if (free_flow_of_length != nullptr) {
      for (int j = 0; j <= i; j++) powers[j] = free_flow_of_length[lengths[j]];
    } else {
      const double* const free_flow = free_flow_power[i];
      for (int j = 0; j <= i; j++) powers[j] = free_flow[j];
    }
    if (costs != nullptr) costs->lower_row(i + 1, factors, distances, env.d);
    for (int k = 0; k < busy_count; k++) {
      const int j = busy[k];
      powers[j] = power(1.0 / (1e-24 + distances[j]));
    }
  }
  mirror_last_band(env.distances, n);
  mirror_last_band(env.heuristic_power, n);
}

// For fill_by_triangle, from factors already in the table: the row's
// columns whose factor is not 1.0, noted without a branch (they fall at
// random).
inline int busy_columns(const double* factors, int row, int* busy) {
  int count = 0;
  for (int j = 0; j <= row; j++) {
    busy[count] = j;
    count += factors[j] != 1.0;
  }
  return count;
}
