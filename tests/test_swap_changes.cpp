// Cities that swap places: the pair count of a degree, the draws against a
// plain Fisher-Yates shuffle over rand(), eil51's environments as the
// static instance under a permutation of its cities, and a cycle of
// environments under either kind of change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver/quorlan.h"
#include "driver/rand_mirror.h"
#include "environment/instance.h"
#include "environment/swap_changes.h"
#include "environment/traffic_sequence.h"
#include "genius/nodral.h"
#include "tests/environment_snapshot.h"
#include "tests/reference/swap_environment.h"

namespace {

// floor(D * n / 2), worked out by hand, where D * n / 2 in double falls
// just below the whole number it equals (0.58 and 0.29 of 100 cities), and
// the ends: no pair, every city but an odd one out.
TEST(SwapPairCount, WholePairsOfTheDegreesHundredths) {
  struct count_case {
    double degree;
    int cities, pairs;
  };
  const count_case cases[] = {
      {0.58, 100, 29}, {0.29, 200, 29}, {0.57, 100, 28}, {0.5, 51, 12}, {0.1, 1002, 50}, {0.01, 100, 0},
      {0.02, 100, 1},  {0.0, 51, 0},    {1.0, 51, 25},   {1.0, 1002, 501}, {0.99, 4, 1},
  };
  for (const count_case& c : cases)
    EXPECT_EQ(swap_pair_count(c.degree, c.cities), c.pairs) << c.degree << " of " << c.cities << " cities";
  // Every two-decimal degree, as the command line reads it (strtod of its
  // text), against the count from its two decimals as written.
  for (int cities : {4, 5, 51, 100, 442, 1002, 2999})
    for (int hundredths = 0; hundredths <= 100; hundredths++) {
      const std::string text = std::to_string(hundredths / 100) + "." + (hundredths % 100 < 10 ? "0" : "") +
                               std::to_string(hundredths % 100);
      const double degree = std::strtod(text.c_str(), nullptr);
      ASSERT_EQ(swap_pair_count(degree, cities), reference::swap_pair_count(degree, cities))
          << text << " of " << cities << " cities";
    }
}

// The placements of the sequence's swaps, drawn from the program's copy of
// the stream or from rand itself, are the plain shuffle's over rand() from
// srand(seed), for a few seeds, asked for out of order and with someone
// else drawing from rand in between.
TEST(SwapPlacements, DrawsOfAPlainFisherYatesOverRand) {
  struct draw_case {
    int cities;
    double degree;
  };
  const draw_case cases[] = {{51, 0.5}, {7, 1.0}, {6, 1.0}, {1002, 0.1}, {5, 0.4}};
  for (unsigned seed : {1u, 2u, 12345u})
    for (const draw_case& c : cases)
      for (bool from_copy : {true, false}) {
        const std::string where = "seed " + std::to_string(seed) + ", " + std::to_string(c.cities) +
                                  " cities at " + std::to_string(c.degree) + (from_copy ? ", copy" : ", rand");
        const std::vector<std::vector<int>> plain = reference::swap_placements(c.cities, c.degree, seed, 30);
        if (from_copy) {
          ASSERT_TRUE(rand_mirror::mirrors_library(seed)) << where;
        }
        swap_placements drawn(c.cities, c.degree, seed, from_copy);
        for (int m : {3, 0, 1, 30, 2, 17, 17, 29}) {
          std::srand(99);  // someone else's draws
          std::rand();
          ASSERT_EQ(drawn.placement(m), plain[static_cast<std::size_t>(m)]) << where << ", environment " << m;
        }
      }
}

// The run's eil51 at degree 0.5 under swaps: environment 0 is the instance
// as read; each change moves exactly 2 * 12 cities (twelve disjoint pairs
// exchanging their places); and every environment holds the static
// instance's weights under its permutation of the cities, in the colony's
// matrix and in the local search's float costs alike, so that a tour's
// length is the static instance's integer sum over the cities it stands on.
TEST(SwapEnvironments, Eil51IsTheStaticInstanceUnderAPermutation) {
  const std::string path = std::string(QUORLAN_BUNDLED_DATA) + "/eil51.tsp";
  const instance problem = read_problem(path.c_str());
  ASSERT_EQ(problem.problem_size, 51);
  const int n = problem.problem_size;
  Nodral table;
  for (int i = 0; i < n; i++) table.xyvalues(n, i, problem.init_objects[i].x, problem.init_objects[i].y);
  run_parameters par;
  par.set_algorithm_parameters();
  par.change_speed = 10;
  par.max_iterations = 1000;
  par.change_degree = 0.5;
  par.kind_of_change = change_kind::swap;
  environment_sequence sequence(par, problem, 20, table);
  run_parameters static_par = par;
  static_par.kind_of_change = change_kind::traffic;
  static_par.change_degree = -1.0;  // no pair ever carries traffic: the static instance
  Nodral static_table;
  for (int i = 0; i < n; i++) static_table.xyvalues(n, i, problem.init_objects[i].x, problem.init_objects[i].y);
  environment_sequence static_sequence(static_par, problem, 20, static_table);
  const std::shared_ptr<const environment> fixed = static_sequence.at(0);

  std::mt19937 rng(7);
  std::vector<int> tour(static_cast<std::size_t>(n));
  for (int c = 0; c < n; c++) tour[c] = c;
  std::vector<int> before;
  for (int k = 0; k <= 100; k++) {
    const std::shared_ptr<const environment> e = sequence.at(k);
    const std::vector<int>& at = e->placed_at;
    ASSERT_EQ(at.size(), static_cast<std::size_t>(n));
    std::vector<bool> seen(static_cast<std::size_t>(n), false);
    for (int c : at) {
      ASSERT_TRUE(c >= 0 && c < n && !seen[c]) << "environment " << k << ": not a permutation";
      seen[c] = true;
    }
    int moved = 0;
    for (int c = 0; c < n; c++) moved += k == 0 ? at[c] != c : at[c] != before[c];
    EXPECT_EQ(moved, k == 0 ? 0 : 24) << "environment " << k;
    before = at;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        ASSERT_EQ(e->distances[i][j], fixed->distances[at[i]][at[j]]) << "environment " << k << ", " << i << "-" << j;
        if (i != j) {
          ASSERT_EQ(e->d[i + 1][j + 1], fixed->d[at[i] + 1][at[j] + 1]) << "environment " << k;
        }
      }
    for (int t = 0; t < 5; t++) {
      std::shuffle(tour.begin(), tour.end(), rng);
      long here = 0, there = 0;
      for (int s = 0; s < n; s++) {
        const int a = tour[s], b = tour[(s + 1) % n];
        here += static_cast<int>(e->distances[a][b]);
        there += static_cast<long>(fixed->distances[at[a]][at[b]]);
      }
      EXPECT_EQ(here, there) << "environment " << k;
    }
  }
  table.release();
  static_table.release();
}

// Under a cycle of 4, environments k and k + 4 are one environment, for
// both kinds of change, and the first four are those without a cycle.
TEST(CycleOfEnvironments, KAndKPlusFourAreTheSame) {
  const std::string path = std::string(QUORLAN_BUNDLED_DATA) + "/eil51.tsp";
  const instance problem = read_problem(path.c_str());
  const int n = problem.problem_size;
  for (change_kind kind : {change_kind::traffic, change_kind::swap}) {
    const std::string how = kind == change_kind::swap ? "swap" : "traffic";
    run_parameters par;
    par.set_algorithm_parameters();
    par.change_speed = 1;
    par.max_iterations = 100;
    par.change_degree = 0.3;
    par.kind_of_change = kind;
    Nodral free_table, cycled_table;
    for (Nodral* table : {&free_table, &cycled_table})
      for (int i = 0; i < n; i++) table->xyvalues(n, i, problem.init_objects[i].x, problem.init_objects[i].y);
    environment_sequence free_running(par, problem, 20, free_table);
    par.cycle = 4;
    environment_sequence cycled(par, problem, 20, cycled_table);
    std::vector<snapshot> first;
    for (int k = 0; k < 4; k++) {
      first.push_back(take(*cycled.at(k)));
      expect_same(take(*free_running.at(k)), first[k], how + ", environment " + std::to_string(k));
    }
    EXPECT_FALSE(first[3].distances == take(*free_running.at(4)).distances) << how << ": a change, not a cycle";
    for (int k = 4; k < 13; k++)
      expect_same(first[k % 4], take(*cycled.at(k)), how + ", environment " + std::to_string(k));
    free_table.release();
    cycled_table.release();
  }
}

}  // namespace
