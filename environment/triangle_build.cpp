#include "environment/triangle_build.h"

#include <algorithm>

#include "environment/matrix.h"

void mirror_rows(double* const* matrix, int first, int end) {
  mirror_rows_of([matrix](int r) { return matrix[r]; }, 0, first, end);
}

void mirror_lower_triangle(double* const* matrix, int n) {
  for (int first = 0; first < n; first += mirror_band) mirror_rows(matrix, first, std::min(n, first + mirror_band));
}

void mirror_last_band(double* const* matrix, int n) {
  if (n > 0) mirror_rows(matrix, (n - 1) / mirror_band * mirror_band, n);
}

bool symmetric_lengths(const int* const* lengths, int n) {
  for (int i = 0; i < n; i++)
    for (int j = 0; j < i; j++)
      if (lengths[i][j] != lengths[j][i]) return false;
  return true;
}
