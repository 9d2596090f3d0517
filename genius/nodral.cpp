#include "genius/nodral.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "environment/matrix.h"

namespace {

std::uint32_t bits_of(float x) {
  std::uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Whether d[i][j] and d[j][i] hold the same bits for every pair of cities
// 1..n. Read in square tiles, so that the column side of a tile stays in
// the cache. It is paid once per environment and saves a second set of
// neighbour lists at every local search.
bool same_both_ways(const FloatMatrix& d, int n) {
  constexpr int tile = 32;
  for (int i0 = 1; i0 <= n; i0 += tile) {
    const int i_last = std::min(n, i0 + tile - 1);
    for (int j0 = i0; j0 <= n; j0 += tile) {
      const int j_last = std::min(n, j0 + tile - 1);
      for (int i = i0; i <= i_last; i++) {
        const float* row = d[i];
        for (int j = std::max(j0, i + 1); j <= j_last; j++)
          if (bits_of(row[j]) != bits_of(d[j][i])) return false;
      }
    }
  }
  return true;
}

}  // namespace

int table_slots(int n) { return n + 1 > 501 ? n + 1 : 501; }

void Nodral::reserve(int n) {
  const int wanted = table_slots(n);
  if (wanted <= slots) return;
  release();
  slots = wanted;
  const std::size_t cells = static_cast<std::size_t>(slots) * static_cast<std::size_t>(slots);
  g = static_cast<coord*>(checked_calloc(static_cast<std::size_t>(slots), sizeof(coord)));
  d.cells = static_cast<float*>(checked_calloc(cells, sizeof(float)));
  d.stride = slots;
  rounded = static_cast<int*>(checked_calloc(cells, sizeof(int)));
}

void Nodral::release() {
  std::free(g);
  std::free(d.cells);
  std::free(rounded);
  g = nullptr;
  d = FloatMatrix{};
  rounded = nullptr;
  lengths_current = false;
  odd_start.clear();
  odd_columns.clear();
  odd_current = false;
  slots = 0;
  task = 0;
}

void Nodral::xyvalues(int n, int cities, double x, double y) {
  reserve(n);
  task = n;
  g[cities + 1].x = static_cast<float>(x);
  g[cities + 1].y = static_cast<float>(y);
  lengths_current = false;
  odd_current = false;
}

// Every step in single precision, in this order; the length is rounded the
// TSPLIB way (0.5 + r, truncated) and then weighted in double precision.
// The rounded length depends only on the coordinates, so it is computed
// once and reused at every change; the result is the same.
void Nodral::distances(double* const* factors) { distances(factors, d); }

void Nodral::distances(double* const* traffic_factors, FloatMatrix& out, bool factors_mirrored) {
  out.symmetric = false;
  if (task == 0) return;
  compute_lengths();
  for (int i = 1; i <= task; i++) {
    const int* lengths = rounded + static_cast<long>(i) * slots;
    const double* factors = traffic_factors[i - 1];
    float* row = out[i];
    for (int j = 1; j <= task; j++) {
      if (i == j) continue;
      const double w = static_cast<double>(lengths[j]) * factors[j - 1];
      row[j] = static_cast<float>(w);
    }
  }
  // The rounded lengths are symmetric by construction ((a - b)^2 and
  // (b - a)^2 are the same float), so each pair's two cells are the same
  // double product, rounded alike, when its two factors are the same.
  out.symmetric = factors_mirrored || same_both_ways(out, task);
}

// Each pair's cost is the one distances() writes into its cell [i][j],
// j < i; [j][i] is the same product of the same (symmetric) rounded length
// and of the factor distances() would read from [j][i], which is the same
// double when the factors are mirrored: so the one float is copied there.
// The copies are made for bands of rows just written (mirror_rows_of).
void Nodral::lower_row(int i, const double* factors, FloatMatrix& out) {
  if (i == 1) {
    out.symmetric = false;
    compute_lengths();
  }
  const int* lengths = rounded + static_cast<long>(i) * slots;
  float* row = out[i];
  for (int j = 1; j < i; j++) {
    const double w = static_cast<double>(lengths[j]) * factors[j - 1];
    row[j] = static_cast<float>(w);
  }
  mirror_band_of(i, out);
}

void Nodral::compare_lengths(const int* const* lengths) {
  compute_lengths();
  odd_start.assign(static_cast<std::size_t>(task) + 2, 0);
  odd_columns.clear();
  for (int i = 1; i <= task; i++) {
    const int* here = rounded + static_cast<long>(i) * slots;
    for (int j = 1; j < i; j++)
      if (here[j] != lengths[i - 1][j - 1]) odd_columns.push_back(j);
    odd_start[static_cast<std::size_t>(i) + 1] = static_cast<int>(odd_columns.size());
  }
  odd_current = true;
}

void Nodral::lower_row(int i, const double* factors, const double* weights, FloatMatrix& out) {
  if (!odd_current) {
    lower_row(i, factors, out);
    return;
  }
  if (i == 1) out.symmetric = false;
  float* row = out[i];
  for (int j = 1; j < i; j++) row[j] = static_cast<float>(weights[j - 1]);
  const int* const lengths = rounded + static_cast<long>(i) * slots;
  for (int k = odd_start[static_cast<std::size_t>(i)]; k < odd_start[static_cast<std::size_t>(i) + 1]; k++) {
    const int j = odd_columns[static_cast<std::size_t>(k)];
    const double w = static_cast<double>(lengths[j]) * factors[j - 1];
    row[j] = static_cast<float>(w);
  }
  mirror_band_of(i, out);
}

// A rounded length depends only on the two cities' coordinates, so moved
// cities have the one computed for the cities they stand on; times the
// factor 1.0 in double, as distances() weights it. `rounded` is symmetric
// (see distances()), so the matrix is too.
void Nodral::moved_costs(const int* placed_at, FloatMatrix& out) {
  out.symmetric = false;
  if (task == 0) return;
  compute_lengths();
  for (int i = 1; i <= task; i++) {
    const int* lengths = rounded + static_cast<long>(placed_at[i - 1] + 1) * slots;
    float* row = out[i];
    for (int j = 1; j <= task; j++) {
      if (i == j) continue;
      const double w = static_cast<double>(lengths[placed_at[j - 1] + 1]) * 1.0;
      row[j] = static_cast<float>(w);
    }
  }
  out.symmetric = true;
}

void Nodral::mirror_band_of(int i, FloatMatrix& out) {
  constexpr int band = 16;  // rows [1, 17), [17, 33), ...
  const bool last = i == task;
  if (i % band == 0 || last) {
    const int band_start = (i - 1) / band * band + 1;
    mirror_rows_of([&out](int r) { return out[r]; }, 1, band_start, i + 1);
  }
  if (last) out.symmetric = true;
}

void Nodral::compute_lengths() {
  if (!lengths_current) {
    lengths_current = true;
    for (int i = 1; i <= task; i++)
      for (int j = 1; j <= task; j++) {
        if (i == j) continue;
        const float dx = g[i].x - g[j].x;
        const float sx = dx * dx;
        const float dy = g[i].y - g[j].y;
        const float sy = dy * dy;
        const float s = sy + sx;
        const float r = std::sqrt(s);
        const float e = 0.5f + r;
        rounded[static_cast<long>(i) * slots + j] = static_cast<int>(e);
      }
  }
}
