#include <vector>

#include "colony/colony.h"
#include "environment/instance.h"
#include "stats/stats.h"

double distance_between(const ant* a, const ant* b) {
  std::vector<int> position(static_cast<std::size_t>(problem_size));
  for (int i = 0; i < problem_size; i++) position[b->tour[i]] = i;
  int shared = 0;
  for (int i = 0; i < problem_size; i++) {
    const int c = a->tour[i];
    const int d = a->tour[i + 1];
    const int p = position[c];
    const int q = p == 0 ? problem_size - 1 : p - 1;
    if (b->tour[p + 1] == d)
      shared++;
    else if (b->tour[q] == d)
      shared++;
  }
  return 1.0 - static_cast<double>(shared) / problem_size;
}

namespace {

std::vector<int> successor;    // per ant, per city: the next city of its tour
std::vector<int> predecessor;  // per ant, per city: the previous city
std::vector<double> pair_distance;

// Edges of a that b holds in either direction: the count distance_between
// makes, from arrays built once per ant instead of an index per pair.
int shared_edges(const int* succ_a, const int* succ_b, const int* pred_b) {
  int shared = 0;
  for (int c = 0; c < problem_size; c++)
    shared += (succ_a[c] == succ_b[c]) | (succ_a[c] == pred_b[c]);
  return shared;
}

}  // namespace

void free_diversity_buffers() {
  std::vector<int>().swap(successor);
  std::vector<int>().swap(predecessor);
  std::vector<double>().swap(pair_distance);
}

// The same double as summing distance_between(i, j) over i, then j != i:
// a pair's count is symmetric, so it is computed once, and the sum is still
// taken in that order.
double calc_diversity(int n) {
  const std::size_t cities = static_cast<std::size_t>(problem_size);
  successor.resize(static_cast<std::size_t>(n) * cities);
  predecessor.resize(static_cast<std::size_t>(n) * cities);
  pair_distance.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  for (int k = 0; k < n; k++) {
    const int* tour = ant_population[k].tour;
    int* succ = &successor[k * cities];
    int* pred = &predecessor[k * cities];
    for (int i = 0; i < problem_size; i++) {
      succ[tour[i]] = tour[i + 1];
      pred[tour[i]] = i == 0 ? tour[problem_size - 1] : tour[i - 1];
    }
  }
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      const int shared = shared_edges(&successor[i * cities], &successor[j * cities],
                                      &predecessor[j * cities]);
      const double distance = 1.0 - static_cast<double>(shared) / problem_size;
      pair_distance[i * n + j] = distance;
      pair_distance[j * n + i] = distance;
    }
  double sum = 0.0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      if (i != j) sum += pair_distance[i * n + j];
  return (1.0 / static_cast<double>(n * (n - 1))) * sum;
}
