// Cities that swap places. At every change, k = floor(D * n / 2) disjoint
// pairs of cities are drawn, and each pair exchanges its coordinates in the
// environment before it; the changes accumulate, every traffic factor is 1,
// and the environment before the first change is the instance as read.
// So the points never change, only which city stands on which: an
// environment is given whole by its placement, the instance city whose
// coordinates each city has, and every tour length is an integer sum of
// the instance's own rounded lengths.
#pragma once

#include <vector>

#include "driver/rand_mirror.h"

// k = floor(D * n / 2) for a change degree with at most two decimals, the
// only ones the command line admits: D is taken as its whole number of
// hundredths h, and k = floor(h * n / 200) in integers. (D * n / 2 in
// double can fall just below a whole number it equals: 0.58 * 100 / 2 is
// 28.999999999999996.) Never more than n / 2 pairs, never fewer than none.
int swap_pair_count(double change_degree, int cities);

// One change's pairs, drawn from the environment stream by a partial
// Fisher-Yates shuffle of a fresh array order = 0 .. n - 1: for i = 0 ..
// 2 * pairs - 1, j = i + rand() % (n - i), then entries i and j are
// exchanged. The pairs are (order[0], order[1]), (order[2], order[3]), ...
// The values are rand()'s own (not mapped onto steps), from `stream` when
// it is not null (a copy of the library's stream), else from rand itself.
void draw_swap_pairs(int cities, int pairs, rand_mirror* stream, std::vector<int>& order);

// Each pair of `order` (as draw_swap_pairs leaves it) exchanges its
// coordinates: placed_at[order[2p]] and placed_at[order[2p + 1]] trade.
void swap_places(const std::vector<int>& order, int pairs, std::vector<int>& placed_at);

// The placements of a trial's environments, each worked out once, from the
// one before, and kept: n ints each, so the run keeps them all. The
// environment stream restarts at every trial, so environment m (m >= 1)
// takes the stream's draws 2k(m - 1) .. 2km - 1 in every trial; they are
// drawn only once per run, in order. Not safe for concurrent use: the
// environment sequence calls it under its lock.
class swap_placements {
 public:
  // For `cities` cities at change degree `change_degree`; the stream starts
  // from srand(seed). `draw_from_copy`: the draws come from the program's
  // copy of the stream (rand_mirror.h), which must give the library's
  // values for that seed (rand_mirror::mirrors_library); otherwise from
  // rand itself, which this class then reseeds and winds on past the draws
  // already taken whenever it draws.
  swap_placements(int cities, double change_degree, unsigned seed, bool draw_from_copy);

  // Environment `index`'s placement, valid until the next call:
  // placed_at[c] is the instance city whose coordinates city c has (the
  // identity for environment 0).
  const std::vector<int>& placement(int index);

 private:
  void draw_next();  // appends the placement after the last one kept

  const int cities_;
  const int pairs_;
  const unsigned seed_;
  const bool draw_from_copy_;
  std::vector<std::vector<int>> kept_;  // per index, from 0 on
  std::vector<int> order_;             // draw_swap_pairs' work array
  rand_mirror stream_;                 // the copy, just after the last draws taken
  long draws_taken_ = 0;               // from the stream's start
};
