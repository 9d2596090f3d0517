/*
 * Mirrors finished bands of lower-triangle rows through mirror_rows_of.
 */
#include "environment/triangle_build.h"

#include "environment/matrix.h"

void mirror_rows(double* const* matrix, int first, int end) {
  mirror_rows_of([matrix](int r) { return matrix[r]; }, 0, first, end);
}

void mirror_last_band(double* const* matrix, int n) {
  // n - 1 keeps a full last band: n = 32 starts at 16, n = 33 at 32.
  if (n > 0) mirror_rows(matrix, (n - 1) / mirror_band * mirror_band, n);
}
