// The environment sequence of a run. Every trial restarts the environment
// stream, so the k-th environment of a trial is the same in every trial:
// each is built once, by whichever trial needs it first, and shared
// read-only by every trial in it at the same time. What is worth keeping
// once the last trial has left one (the draws, candidate lists and
// heuristic powers, within a budget) is kept here, so that a later trial
// sets the same tables again instead of drawing and sorting them anew.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "driver/quorlan.h"
#include "environment/kept.h"
#include "environment/kept_draws.h"
#include "environment/swap_changes.h"
#include "environment/traffic.h"
#include "genius/nodral.h"

struct instance;

// Choices fixed when a sequence is made. The program takes the defaults;
// tests make sequences with the others to compare.
struct sequence_options {
  // Whether the draws come from the program's copy of the environment
  // stream (rand_mirror.h) or from rand itself: the copy only where it gives
  // the library's values.
  bool draw_from_copy = true;
  // Bytes of packed draws kept for the later trials (0: every build draws).
  std::size_t kept_draws_budget = kept_budget;
};

class environment_sequence {
 public:
  // For the run's instance, read here only, and its city table, which must
  // outlive the sequence; `nn_depth` is the candidate-list length.
  environment_sequence(const run_parameters& par, const instance& problem, int nn_depth, Nodral& table,
                       const sequence_options& options = {});
  ~environment_sequence();
  environment_sequence(const environment_sequence&) = delete;
  environment_sequence& operator=(const environment_sequence&) = delete;

  // Environment `index` of a trial, from any thread. The handle keeps it
  // alive; every handle must be released before the sequence is destroyed.
  std::shared_ptr<const environment> at(int index);

 private:
  environment* build(int index);  // lock_ held
  // Under swaps: environment `index` from its placement (swap_build.cpp).
  // lock_ held.
  void build_swapped(environment& env, int index);
  // The draws of environment `index` into the lower triangle of the
  // factors (the build reads no other cell), kept for later trials while
  // they fit the budget; returns how many of the lower triangle's factors
  // are not 1.0. lock_ held.
  std::size_t set_factors(environment& env, int index);
  const packed_draws* kept_draws_of(int index) const;  // null: not kept
  // The draws from the stream, recording the codes in `record` when not
  // null; returns as set_factors. lock_ held.
  std::size_t draw_factors(environment& env, int index, unsigned short* record);
  void give_back(environment* env);             // a handle's last release

  const run_parameters par_;
  const bool draw_from_copy_;              // sequence_options, where the copy gives the library's values
  const std::size_t kept_draws_budget_;    // sequence_options
  const int cities_;  // the instance's problem_size
  const int nn_depth_;
  Nodral& table_;  // written only here, under lock_ (its rounded lengths and their comparison, on the first build)

  mutable std::mutex lock_;  // guards everything below and the environment stream
  std::vector<std::weak_ptr<const environment>> live_;  // per index
  std::vector<environment*> spare_;  // released environments, reused by the next build

  // Made by the constructor, read-only after.
  int** euclidean_ = nullptr;           // rounded lengths, from the instance's coordinates
  // pow(heuristic, beta) of a pair without traffic: per rounded length
  // (lengths below free_flow_lengths), else per pair of the lower triangle,
  // made by the first build when the lengths are longer.
  static constexpr int free_flow_lengths = 1 << 16;
  std::vector<double> free_flow_of_length_;
  double** free_flow_power_ = nullptr;
  double free_flow_power_of(int length) const;
  double* const* free_flow_table();  // free_flow_power_, made on first use. lock_ held.
  // Rewritten by every build.
  double** factors_ = nullptr;    // the drawn traffic factors of the environment being built (lower triangle)
  std::vector<double> row_factors_;  // one row of them, read from kept draws
  bool lengths_compared_ = false;   // the city table has compared its rounded lengths with euclidean_ (build)
  std::vector<int> sort_keys_, sort_cities_;  // work arrays of compute_nn_lists (the first also of fill_by_triangle)

  // A pair's factor is 1.0 or 1.0 plus the value of a step k below 10000,
  // so k (or no_traffic) is kept and the factor rebuilt from it by the same
  // arithmetic. They are kept packed (kept_draws.h): at a tenth of the
  // pairs with traffic, all the environments of a trial of a thousand
  // cities fit the budget. The draws are still taken whenever a kept
  // environment is missing: from the saved state of the stream before it
  // (below), or, drawing from rand itself, from the stream's start up to
  // that one.
  std::vector<packed_draws> kept_draws_;  // per index
  std::vector<bool> draws_kept_;
  std::vector<bool> draws_too_big_;    // per index: did not fit what was left of the budget
  std::size_t kept_draws_bytes_ = 0;   // at most kept_draws_budget_
  std::vector<unsigned short> codes_;  // the codes of the build drawing now, kept packed if they fit
  void keep_codes(int index);          // packs codes_ for environment `index`, within the budget
  kept_blocks kept_lists_;             // per index, the nn_list block
  // Per index, the powers its build took from pow, in the order taken
  // (fill_by_triangle): a pair without traffic needs none, so these are a
  // fraction of the whole table, and all the environments of a trial fit
  // the budget on most instances.
  std::vector<std::vector<double>> kept_pow_;
  std::vector<bool> pow_kept_;
  std::size_t kept_pow_bytes_ = 0;
  // Runs `fill(power)`, the build's pass over the powers, with `power` the
  // kept powers of environment `index`, pow, or pow keeping what it gives
  // (within the budget). `pow_calls()` is how many calls the pass makes;
  // it is asked only when the powers are to be kept now. lock_ held.
  template <class Count, class Fill>
  void set_heuristic_power(int index, Count pow_calls, Fill fill);
  std::vector<double> factor_of_step_;  // 1.0 + env_step_value(k, lambda_l, lambda_u), then 1.0 (constructor)
  int stream_position_ = -2;  // the environment whose draws the stream has just given; -2: none (set_factors)
  // Where the program's copy of the stream gives the library's values
  // (rand_mirror.h), the draws come from `stream_`, and its state before
  // each environment's draws is saved: an environment whose draws are not
  // kept is drawn from its saved state, not from the stream's start, when
  // trials ask for environments out of order.
  rand_mirror stream_;
  std::vector<rand_mirror> stream_before_;  // per index, the state before its draws
  std::vector<bool> stream_saved_;          // per index, whether stream_before_ holds it
  void save_stream_state(int index);

  // Under swaps, the placements of the environments, all kept; the traffic
  // draws and tables above are then left unused. Null under traffic.
  std::unique_ptr<swap_placements> swaps_;
};
