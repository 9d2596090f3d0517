// Zero-filled matrices held as arrays of row pointers over one contiguous
// block, and an allocation that ends the run cleanly when memory runs out.
#pragma once

#include <cstddef>

// Prints "quorlan: out of memory (what)" and ends the process with status
// 2 at once: the console lines printed so far are flushed, but nothing else
// runs, as other threads may still be using what exit's clean-up would
// destroy. No log is written then, so none gets a partial block.
[[noreturn]] void out_of_memory(const char* what);

// calloc that ends the process through out_of_memory on failure.
void* checked_calloc(std::size_t count, std::size_t size);

double** generate_2D_matrix_double(int rows, int cols);
int** generate_2D_matrix_int(int rows, int cols);

// Releases a matrix made by the generators above; null is ignored.
void free_2D_matrix(double** matrix);
void free_2D_matrix(int** matrix);

// Copies the lower-triangle cells of rows first..end - 1 onto the upper
// triangle of a square matrix whose rows and columns start at `lowest`:
// row(j)[i] = row(i)[j] for first <= i < end, lowest <= j < i. Rows just
// written are still in the cache, and each destination row j takes one
// contiguous run of cells.
template <class Row>
void mirror_rows_of(Row row, int lowest, int first, int end) {
  for (int j = lowest; j < end - 1; j++) {
    auto* const to = row(j);
    for (int i = first > j + 1 ? first : j + 1; i < end; i++) to[i] = row(i)[j];
  }
}
