// Zero-filled matrices held as arrays of row pointers over one contiguous
// block, and an allocation that ends the run cleanly when memory runs out.
#pragma once

#include <cstddef>

// calloc that prints one line and ends the process with status 2 on failure.
void* checked_calloc(std::size_t count, std::size_t size);

double** generate_2D_matrix_double(int rows, int cols);
int** generate_2D_matrix_int(int rows, int cols);

// Releases a matrix made by the generators above; null is ignored.
void free_2D_matrix(double** matrix);
void free_2D_matrix(int** matrix);
