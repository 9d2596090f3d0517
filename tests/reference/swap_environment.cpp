/*
 * Replays a trial's random city swaps from its seed and rebuilds one environment from the result.
 * The pair count fixes how many draws each shuffle takes from rand(), so changes must be replayed
 * in order, with no other rand() call between them.
 */
#include "tests/reference/swap_environment.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "environment/candidate_lists.h"
#include "environment/matrix.h"
#include "tests/reference/environment.h"

namespace reference {

int swap_pair_count(double change_degree, int cities) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", change_degree);
  int whole = 0, hundredths = 0;
  std::sscanf(text, "%d.%d", &whole, &hundredths);
  // For 0.25 and 51 cities the text is "0.25", giving 25 * 51 / 200 = 6 pairs.
  return (whole * 100 + hundredths) * cities / 200;
}

std::vector<int> swap_order(int cities, int pairs) {
  std::vector<int> order;
  for (int c = 0; c < cities; c++) order.push_back(c);
  // Needs 2 * pairs <= cities, or the modulus reaches zero. Entries before i stay fixed, so no
  // city falls in two pairs of one change.
  for (int i = 0; i < 2 * pairs; i++) {
    const int j = i + std::rand() % (cities - i);
    std::swap(order[i], order[j]);
  }
  return order;
}

std::vector<std::vector<int>> swap_placements(int cities, double change_degree, unsigned seed, int last) {
  std::srand(seed);
  const int pairs = swap_pair_count(change_degree, cities);
  std::vector<std::vector<int>> placements(1);
  for (int c = 0; c < cities; c++) placements[0].push_back(c);
  for (int m = 1; m <= last; m++) {
    // Each placement starts from the one before, so swaps accumulate.
    std::vector<int> next = placements.back();
    const std::vector<int> order = swap_order(cities, pairs);
    for (int p = 0; p < pairs; p++) std::swap(next[order[2 * p]], next[order[2 * p + 1]]);
    placements.push_back(next);
  }
  return placements;
}

plain_swap_environments::plain_swap_environments(const run_parameters& par, const instance& problem,
                                                 int nn_depth, Nodral& table)
    : par_(par), problem_(problem), table_(table),
      env_(std::make_unique<environment>(problem.problem_size, nn_depth)) {}

const environment& plain_swap_environments::at(int index) {
  // With a cycle of 5, index 7 gives environment 2; a cycle below 2 leaves the index as it is.
  const int m = par_.cycle >= 2 ? index % par_.cycle : index;
  const int n = problem_.problem_size;
  // The coordinates moved change by change, pair by pair.
  instance moved = problem_;
  std::vector<int> placed_at;
  for (int c = 0; c < n; c++) placed_at.push_back(c);
  // Reseeding on every call makes the result independent of which environments were asked for
  // earlier.
  std::srand(static_cast<unsigned>(par_.environment_seed));
  const int pairs = swap_pair_count(par_.change_degree, n);
  for (int change = 1; change <= m; change++) {
    const std::vector<int> order = swap_order(n, pairs);
    for (int p = 0; p < pairs; p++) {
      const int a = order[2 * p], b = order[2 * p + 1];
      std::swap(moved.init_objects[a].x, moved.init_objects[b].x);
      std::swap(moved.init_objects[a].y, moved.init_objects[b].y);
      // Exchanged along with the coordinates, so city a always has the instance coordinates of
      // city placed_at[a].
      std::swap(placed_at[a], placed_at[b]);
    }
  }
  environment& env = *env_;
  env.index = m;
  env.placed_at = placed_at;
  // The table must hold the moved coordinates before compute_distances is given it.
  for (int c = 0; c < n; c++) table_.xyvalues(n, c, moved.init_objects[c].x, moved.init_objects[c].y);
  int** lengths = euclidean_lengths(moved);
  initialize_traffic_factors(env);
  compute_distances(env, lengths, table_);
  free_2D_matrix(lengths);
  nn_lists(env);
  init_heuristic_info(env);
  heuristic_power(env, par_.beta);
  return env;
}

}  // namespace reference
