// The environments of a trial under swaps, built the plain way: the pair
// count from the degree's two decimals as written, the partial
// Fisher-Yates shuffle over rand() itself from srand(seed), the pairs'
// coordinates exchanged in a copy of the instance, and then every table
// worked out again from the moved coordinates (the rounded lengths,
// compute_distances with every factor 1 and the city table's float matrix
// from coordinates moved the same way, the candidate lists by the full
// sort of every row, init_heuristic_info and pow of every weight). The
// sequence's builds under swaps (environment/swap_build.cpp) must give the
// same bits in every table a trial reads.
#pragma once

#include <memory>
#include <vector>

#include "driver/quorlan.h"
#include "environment/instance.h"
#include "environment/traffic.h"
#include "genius/nodral.h"

namespace reference {

// floor(D * n / 2) from D printed with two decimals, in integers.
int swap_pair_count(double change_degree, int cities);

// One change's shuffle of 0 .. n - 1 (its first 2 * pairs entries are the
// pairs), drawn from rand().
std::vector<int> swap_order(int cities, int pairs);

// The placements of environments 0 .. last from srand(seed): city c of
// environment m stands where instance city placements[m][c] stands.
std::vector<std::vector<int>> swap_placements(int cities, double change_degree, unsigned seed, int last);

class plain_swap_environments {
 public:
  // For the instance and a city table of the test's own, whose coordinates
  // each environment moves; both must outlive this.
  plain_swap_environments(const run_parameters& par, const instance& problem, int nn_depth, Nodral& table);

  // Environment `index` of a trial (under a cycle, index mod cycle), from
  // srand of the environment seed on, valid until the next call.
  const environment& at(int index);

 private:
  const run_parameters& par_;
  const instance& problem_;
  Nodral& table_;
  std::unique_ptr<environment> env_;
};

}  // namespace reference
