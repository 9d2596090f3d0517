#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "colony/candidates.h"
#include "colony/colony.h"
#include "environment/instance.h"
#include "environment/kept.h"
#include "environment/matrix.h"
#include "environment/traffic.h"

double* nn_total = nullptr;
bool candidate_weights_monotone = false;

namespace {

// What depends only on `distances` is rebuilt when the environment changes,
// not at every iteration: the same inputs give the same lists and weights.
int cached_environment = -1;
double** heuristic_power = nullptr;  // pow(heuristic, beta) of every pair
double** free_flow_power = nullptr;  // the same without traffic, NaN until first needed
int* sort_keys = nullptr;            // work arrays of compute_nn_lists
int* sort_cities = nullptr;

// The lists and powers of a trial's k-th environment are the same in every
// trial of the run (see environment_index): those of the first trial are
// kept and copied back in the later ones.
struct kept_key {
  int sequence, cities, depth;
  double beta;
};
kept_key kept_for{-1, 0, 0, 0.0};
kept_blocks kept_lists;   // per environment index, the nn_list block
kept_blocks kept_powers;  // per environment index, the heuristic_power block

void check_kept_key() {
  const kept_key key{environment_sequence, problem_size, nn_depth, beta};
  if (key.sequence == kept_for.sequence && key.cities == kept_for.cities &&
      key.depth == kept_for.depth && key.beta == kept_for.beta)
    return;
  const std::size_t cities = static_cast<std::size_t>(problem_size);
  drop_blocks(kept_lists, cities * static_cast<std::size_t>(nn_depth) * sizeof(int));
  drop_blocks(kept_powers, cities * cities * sizeof(double));
  kept_for = key;
}

// Fills `matrix` (one contiguous block of kept.block_bytes) for environment
// `index`: from its kept block, else by `compute`, keeping the result.
void kept_or_computed(kept_blocks& kept, int index, void* matrix, void (*compute)()) {
  if (const void* block = kept_block(kept, index)) {
    std::memcpy(matrix, block, kept.block_bytes);
    return;
  }
  compute();
  if (void* block = keep_block(kept, index)) std::memcpy(block, matrix, kept.block_bytes);
}

// A pair without traffic (factor exactly 1.0) has the same weight, and so
// the same heuristic power, in every environment: that power is computed
// once. `distances`, and so `heuristic`, is symmetric bit for bit, so one
// power serves both directions of a pair.
void compute_heuristic_power() {
  for (int i = 0; i < problem_size; i++)
    for (int j = 0; j <= i; j++) {
      double power;
      if (traffic_factors[i][j] != 1.0) {
        power = std::pow(heuristic[i][j], beta);
      } else {
        if (std::isnan(free_flow_power[i][j])) free_flow_power[i][j] = std::pow(heuristic[i][j], beta);
        power = free_flow_power[i][j];
      }
      heuristic_power[i][j] = power;
      heuristic_power[j][i] = heuristic[j][i] == heuristic[i][j] ? power : std::pow(heuristic[j][i], beta);
    }
}

void refresh_environment_caches() {
  if (cached_environment == environment_version) return;
  cached_environment = environment_version;
  if (heuristic_power == nullptr) {
    heuristic_power = generate_2D_matrix_double(problem_size, problem_size);
    free_flow_power = generate_2D_matrix_double(problem_size, problem_size);
    for (int i = 0; i < problem_size; i++)
      for (int j = 0; j < problem_size; j++) free_flow_power[i][j] = std::nan("");
  }
  check_kept_key();
  kept_or_computed(kept_lists, environment_index, nn_list[0], compute_nn_lists);
  init_heuristic_info();
  kept_or_computed(kept_powers, environment_index, heuristic_power[0], compute_heuristic_power);
}

}  // namespace

void free_candidate_caches() {
  free_2D_matrix(heuristic_power);
  free_2D_matrix(free_flow_power);
  heuristic_power = nullptr;
  free_flow_power = nullptr;
  std::free(nn_total);
  std::free(sort_keys);
  std::free(sort_cities);
  nn_total = nullptr;
  sort_keys = sort_cities = nullptr;
  cached_environment = -1;
  drop_blocks(kept_lists, 0);
  drop_blocks(kept_powers, 0);
  kept_for = kept_key{-1, 0, 0, 0.0};
}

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

void compute_nn_lists() {
  if (sort_keys == nullptr) {
    sort_keys = static_cast<int*>(checked_calloc(static_cast<std::size_t>(problem_size), sizeof(int)));
    sort_cities = static_cast<int*>(checked_calloc(static_cast<std::size_t>(problem_size), sizeof(int)));
  }
  for (int i = 0; i < problem_size; i++) {
    for (int j = 0; j < problem_size; j++) {
      sort_keys[j] = static_cast<int>(distances[i][j]);
      sort_cities[j] = j;
    }
    sort_keys[i] = INT_MAX;  // the city itself sorts last
    sort_prefix(sort_keys, sort_cities, 0, problem_size - 1, nn_depth);
    for (int k = 0; k < nn_depth; k++) nn_list[i][k] = sort_cities[k];
  }
}

void init_heuristic_info() {
  for (int i = 0; i < problem_size; i++)
    for (int j = 0; j < problem_size; j++) heuristic[i][j] = 1.0 / (1e-24 + distances[i][j]);
}

// pow(p, 1.0) is p exactly, so with alpha = 1 the pheromone is used as it is;
// the heuristic power is the cached pow(heuristic, beta).
void compute_total_info() {
  refresh_environment_caches();
  if (nn_total == nullptr)
    nn_total = static_cast<double*>(
        checked_calloc(static_cast<std::size_t>(problem_size) * nn_depth, sizeof(double)));
  bool monotone = true;
  for (int i = 0; i < problem_size; i++) {
    const double* trail = pheromone[i];
    const double* power = heuristic_power[i];
    double* row = total[i];
    if (alpha == 1.0)
      for (int j = 0; j < problem_size; j++) row[j] = trail[j] * power[j];
    else
      for (int j = 0; j < problem_size; j++) row[j] = std::pow(trail[j], alpha) * power[j];
    double* candidates = nn_total + static_cast<std::size_t>(i) * nn_depth;
    for (int k = 0; k < nn_depth; k++) {
      candidates[k] = row[nn_list[i][k]];
      monotone = monotone && candidates[k] >= 0.0;
    }
  }
  candidate_weights_monotone = monotone;
}
