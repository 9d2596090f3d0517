// The environments of a trial built the plain way, each table cell by cell
// in the order first written down: the environment stream (rand itself)
// from the run's environment seed, add_random_change into both cells of every pair,
// compute_distances (with the city table's float matrix), the candidate
// lists by the full sort of every row, init_heuristic_info and pow of
// every weight. The sequence's builds (environment/traffic_sequence.h)
// must give the same bits in every table a trial reads.
#pragma once

#include <memory>

#include "driver/quorlan.h"
#include "environment/instance.h"
#include "environment/traffic.h"
#include "genius/nodral.h"

namespace reference {

// nn_list by candidate_lists::sort over every city of each row.
void nn_lists(environment& env);
// heuristic_power = pow(heuristic, beta) of every pair.
void heuristic_power(environment& env, double beta);

class plain_environments {
 public:
  // For the instance and its city table, which must outlive this; the
  // table's float matrix is filled into each environment.
  plain_environments(const run_parameters& par, const instance& problem, int nn_depth, Nodral& table);
  ~plain_environments();
  plain_environments(const plain_environments&) = delete;
  plain_environments& operator=(const plain_environments&) = delete;

  // Environment `index` of a trial, valid until the next call: drawn on
  // from the one before when that was the last asked for, else from the
  // stream's start (srand of the environment seed). Nothing else may draw from rand in between.
  const environment& at(int index);

 private:
  const run_parameters& par_;
  Nodral& table_;
  std::unique_ptr<environment> env_;
  int** euclidean_ = nullptr;
  int position_ = -1;  // the environment env_ holds; -1: none yet
};

}  // namespace reference
