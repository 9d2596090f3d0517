#include "environment/candidate_lists.h"

#include <climits>

namespace candidate_lists {

void swap(int* v, int* v2, int i, int j) {
  int tmp = v[i];
  v[i] = v[j];
  v[j] = tmp;
  tmp = v2[i];
  v2[i] = v2[j];
  v2[j] = tmp;
}

// The order of equal keys follows from exactly these exchanges, including
// the first recursive range ending at `last` itself; the candidate lists,
// and through them every ant's choice, depend on it.
void sort(int* v, int* v2, int left, int right) {
  if (left >= right) return;
  swap(v, v2, left, (left + right) / 2);
  int last = left;
  for (int i = left + 1; i <= right; i++)
    if (v[i] < v[left]) swap(v, v2, ++last, i);
  swap(v, v2, left, last);
  sort(v, v2, left, last);
  sort(v, v2, last + 1, right);
}

namespace {

// `sort` restricted to what lands in positions below `limit`: a range that
// starts at or beyond the limit is only permuted within itself, so leaving
// it unsorted changes none of the first `limit` entries.
void sort_prefix(int* v, int* v2, int left, int right, int limit) {
  if (left >= right || left >= limit) return;
  swap(v, v2, left, (left + right) / 2);
  int last = left;
  for (int i = left + 1; i <= right; i++)
    if (v[i] < v[left]) swap(v, v2, ++last, i);
  swap(v, v2, left, last);
  sort_prefix(v, v2, left, last, limit);
  sort_prefix(v, v2, last + 1, right, limit);
}

}  // namespace

}  // namespace candidate_lists

void compute_nn_lists(environment& env, int* sort_keys, int* sort_cities) {
  const int n = env.cities;
  const int depth = env.nn_depth;
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      sort_keys[j] = static_cast<int>(env.distances[i][j]);
      sort_cities[j] = j;
    }
    sort_keys[i] = INT_MAX;  // the city itself sorts last
    candidate_lists::sort_prefix(sort_keys, sort_cities, 0, n - 1, depth);
    for (int k = 0; k < depth; k++) env.nn_list[i][k] = sort_cities[k];
  }
}

void init_heuristic_info(environment& env) {
  for (int i = 0; i < env.cities; i++)
    for (int j = 0; j < env.cities; j++) env.heuristic[i][j] = 1.0 / (1e-24 + env.distances[i][j]);
}
