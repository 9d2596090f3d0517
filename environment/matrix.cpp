#include "environment/matrix.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

void out_of_memory(const char* what) {
  // Threads that run out together print one line between them: the first
  // takes the lock and ends the process; the others wait for that.
  static std::mutex ending;
  ending.lock();
  std::fflush(stdout);
  std::fprintf(stderr, "quorlan: out of memory (%s)\n", what);
  std::fflush(stderr);
  std::_Exit(2);
}

void* checked_calloc(std::size_t count, std::size_t size) {
  void* block = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
  if (block == nullptr) {
    char what[64];
    std::snprintf(what, sizeof what, "%zu x %zu bytes", count, size);
    out_of_memory(what);
  }
  return block;
}

namespace {

template <typename T>
T** generate_matrix(int rows, int cols) {
  T** matrix = static_cast<T**>(checked_calloc(static_cast<std::size_t>(rows), sizeof(T*)));
  T* block = static_cast<T*>(
      checked_calloc(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), sizeof(T)));
  matrix[0] = block;  // also for zero rows, so that free_matrix finds the block
  for (int i = 0; i < rows; i++) matrix[i] = block + static_cast<std::size_t>(i) * cols;
  return matrix;
}

template <typename T>
void free_matrix(T** matrix) {
  if (matrix == nullptr) return;
  std::free(matrix[0]);
  std::free(matrix);
}

}  // namespace

double** generate_2D_matrix_double(int rows, int cols) { return generate_matrix<double>(rows, cols); }
int** generate_2D_matrix_int(int rows, int cols) { return generate_matrix<int>(rows, cols); }
void free_2D_matrix(double** matrix) { free_matrix(matrix); }
void free_2D_matrix(int** matrix) { free_matrix(matrix); }
