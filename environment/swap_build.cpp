// A build of the sequence under swaps: the tables of environment `index`
// from its placement, where the plain rebuild would move the coordinates
// and work every table out again from them (compute_distances with every
// factor 1, the float matrix, the candidate lists, the weights and their
// powers).
//
// Why the tables are the same, bit for bit: a rounded length depends on
// the two cities' coordinates alone, by the same operations whichever
// cities hold them, so moved cities i and j have the rounded length of the
// instance cities they stand on, euclidean_[placed_at[i]][placed_at[j]]
// (and the float matrix's single-precision one likewise,
// Nodral::moved_costs). With every factor 1.0 the distance is that length
// times 1.0, and its power the one free_flow_power_of gives that length,
// which the sequence holds per length or per pair already. The candidate
// lists are sorted from the new distances as any build's are, so their
// ties go to the lower city number of this environment.
#include <algorithm>

#include "environment/candidate_lists.h"
#include "environment/traffic_sequence.h"

void environment_sequence::build_swapped(environment& env, int index) {
  env.placed_at = swaps_->placement(index);
  const int n = env.cities;
  const int* const at = env.placed_at.data();
  const double* const by_length = free_flow_of_length_.empty() ? nullptr : free_flow_of_length_.data();
  const double* const* const free_flow = by_length != nullptr ? nullptr : free_flow_table();
  for (int i = 0; i < n; i++) {
    const int a = at[i];
    const int* const lengths = euclidean_[a];
    double* const distances = env.distances[i];
    double* const powers = env.heuristic_power[i];
    for (int j = 0; j < n; j++) {
      const int b = at[j];
      const int length = lengths[b];
      distances[j] = static_cast<double>(length) * 1.0;
      // free_flow_power_ holds the lower triangle only.
      powers[j] = by_length != nullptr ? by_length[length] : free_flow[std::max(a, b)][std::min(a, b)];
    }
  }
  if (table_.task == n)
    table_.moved_costs(at, env.d);
  else
    env.d.symmetric = false;  // not filled here: claim nothing about it
  kept_or_computed(kept_lists_, index, env.nn_list[0],
                   [&] { compute_nn_lists(env, sort_keys_.data(), sort_cities_.data()); });
}
