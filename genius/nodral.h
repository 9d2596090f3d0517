// The city table of the local search: single-precision coordinates, each
// city's element in the linked tour, and a float cost matrix carrying the
// same traffic factors as the colony's matrix. Cities are numbered 1..n;
// slot 0 of every table stays empty.
#pragma once

#include <vector>

struct tourneelem;

// One city of the table.
struct coord {
  float x;                  // x coordinate, rounded to single precision
  float y;                  // y coordinate
  tourneelem* ptrtourne;    // the city's element in the linked tour, or null
};

// A square float matrix over one block; d[i][j] is the cost from i to j.
struct FloatMatrix {
  float* cells = nullptr;
  int stride = 0;  // slots per row
  // Set only by the code that fills the matrix, once it has checked that
  // d[i][j] and d[j][i] hold the same bits for every pair of the filled
  // cities; whoever writes cells afterwards must clear it. The local search
  // then builds one set of neighbour lists for both directions.
  bool symmetric = false;
  float* operator[](int row) const { return cells + static_cast<long>(row) * stride; }
};

// Slots of the local search's tables: 501 (cities up to 500), more for a
// larger instance.
int table_slots(int n);

class Nodral {
 public:
  int task = 0;         // number of cities n
  coord* g = nullptr;   // slots cities, 1..n used
  FloatMatrix d;        // slots x slots, row and column 0 and the diagonal stay 0
  int slots = 0;        // size of g and of each row of d

  // Sets the city count and city `cities` (0-based) to (x, y) in single precision.
  void xyvalues(int n, int cities, double x, double y);
  // Recomputes d[i][j], i != j, from the coordinates and the 0-based
  // traffic factors; the second form writes `out` (as wide as d) instead.
  // Either sets the matrix's `symmetric` from a check of what it wrote,
  // unless the caller has just written every pair's factor into both of
  // its cells (`factors_mirrored`): the matrix is then symmetric without one.
  void distances(double* const* factors);
  void distances(double* const* factors, FloatMatrix& out, bool factors_mirrored = false);
  // The same matrix as distances(factors, out, true), for factors written
  // into both cells of every pair, read from the lower triangle only, a row
  // at a time, for a build that works out each row's factors just before:
  // row i's cells out[i][j], j < i, from factors[j - 1] (the 0-based factors
  // of row i - 1), for i = 1..task in order. Each pair is worked out once;
  // each band of rows is mirrored once complete, and the matrix is marked
  // symmetric after row task.
  void lower_row(int i, const double* factors, FloatMatrix& out);
  // Notes the pairs whose rounded length here differs from the caller's
  // `lengths` (0-based, n x n; read for j < i only): rare, as both are the
  // same distance rounded, here in single precision.
  void compare_lengths(const int* const* lengths);
  // lower_row for a caller who has the row's weights already,
  // weights[j - 1] = lengths[i - 1][j - 1] * factors[j - 1] in double, with
  // the lengths last given to compare_lengths: a pair whose rounded length
  // is the same has the float of that weight as its cost (the same
  // product), so only the noted pairs are worked out from their factors,
  // and the rounded lengths are not read. Without a current comparison
  // (none made, or the coordinates set since) it is lower_row.
  void lower_row(int i, const double* factors, const double* weights, FloatMatrix& out);
  // The matrix distances(factors, out) gives with every factor 1.0 once
  // each city c (0-based) has been given the coordinates city placed_at[c]
  // has here, without moving them: the cost of cities i and j is the
  // rounded length of the cities they stand on. Marks it symmetric.
  void moved_costs(const int* placed_at, FloatMatrix& out);
  // Releases the tables (end of the run).
  void release();

 private:
  void reserve(int n);
  void compute_lengths();  // `rounded` from the coordinates, unless current
  int* rounded = nullptr;        // per pair, the rounded single-precision length
  bool lengths_current = false;  // `rounded` matches the coordinates
  void mirror_band_of(int i, FloatMatrix& out);  // after row i: the band's copies, once it is complete
  // compare_lengths: per row i, its columns j < i whose lengths differ,
  // odd_columns[odd_start[i]..odd_start[i + 1]); current until the
  // coordinates are set again.
  std::vector<int> odd_start, odd_columns;
  bool odd_current = false;
};
