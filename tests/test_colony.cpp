// The colony's ants and tour construction: tour evaluation, copying and
// clearing ants, the quicksort behind the candidate lists, the lists
// themselves, the weights, the roulette-wheel move and its fall-backs, the
// draw order of a whole construction, and the nearest-neighbour tour.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "colony/fallback_scan.h"
#include "colony_fixture.h"

namespace {

using colony_test::advance;
using colony_test::ColonyTest;
using colony_test::peek_draw;

// ---------------------------------------------------------------- ants

struct FitnessCase {
  const char* name;
  std::vector<double> edges;  // weights of the edges 2-0, 0-3, 3-1, 1-2 of the tour 2 0 3 1 2
  int expected;
};

TEST_F(ColonyTest, FitnessTruncatesAfterEveryEdge) {
  const std::vector<FitnessCase> cases = {
      {"whole weights give their exact sum", {1, 2, 3, 4}, 10},
      {"2.5 four times: 2, 4, 6, 8", {2.5, 2.5, 2.5, 2.5}, 8},
      {"fractions never accumulate", {0.9, 0.9, 0.9, 0.9}, 0},
      {"truncated running sum, not the exact 4.0", {2.5, 0.5, 0.5, 0.5}, 2},
      {"the closing edge counts", {0, 0, 0, 7.75}, 7},
  };
  make_colony(4, [](int, int) { return 100.0; });
  const std::vector<int> tour = {2, 0, 3, 1, 2};
  for (const FitnessCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 4; i++) distances[tour[i]][tour[i + 1]] = distances[tour[i + 1]][tour[i]] = c.edges[i];
    std::vector<int> copy = tour;
    EXPECT_EQ(fitness_evaluation(copy.data()), c.expected);
  }
}

TEST_F(ColonyTest, CopyClosesFromItsOwnFirstEntryAndLeavesFlags) {
  make_colony(5, [](int, int) { return 1.0; });
  ant* from = &ant_population[0];
  ant* to = &ant_population[1];
  const std::vector<int> cities = {3, 1, 4, 0, 2};
  for (int i = 0; i < 5; i++) from->tour[i] = cities[i];
  from->tour[5] = 4;  // never set to the first entry
  from->tour_length = 123;
  for (int i = 0; i < 5; i++) from->visited[i] = true;
  for (int i = 0; i < 6; i++) to->tour[i] = -1;

  copy_from_to(from, to);

  EXPECT_EQ(to->tour_length, 123);
  EXPECT_EQ(tour_of(to), (std::vector<int>{3, 1, 4, 0, 2, 3}));
  for (int i = 0; i < 5; i++) EXPECT_FALSE(to->visited[i]) << i;
  EXPECT_EQ(from->tour[5], 4);
}

TEST_F(ColonyTest, EmptyMemoryClearsOnlyTheFlags) {
  make_colony(5, [](int, int) { return 1.0; });
  ant* a = &ant_population[3];
  set_tour(a, {4, 3, 2, 1, 0}, 77);
  for (int i = 0; i < 5; i++) a->visited[i] = true;

  ant_empty_memory(a);

  for (int i = 0; i < 5; i++) EXPECT_FALSE(a->visited[i]) << i;
  EXPECT_EQ(tour_of(a), (std::vector<int>{4, 3, 2, 1, 0, 4}));
  EXPECT_EQ(a->tour_length, 77);
}

// ---------------------------------------------------------------- sort

struct SortCase {
  const char* name;
  std::vector<int> keys;
  int left, right;
  std::vector<int> sorted_keys;
  std::vector<int> sorted_companion;  // the companion starts as 0, 1, 2, ...
};

TEST(Sort, EqualKeysEndWhereTheExchangesPutThem) {
  const std::vector<SortCase> cases = {
      {"the example with four equal keys", {3, 1, 3, 3, 0, 3}, 0, 5, {0, 1, 3, 3, 3, 3}, {4, 1, 2, 0, 3, 5}},
      {"a candidate-list row with the city itself last",
       {3, 1, 3, 3, 0, INT_MAX}, 0, 5, {0, 1, 3, 3, 3, INT_MAX}, {4, 1, 2, 0, 3, 5}},
      {"the first range keeps the pivot, so equal keys below it move again", {0, 1, 0}, 0, 2, {0, 0, 1}, {0, 2, 1}},
      {"two equal keys stay in place", {5, 5}, 0, 1, {5, 5}, {0, 1}},
      {"three equal keys: the middle one comes first", {7, 7, 7}, 0, 2, {7, 7, 7}, {1, 0, 2}},
      {"only the given range moves", {9, 4, 8, 1, 0}, 1, 3, {9, 1, 4, 8, 0}, {0, 3, 1, 2, 4}},
      {"an empty range leaves everything", {2, 1}, 1, 0, {2, 1}, {0, 1}},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> keys = c.keys;
    std::vector<int> companion(keys.size());
    for (std::size_t i = 0; i < companion.size(); i++) companion[i] = static_cast<int>(i);
    candidate_lists::sort(keys.data(), companion.data(), c.left, c.right);
    EXPECT_EQ(keys, c.sorted_keys);
    EXPECT_EQ(companion, c.sorted_companion);
  }
}

TEST(Sort, RandomKeysSortAscendingWithTheirCompanions) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 50; trial++) {
    const int n = 1 + trial * 3;
    std::uniform_int_distribution<int> key(0, n / 2);  // many equal keys
    std::vector<int> keys(n), companion(n);
    for (int i = 0; i < n; i++) {
      keys[i] = key(rng);
      companion[i] = i;
    }
    const std::vector<int> original = keys;
    candidate_lists::sort(keys.data(), companion.data(), 0, n - 1);
    std::vector<bool> seen(n, false);
    for (int i = 0; i < n; i++) {
      if (i > 0) {
        EXPECT_LE(keys[i - 1], keys[i]);
      }
      EXPECT_EQ(keys[i], original[companion[i]]);
      EXPECT_FALSE(seen[companion[i]]);
      seen[companion[i]] = true;
    }
  }
}

// ---------------------------------------------------------------- candidate lists and weights

TEST_F(ColonyTest, CandidateListOrdersTruncatedEqualDistancesByTheSort) {
  // City 5 sees 3.9, 1.2, 3.1, 3.5 and 0.7: keys 3, 1, 3, 3, 0 and itself
  // last. Cities 0, 2 and 3 share the key 3; the sort puts them 2, 0, 3,
  // neither by exact distance (2, 3, 0) nor by number (0, 2, 3).
  const double to_five[5] = {3.9, 1.2, 3.1, 3.5, 0.7};
  make_colony(6, [&](int i, int j) { return j == 5 ? to_five[i] : 50.0 + i + j; });
  compute_nn_lists();
  ASSERT_EQ(nn_depth, 6);
  EXPECT_EQ(std::vector<int>(nn_list[5], nn_list[5] + 6), (std::vector<int>{4, 1, 2, 0, 3, 5}));
}

class CandidateListSize : public ColonyTest, public ::testing::WithParamInterface<int> {};

// Below 21 cities a list holds every city, the city itself last; above 20
// it holds the 20 nearest by truncated distance and never the city itself.
TEST_P(CandidateListSize, HoldsTheNearestCitiesByTruncatedDistance) {
  const int n = GetParam();
  make_random_instance(n, 100 + n);
  compute_nn_lists();
  ASSERT_EQ(nn_depth, n < 20 ? n : 20);
  for (int i = 0; i < n; i++) {
    SCOPED_TRACE(i);
    std::vector<bool> listed(n, false);
    for (int k = 0; k < nn_depth; k++) {
      const int c = nn_list[i][k];
      ASSERT_GE(c, 0);
      ASSERT_LT(c, n);
      EXPECT_FALSE(listed[c]);
      listed[c] = true;
    }
    if (n <= 20) {
      EXPECT_EQ(nn_list[i][nn_depth - 1], i);
    } else {
      EXPECT_FALSE(listed[i]);
    }
    const int others = n <= 20 ? nn_depth - 1 : nn_depth;
    for (int k = 1; k < others; k++)
      EXPECT_LE(static_cast<int>(distances[i][nn_list[i][k - 1]]), static_cast<int>(distances[i][nn_list[i][k]]));
    const int farthest_listed = static_cast<int>(distances[i][nn_list[i][others - 1]]);
    for (int c = 0; c < n; c++)
      if (!listed[c] && c != i) {
        EXPECT_GE(static_cast<int>(distances[i][c]), farthest_listed);
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CandidateListSize, ::testing::Values(4, 5, 19, 20, 21, 40));

// Each list is the first entries of the whole row sorted as above, with
// the city itself keyed 2147483647: ties among truncated keys, common with
// traffic factors, must land exactly where the full sort puts them, also in
// the lists the construction uses.
TEST_F(ColonyTest, ListsAreTheHeadOfTheFullSort) {
  struct Case {
    const char* name;
    int n;
    bool many_ties;
  } cases[] = {{"40 random cities", 40, false},
               {"100 random cities", 100, false},
               {"25 cities, keys 0 to 8 only", 25, true},
               {"60 cities, keys 0 to 8 only", 60, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.many_ties)
      make_colony(c.n, [](int i, int j) { return (i * 7 + j * 13) % 9 + 0.1 * ((i + j) % 10); });
    else
      make_random_instance(c.n, 77 + c.n);
    for (const bool through_construction : {false, true}) {
      SCOPED_TRACE(through_construction ? "construct_solutions" : "compute_nn_lists");
      if (through_construction) {
        init_pheromone_trails(0.01);
        construct_solutions();
      } else {
        compute_nn_lists();
      }
      for (int i = 0; i < c.n; i++) {
        std::vector<int> keys(c.n), cities(c.n);
        for (int j = 0; j < c.n; j++) {
          keys[j] = static_cast<int>(distances[i][j]);
          cities[j] = j;
        }
        keys[i] = INT_MAX;
        candidate_lists::sort(keys.data(), cities.data(), 0, c.n - 1);
        ASSERT_EQ(std::vector<int>(nn_list[i], nn_list[i] + nn_depth),
                  std::vector<int>(cities.begin(), cities.begin() + nn_depth))
            << "city " << i;
      }
    }
  }
}

TEST_F(ColonyTest, HeuristicWeightIsFiniteForAZeroDistance) {
  make_colony(4, [](int i, int j) { return i == 0 && j == 1 ? 0.0 : 0.5 * (i + j); });
  init_heuristic_info();
  EXPECT_EQ(heuristic[0][1], 1.0 / 1e-24);
  EXPECT_TRUE(std::isfinite(heuristic[0][1]));
  EXPECT_EQ(heuristic[2][2], 1.0 / 1e-24);
  EXPECT_EQ(heuristic[1][3], 1.0 / (1e-24 + 2.0));
  EXPECT_EQ(heuristic[3][2], 1.0 / (1e-24 + 2.5));
}

// The combined weight must be the general power function's product bit for
// bit, whatever identities the construction uses to get there.
TEST_F(ColonyTest, TotalWeightIsThePowerProduct) {
  make_random_instance(30, 5);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> trail(1e-5, 1e-2);
  for (int i = 0; i < problem_size; i++)
    for (int j = 0; j <= i; j++) pheromone[i][j] = pheromone[j][i] = trail(rng);
  init_heuristic_info();
  compute_total_info();
  for (int i = 0; i < problem_size; i++)
    for (int j = 0; j < problem_size; j++)
      ASSERT_EQ(total[i][j], std::pow(pheromone[i][j], alpha) * std::pow(heuristic[i][j], beta)) << i << " " << j;
}

// ---------------------------------------------------------------- moves

TEST_F(ColonyTest, PlaceAntTakesOneDrawAndStaysInRange) {
  make_colony(7, [](int, int) { return 1.0; });
  for (const int start : {1, 2, 42, 16807, 2147483646}) {
    SCOPED_TRACE(start);
    seed = start;
    ant* a = &ant_population[0];
    ant_empty_memory(a);
    place_ant(a, 0);
    const int expected = static_cast<int>(7 * peek_draw(start));
    EXPECT_EQ(a->tour[0], expected);
    EXPECT_TRUE(a->visited[expected]);
    EXPECT_EQ(seed, advance(start, 1));
  }
  seed = 1;
  for (int k = 0; k < 20000; k++) {
    place_ant(&ant_population[1], 0);
    ASSERT_GE(ant_population[1].tour[0], 0);
    ASSERT_LT(ant_population[1].tour[0], 7);
  }
}

// A seed whose next draw is at least one half, so that 1 - r is exact.
int seed_with_draw_above_half() {
  for (int s = 1;; s++)
    if (peek_draw(s) >= 0.5) return s;
}

class RouletteTest : public ColonyTest {
 protected:
  // Six cities; the ant stands on city 0 at step 1, candidates 1 2 3 4 5 0.
  void SetUp() override {
    ColonyTest::SetUp();
    make_colony(6, [](int, int) { return 1.0; });
    for (int k = 0; k < 6; k++) nn_list[0][k] = (k + 1) % 6;
    a = &ant_population[0];
    ant_empty_memory(a);
    a->tour[0] = 0;
    a->visited[0] = true;
  }
  void weights(const std::vector<double>& w) {  // of cities 1..5
    for (int c = 1; c <= 5; c++) total[0][c] = w[c - 1];
    total[0][0] = 1e30;  // the city itself: visited, never taken
  }
  ant* a = nullptr;
};

TEST_F(RouletteTest, TargetEqualToARunningSumPassesThatCandidate) {
  const int s = seed_with_draw_above_half();
  const double r = peek_draw(s);
  struct Case {
    const char* name;
    double first;  // weight of candidate 0 (city 1); candidate 1 (city 2) weighs 1 - r
    int expected;
  } cases[] = {
      {"target equals candidate 0's running sum: candidate 1", r, 2},
      {"target one step below it: candidate 0", std::nextafter(r, 2.0), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    weights({c.first, 1.0 - r, 0.0, 0.0, 0.0});
    for (int city = 3; city <= 5; city++) a->visited[city] = true;
    a->visited[1] = a->visited[2] = false;
    const double sum = (1.0 - r) + c.first;
    ASSERT_EQ(sum, 1.0);  // so the target is r itself
    seed = s;
    neighbour_choose_and_move_to_next(a, 1);
    EXPECT_EQ(a->tour[1], c.expected);
    EXPECT_TRUE(a->visited[c.expected]);
    EXPECT_EQ(seed, advance(s, 1));
  }
}

TEST_F(RouletteTest, VisitedCandidatesWeighNothing) {
  // Large weights on the visited cities 1, 2 and 4 must not shift the
  // wheel: the running sums are 0, 0, 1, 1, 4, so with one draw r the move
  // is city 3 when r * 4 < 1, else city 5.
  bool seen[6] = {};
  for (int k = 1; k <= 12; k++) {
    const int start = advance(12345, k);
    SCOPED_TRACE(start);
    weights({1e9, 1e9, 1.0, 1e9, 3.0});
    ant_empty_memory(a);
    a->visited[0] = a->visited[1] = a->visited[2] = a->visited[4] = true;
    seed = start;
    const double target = peek_draw(start) * 4.0;
    neighbour_choose_and_move_to_next(a, 1);
    EXPECT_EQ(a->tour[1], target >= 1.0 ? 5 : 3);
    EXPECT_EQ(seed, advance(start, 1));
    seen[a->tour[1]] = true;
  }
  EXPECT_TRUE(seen[3] && seen[5]);  // both outcomes were drawn
}

// Infinite weights (trail limits with no evaporation) make the target
// infinite: the wheel passes every candidate and the move takes the first
// unvisited candidate in list order, after one draw.
TEST_F(RouletteTest, InfiniteWeightsTakeTheFirstUnvisitedCandidate) {
  const double inf = std::numeric_limits<double>::infinity();
  weights({inf, inf, inf, inf, inf});
  a->visited[1] = true;
  seed = 9;
  neighbour_choose_and_move_to_next(a, 1);
  EXPECT_EQ(a->tour[1], 2);
  EXPECT_EQ(seed, advance(9, 1));
}

// When every candidate is on the tour, the move draws nothing and takes the
// unvisited city of largest weight over all cities, the lowest on ties.
TEST_F(ColonyTest, AllCandidatesVisitedFallsBackWithoutADraw) {
  struct Case {
    const char* name;
    std::vector<double> rest;  // weights of the non-candidates 21, 22, 23, 24
    int expected;
  } cases[] = {
      {"largest weight", {2.0, 5.0, 4.0, 1.0}, 22},
      {"equal weights: the lowest-numbered", {2.0, 5.0, 5.0, 1.0}, 22},
      {"the last city", {0.1, 0.2, 0.3, 0.4}, 24},
      {"zero weights still choose a city", {0.0, 0.0, 0.0, 0.0}, 21},
  };
  make_colony(25, [](int i, int j) { return 1.0 + i + j; });
  ant* a = &ant_population[0];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k = 0; k < 20; k++) nn_list[0][k] = k + 1;
    for (int city = 1; city <= 20; city++) total[0][city] = 1e6;  // visited: never taken
    for (int k = 0; k < 4; k++) total[0][21 + k] = c.rest[k];
    ant_empty_memory(a);
    a->tour[0] = 0;
    for (int city = 0; city <= 20; city++) a->visited[city] = true;
    seed = 1234;
    neighbour_choose_and_move_to_next(a, 1);
    EXPECT_EQ(a->tour[1], c.expected);
    EXPECT_TRUE(a->visited[c.expected]);
    EXPECT_EQ(seed, 1234);
  }
}

// The wide scan over all cities takes the plain scan's city on every row:
// ties (also between +0.0 and -0.0), NaNs, weights at and below -1,
// infinities, few or many unvisited cities, and lengths around the groups
// of eight it scans.
TEST(FallbackScan, WideFormTakesThePlainFormsCity) {
#ifndef QUORLAN_WIDE_FALLBACK_SCAN
  GTEST_SKIP() << "no wide form in this build";
#else
  if (!fallback_scan::wide_form_available()) GTEST_SKIP() << "no wide form on this processor";
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> values;  // weights are drawn from these
    double open;                 // chance that a city is unvisited
  } cases[] = {
      {"distinct weights", {}, 0.5},
      {"few weights, many ties", {1.0, 2.0, 3.0}, 0.5},
      {"signed zeros", {0.0, -0.0}, 0.7},
      {"NaNs among ties", {nan, 2.0, nan, 2.0, 1.0}, 0.5},
      {"only NaNs and weights at or below -1", {nan, -1.0, -2.0}, 0.6},
      {"-1 against tiny weights", {-1.0, 1e-300, 0.0}, 0.5},
      {"infinities", {inf, 1.0, inf, nan}, 0.4},
      {"one city in ten unvisited", {}, 0.1},
      {"every city unvisited", {1.0, 2.0}, 1.0},
  };
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const Case& c : cases)
    for (const int n : {1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 100, 442}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(n) + " cities");
      for (int round = 0; round < 20; round++) {
        std::vector<double> weights(n);
        std::unique_ptr<bool[]> visited(new bool[n]);
        for (int i = 0; i < n; i++) {
          weights[i] = c.values.empty() ? unit(rng) : c.values[rng() % c.values.size()];
          visited[i] = unit(rng) >= c.open;
        }
        ASSERT_EQ(fallback_scan::best_unvisited_wide(visited.get(), weights.data(), n),
                  fallback_scan::best_unvisited(visited.get(), weights.data(), n))
            << "round " << round;
      }
    }
#endif
}

// ---------------------------------------------------------------- whole construction

struct ConstructionCase {
  const char* name;
  int n;
  int ants;
  enum { finite, infinite, some_infinite } trails;
};

void PrintTo(const ConstructionCase& c, std::ostream* os) { *os << c.name; }

class ConstructionOrder : public ColonyTest, public ::testing::WithParamInterface<ConstructionCase> {};

// construct_solutions must give the tours, lengths and final stream state
// of the plain procedure: lists and weights from the current distances,
// every ant placed in ant order, then each step for every ant in ant order
// with the single-ant move and the plain scan over all cities, then closing
// and evaluating every tour. Two environments in a row check that the lists
// follow a change.
TEST_P(ConstructionOrder, MatchesTheAntByAntProcedure) {
  const ConstructionCase& c = GetParam();
  make_random_instance(c.n, 31 * c.n + c.ants, c.ants);
  std::mt19937 rng(c.n);
  std::uniform_real_distribution<double> trail(1e-4, 1e-2);
  for (int environment = 0; environment < 2; environment++) {
    SCOPED_TRACE(environment);
    if (environment == 1) change_environment();
    for (int i = 0; i < problem_size; i++)
      for (int j = 0; j <= i; j++)
        pheromone[i][j] = pheromone[j][i] =
            c.trails == ConstructionCase::infinite || (c.trails == ConstructionCase::some_infinite && trail(rng) < 1e-3)
                ? std::numeric_limits<double>::infinity()
                : trail(rng);

    const int start = 1000 + environment;
    seed = start;
    construct_solutions();
    const int seed_after = seed;
    std::vector<std::vector<int>> tours;
    std::vector<int> lengths;
    for (int k = 0; k < n_ants; k++) {
      ASSERT_TRUE(is_closed_tour(&ant_population[k])) << k;
      tours.push_back(tour_of(&ant_population[k]));
      lengths.push_back(ant_population[k].tour_length);
    }
    const std::vector<int> lists(nn_list[0], nn_list[0] + static_cast<std::size_t>(problem_size) * nn_depth);

    // The reference, from the current distances, by a colony of the same
    // environment made with the portable scan over all cities.
    compute_nn_lists();
    EXPECT_EQ(lists, std::vector<int>(nn_list[0], nn_list[0] + static_cast<std::size_t>(problem_size) * nn_depth));
    init_heuristic_info();
    colony plain(par, colony_options{false});
    plain.problem_size = problem_size;
    plain.allocate_ants();
    plain.allocate_structures();
    plain.enter_environment(*env);
    for (int i = 0; i < problem_size; i++)
      for (int j = 0; j < problem_size; j++)
        plain.total[i][j] = std::pow(pheromone[i][j], alpha) * std::pow(heuristic[i][j], beta);
    plain.seed = start;
    for (int k = 0; k < n_ants; k++) plain.ant_empty_memory(&plain.ant_population[k]);
    for (int k = 0; k < n_ants; k++) plain.place_ant(&plain.ant_population[k], 0);
    for (int step = 1; step < problem_size; step++)
      for (int k = 0; k < n_ants; k++) plain.neighbour_choose_and_move_to_next(&plain.ant_population[k], step);
    for (int k = 0; k < n_ants; k++) {
      ant* a = &plain.ant_population[k];
      a->tour[problem_size] = a->tour[0];
      a->tour_length = plain.fitness_evaluation(a->tour);
      EXPECT_EQ(tour_of(a), tours[k]) << "ant " << k;
      EXPECT_EQ(a->tour_length, lengths[k]) << "ant " << k;
    }
    EXPECT_EQ(plain.seed, seed_after);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Instances, ConstructionOrder,
    ::testing::Values(ConstructionCase{"sixty_cities_fifty_ants", 60, 50, ConstructionCase::finite},
                      ConstructionCase{"wide_scans_of_150_cities", 150, 20, ConstructionCase::finite},
                      ConstructionCase{"twelve_cities_lists_hold_all", 12, 50, ConstructionCase::finite},
                      ConstructionCase{"seven_ants", 25, 7, ConstructionCase::finite},
                      ConstructionCase{"three_ants", 5, 3, ConstructionCase::finite},
                      ConstructionCase{"one_ant", 30, 1, ConstructionCase::finite},
                      ConstructionCase{"infinite_trails_fall_back", 30, 50, ConstructionCase::infinite},
                      ConstructionCase{"some_infinite_trails", 40, 50, ConstructionCase::some_infinite}),
    [](const ::testing::TestParamInfo<ConstructionCase>& info) { return std::string(info.param.name); });

// The whole construction keeps the rule that a target equal to a running
// sum passes that candidate, for an ant moved alone and for one moved
// together with the next ant. All distances are 1, so every heuristic
// power is 1 and the weights are the trails themselves.
TEST_F(ColonyTest, ConstructionPassesACandidateWhoseRunningSumEqualsTheTarget) {
  for (const int ants : {1, 2}) {
    SCOPED_TRACE(std::to_string(ants) + " ants");
    make_colony(6, [](int, int) { return 1.0; }, ants);
    compute_nn_lists();
    // A seed whose draw for ant 0's first move (after the ants' start
    // cities) is at least one half, so that r + (1 - r) is exactly 1.
    int s = 1;
    while (peek_draw(advance(s, ants)) < 0.5) s++;
    const int start = static_cast<int>(6 * peek_draw(s));
    const double r = peek_draw(advance(s, ants));
    init_pheromone_trails(0.0);
    pheromone[start][nn_list[start][0]] = r;
    pheromone[start][nn_list[start][1]] = 1.0 - r;
    ASSERT_EQ((1.0 - r) + r, 1.0);

    seed = s;
    construct_solutions();

    EXPECT_EQ(ant_population[0].tour[0], start);
    EXPECT_EQ(ant_population[0].tour[1], nn_list[start][1]);
    free_memory();
  }
}

// ---------------------------------------------------------------- nearest neighbours

TEST_F(ColonyTest, ClosestNextComparesAgainstTheTruncatedKeptDistance) {
  struct Case {
    const char* name;
    double to1, to2;  // city 3 is at 12 in every case
    bool one_visited;
    int expected;
  } cases[] = {
      {"10.7 kept as 10: a later 10.3 does not replace it", 10.7, 10.3, false, 1},
      {"nor does a later 10.0", 10.7, 10.0, false, 1},
      {"a later 9.9 does", 10.7, 9.9, false, 2},
      {"the nearer first city stays", 10.3, 10.7, false, 1},
      {"equal distances: the first scanned", 10.0, 10.0, false, 1},
      {"a visited city is skipped however near", 1.0, 11.0, true, 2},
  };
  make_colony(4, [](int, int) { return 5.0; });
  ant* a = &ant_population[0];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    distances[0][1] = distances[1][0] = c.to1;
    distances[0][2] = distances[2][0] = c.to2;
    distances[0][3] = distances[3][0] = 12.0;
    ant_empty_memory(a);
    a->tour[0] = 0;
    a->visited[0] = true;
    a->visited[1] = c.one_visited;
    const int before = seed;
    choose_closest_next(a, 1);
    EXPECT_EQ(a->tour[1], c.expected);
    EXPECT_TRUE(a->visited[c.expected]);
    EXPECT_EQ(seed, before);
  }
}

TEST_F(ColonyTest, NearestNeighbourTourFromTheFirstDraw) {
  // Cities on a line at 0, 1, 3, 7 and 15; from city 2 the greedy tour is
  // 2 1 0 3 4 with length 2 + 1 + 7 + 8 + 12.
  const double x[5] = {0, 1, 3, 7, 15};
  make_colony(5, [&](int i, int j) { return std::fabs(x[i] - x[j]); });
  int start = 1;
  while (static_cast<int>(5 * peek_draw(start)) != 2) start++;
  seed = start;
  ant* a = &ant_population[0];
  for (int i = 0; i < 5; i++) a->visited[i] = true;

  EXPECT_EQ(nn_tour(), 30);

  EXPECT_EQ(tour_of(a), (std::vector<int>{2, 1, 0, 3, 4, 2}));
  EXPECT_EQ(a->tour_length, 30);
  for (int i = 0; i < 5; i++) EXPECT_FALSE(a->visited[i]) << i;
  EXPECT_EQ(seed, advance(start, 1));
}

}  // namespace
