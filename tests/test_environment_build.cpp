// The sequence's builds against the plain passes over every cell
// (tests/reference/): the same bits in every cell of every table a trial
// reads (distances, heuristic powers, candidate lists, the float matrix),
// whether the environments come in order or not. Under traffic: the
// lower-triangle build, with the draws kept (read a row at a time) or
// drawn again, and the powers kept or worked out again; the factors are
// not compared, as nothing reads them after a build, and a build from kept
// draws holds one row of them at a time. Under swaps: the build from the
// placements. And both under a cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver/quorlan.h"
#include "environment/instance.h"
#include "environment/traffic_sequence.h"
#include "environment/triangle_build.h"
#include "genius/nodral.h"
#include "tests/environment_snapshot.h"
#include "tests/reference/environment.h"
#include "tests/reference/swap_environment.h"

namespace {

struct traffic_case {
  const char* name;
  double degree, low, high;
};

class EnvironmentBuildTest : public ::testing::Test, public run_parameters {
 protected:
  // n cities with integer coordinates in [0, side]^2, the last two on one
  // spot (a pair of length 0, whose weight is 1e24), and cities 1 and n - 3
  // 2.4999999 to the right of city 0: a length that rounds to 2 in double
  // precision and to 3 in the float matrix's single precision.
  void make_cities(int n, unsigned seed, int side = 60) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coordinate(0, side);
    problem = instance{};
    problem.problem_size = n;
    for (int i = 0; i < n; i++) {
      const double x = coordinate(rng), y = coordinate(rng);
      problem.init_objects.push_back({i, x, y});
    }
    problem.init_objects[n - 1].x = problem.init_objects[n - 2].x;
    problem.init_objects[n - 1].y = problem.init_objects[n - 2].y;
    for (int i : {1, n - 3}) {
      problem.init_objects[i].x = problem.init_objects[0].x + 2.4999999;
      problem.init_objects[i].y = problem.init_objects[0].y;
    }
    for (Nodral* table : {&plain_table, &fast_table})
      for (int i = 0; i < n; i++) table->xyvalues(n, i, problem.init_objects[i].x, problem.init_objects[i].y);
  }

  void TearDown() override {
    plain_table.release();
    fast_table.release();
  }

  instance problem;
  Nodral plain_table, fast_table;
};

const traffic_case traffic_cases[] = {
    {"traffic on a third of the pairs", 0.3, 0.0, 2.0},
    {"traffic drawn everywhere, every factor 1.0", 0.9, 0.0, 0.0},
    {"a few pairs with traffic", 0.05, 0.5, 1.5},
};

// Sizes around the band of mirrored rows: one band short, one band, one
// past it, several bands and a part; and lengths too long for the build's
// table of free-flow powers per length (it keeps them per pair instead).
struct city_set {
  int count, side;
};
const city_set city_sets[] = {
    {5, 60}, {mirror_band, 60}, {mirror_band + 1, 60}, {3 * mirror_band + 7, 60}, {3 * mirror_band + 7, 100000},
};

TEST_F(EnvironmentBuildTest, SameTablesAsThePlainPasses) {
  set_algorithm_parameters();
  change_speed = 1;
  max_iterations = 100;
  const std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6, 5, 2, 6, 0, 3, 3, 1, 6, 4, 9, 7};
  for (const traffic_case& c : traffic_cases)
    for (const city_set& cities : city_sets)
      for (bool keep : {true, false}) {
        const int n = cities.count;
        change_degree = c.degree;
        lambda_l = c.low;
        lambda_u = c.high;
        make_cities(n, static_cast<unsigned>(n), cities.side);
        const int depth = n < 20 ? n : 20;
        reference::plain_environments plain(*this, problem, depth, plain_table);
        sequence_options options;
        if (!keep) options.kept_draws_budget = 0;
        environment_sequence fast(*this, problem, depth, fast_table, options);
        for (std::size_t step = 0; step < order.size(); step++) {
          const int k = order[step];
          const std::string where = std::string(c.name) + ", " + std::to_string(n) + " cities in " +
                                    std::to_string(cities.side) + "^2" +
                                    (keep ? ", kept" : ", drawn") + ", step " + std::to_string(step) +
                                    " (environment " + std::to_string(k) + ")";
          const snapshot expected = take(plain.at(k));
          const snapshot built = take(*fast.at(k));
          expect_same(expected, built, where);
          ASSERT_FALSE(testing::Test::HasFailure()) << where;
        }
      }
}

// The same for other values of the parameters the environments follow:
// the heuristic exponent of the powers, the candidate-list length (below,
// at and above the city count) and the environment stream's seed, whose
// draws come from the program's copy of rand or from rand itself.
TEST_F(EnvironmentBuildTest, SameTablesForOtherParameterValues) {
  set_algorithm_parameters();
  change_speed = 1;
  max_iterations = 100;
  change_degree = 0.3;
  struct Case {
    double beta;
    int depth, environment_seed;
    bool from_copy;
  } cases[] = {
      {5.0, 20, 2, true},        {5.0, 20, 2, false},  {2.5, 7, 1234567, true}, {2.5, 7, 1234567, false},
      {0.0, 2, 2147483647, true}, {1.0, 37, 99, true}, {13.0, 60, 5, false},
  };
  const int n = 37;
  make_cities(n, 11);
  const std::vector<int> order = {0, 1, 2, 3, 1, 4, 0};
  for (const Case& c : cases) {
    beta = c.beta;
    environment_seed = c.environment_seed;
    const int list = c.depth < n ? c.depth : n;
    reference::plain_environments plain(*this, problem, list, plain_table);
    sequence_options options;
    options.draw_from_copy = c.from_copy;
    environment_sequence fast(*this, problem, list, fast_table, options);
    // The plain environments first: both may draw from rand itself.
    std::vector<snapshot> expected;
    for (const int k : order) expected.push_back(take(plain.at(k)));
    for (std::size_t step = 0; step < order.size(); step++) {
      const std::string where = "beta " + std::to_string(c.beta) + ", " + std::to_string(c.depth) +
                                " candidates, environment seed " + std::to_string(c.environment_seed) +
                                (c.from_copy ? " (copy)" : " (rand)") + ", step " + std::to_string(step);
      expect_same(expected[step], take(*fast.at(order[step])), where);
      ASSERT_FALSE(testing::Test::HasFailure()) << where;
    }
  }
  // Another seed draws other environments.
  environment_seed = 1;
  reference::plain_environments first(*this, problem, 20, plain_table);
  const snapshot seed_one = take(first.at(0));
  environment_seed = 2;
  reference::plain_environments second(*this, problem, 20, plain_table);
  EXPECT_FALSE(take(second.at(0)).distances == seed_one.distances);
}

// Past the budgets for kept draws and kept powers (traffic on every pair
// of 1100 cities: the draws of 26 environments fit, the powers of 10),
// the environments that do not fit are drawn and powered again, the same
// as the plain passes.
TEST_F(EnvironmentBuildTest, SameTablesPastTheBudgets) {
  set_algorithm_parameters();
  change_speed = 1;
  max_iterations = 100;
  change_degree = 1.0;
  const int n = 1100;
  make_cities(n, 3, 1000);
  reference::plain_environments plain(*this, problem, 20, plain_table);
  environment_sequence fast(*this, problem, 20, fast_table);
  std::vector<int> order;
  for (int trial = 0; trial < 2; trial++)
    for (int k = 0; k < 28; k++) order.push_back(k);
  for (int k : {27, 2, 26}) order.push_back(k);
  for (std::size_t step = 0; step < order.size(); step++) {
    const std::string where = "step " + std::to_string(step) + " (environment " + std::to_string(order[step]) + ")";
    const snapshot expected = take(plain.at(order[step]));
    const snapshot built = take(*fast.at(order[step]));
    expect_same(expected, built, where);
    ASSERT_FALSE(testing::Test::HasFailure()) << where;
  }
}

// Under a cycle of 4, environment k of the sequence is the plain pass's
// environment k mod 4: the fifth is the first again, with nothing drawn.
TEST_F(EnvironmentBuildTest, TrafficUnderACycle) {
  set_algorithm_parameters();
  change_speed = 1;
  max_iterations = 100;
  cycle = 4;
  const std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 3, 9, 0, 13, 2, 4};
  for (const traffic_case& c : traffic_cases)
    for (bool from_copy : {true, false}) {
      const int n = mirror_band + 1;
      change_degree = c.degree;
      lambda_l = c.low;
      lambda_u = c.high;
      make_cities(n, 5);
      // Taken first: the plain pass and the sequence drawing from rand
      // itself each expect to be the stream's only reader.
      reference::plain_environments plain(*this, problem, 17, plain_table);
      std::vector<snapshot> expected;
      for (int k = 0; k < 4; k++) expected.push_back(take(plain.at(k)));
      sequence_options options;
      options.draw_from_copy = from_copy;
      environment_sequence fast(*this, problem, 17, fast_table, options);
      for (std::size_t step = 0; step < order.size(); step++) {
        const int k = order[step];
        const std::string where = std::string(c.name) + (from_copy ? ", copy" : ", rand") + ", step " +
                                  std::to_string(step) + " (environment " + std::to_string(k) + ")";
        const std::shared_ptr<const environment> built = fast.at(k);
        EXPECT_EQ(built->index, k % 4) << where;
        expect_same(expected[k % 4], take(*built), where);
        ASSERT_FALSE(testing::Test::HasFailure()) << where;
      }
    }
}

// Under swaps, the sequence's builds from the kept placements
// (environment/swap_build.cpp) against the plain rebuild from moved
// coordinates (tests/reference/swap_environment.h), at every size and
// length range above (the rounding edge moves with its cities), with no
// pair, some and all the cities moving, drawn from the copy of the stream
// or from rand itself, from two environment seeds, with and without a
// cycle of 4. The order asks for environments again after other builds
// have reused their tables: one rebuilt from what was kept is the one
// built first.
TEST_F(EnvironmentBuildTest, SwapsSameTablesAsThePlainRebuild) {
  set_algorithm_parameters();
  change_speed = 1;
  max_iterations = 100;
  kind_of_change = change_kind::swap;
  const std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6, 5, 2, 6, 0, 3, 3, 1, 6, 4, 9, 7, 12};
  for (double degree : {0.1, 0.5, 1.0})
    for (const city_set& cities : city_sets)
      for (bool from_copy : {true, false})
        for (int period : {0, 4})
          for (int seed : {1, 2024}) {
            const int n = cities.count;
            change_degree = degree;
            cycle = period;
            environment_seed = seed;
            make_cities(n, static_cast<unsigned>(n), cities.side);
            const int depth = n < 20 ? n : 20;
            reference::plain_swap_environments plain(*this, problem, depth, plain_table);
            sequence_options options;
            options.draw_from_copy = from_copy;
            environment_sequence fast(*this, problem, depth, fast_table, options);
            for (std::size_t step = 0; step < order.size(); step++) {
              const int k = order[step];
              const std::string where = "degree " + std::to_string(degree) + ", " + std::to_string(n) +
                                        " cities in " + std::to_string(cities.side) + "^2" +
                                        (from_copy ? ", copy" : ", rand") + ", seed " + std::to_string(seed) +
                                        ", cycle " + std::to_string(period) +
                                        ", step " + std::to_string(step) + " (environment " + std::to_string(k) + ")";
              const snapshot expected = take(plain.at(k));
              const snapshot built = take(*fast.at(k));
              expect_same(expected, built, where);
              ASSERT_FALSE(testing::Test::HasFailure()) << where;
            }
          }
}

// The banded copy as a build makes it (fill_by_triangle: each band once the
// row after it begins, then the last band) fills exactly the upper
// triangle, at every size around the band, and leaves the lower triangle
// and the diagonal as they were.
TEST(MirrorLowerTriangle, FillsTheUpperTriangleOnly) {
  for (int n : {0, 1, 2, mirror_band - 1, mirror_band, mirror_band + 1, 2 * mirror_band, 5 * mirror_band + 3}) {
    std::vector<double> cells(static_cast<std::size_t>(n) * n + 1, -1.0);
    std::vector<double*> rows(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i < n; i++) {
      rows[i] = cells.data() + static_cast<std::size_t>(i) * n;
      for (int j = 0; j <= i; j++) rows[i][j] = i * 1000.0 + j;
    }
    for (int i = 1; i < n; i++)
      if (i % mirror_band == 0) mirror_rows(rows.data(), i - mirror_band, i);
    mirror_last_band(rows.data(), n);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        const double want = i >= j ? i * 1000.0 + j : j * 1000.0 + i;
        ASSERT_EQ(rows[i][j], want) << n << " cities, cell " << i << "," << j;
      }
  }
}

}  // namespace
