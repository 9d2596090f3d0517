// The traffic environment (rounded lengths, the draw order of the traffic
// factors, the double matrix) and the city table's float matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver/quorlan.h"
#include "driver/random.h"
#include "environment/instance.h"
#include "environment/matrix.h"
#include "environment/traffic.h"
#include "environment/traffic_sequence.h"
#include "genius/nodral.h"

namespace {

struct point {
  double x, y;
};

// An environment over a small instance of our own, with the run parameters
// it reads.
class EnvironmentTest : public ::testing::Test, public run_parameters {
 protected:
  void TearDown() override {
    env_.reset();
    free_2D_matrix(euclidean_);
    tsp_file.release();
  }

  void make_cities(const std::vector<point>& cities) {
    problem_size = static_cast<int>(cities.size());
    problem.problem_size = problem_size;
    problem.init_objects.clear();
    for (int i = 0; i < problem_size; i++) problem.init_objects.push_back({i, cities[i].x, cities[i].y});
    for (int i = 0; i < problem_size; i++)
      tsp_file.xyvalues(problem_size, i, cities[i].x, cities[i].y);
    euclidean_ = euclidean_lengths(problem);
    env_ = std::make_unique<environment>(problem_size, problem_size < 20 ? problem_size : 20);
    traffic_factors = env_->traffic_factors;
    distances = env_->distances;
  }

  // n integer cities in [0, 100]^2: small enough that the float and double
  // rounded lengths always agree.
  void make_random_cities(int n, unsigned rng_seed) {
    std::mt19937 rng(rng_seed);
    std::uniform_int_distribution<int> coordinate(0, 100);
    std::vector<point> cities(n);
    for (point& p : cities) p = {double(coordinate(rng)), double(coordinate(rng))};
    make_cities(cities);
  }

  // The first environment from the caller's stream: no traffic, one change.
  void initialize_environment() {
    initialize_traffic_factors(*env_);
    change_environment();
  }
  void change_environment() {
    add_random_change();
    compute_distances();
  }
  void add_random_change() { ::add_random_change(*env_, change_degree, lambda_l, lambda_u); }
  void compute_distances() { ::compute_distances(*env_, euclidean_, tsp_file); }

  std::vector<double> distances_now() const { return all_of(*env_); }
  const FloatMatrix& float_costs() const { return env_->d; }
  std::vector<double> all_of(const environment& e) const {
    std::vector<double> all;
    for (int i = 0; i < problem_size; i++)
      all.insert(all.end(), e.distances[i], e.distances[i] + problem_size);
    return all;
  }

  instance problem;
  int problem_size = 0;  // problem.problem_size, for the tests' loops
  Nodral tsp_file;
  double** traffic_factors = nullptr;
  double** distances = nullptr;
  int seed = 0;

 private:
  std::unique_ptr<environment> env_;
  int** euclidean_ = nullptr;
};

// ---- rounded lengths -------------------------------------------------------

TEST_F(EnvironmentTest, EuclideanDistanceRoundsTheTsplibWay) {
  make_cities({{0, 0}, {3, 4}, {2.5, 0}, {2.4999, 0}, {0.49, 0}, {0, 0}, {683.625, 924.125}});
  struct Case {
    int i, j, length;
  };
  const Case cases[] = {
      {0, 1, 5},     // 3-4-5
      {0, 2, 3},     // 2.5 rounds up
      {0, 3, 2},     // 2.4999 rounds down
      {0, 4, 0},     // less than 0.5 apart
      {0, 5, 0},     // same position
      {0, 6, 1149},  // 1149.49996 in double precision
  };
  for (const Case& c : cases) {
    EXPECT_EQ(euclidean_distance(problem, c.i, c.j), c.length) << c.i << "-" << c.j;
    EXPECT_EQ(euclidean_distance(problem, c.j, c.i), c.length) << c.j << "-" << c.i;
  }
}

// ---- draw order of the traffic factors -------------------------------------

// Every unordered pair once, i ascending and j from 0 to i: one draw for the
// test against change_degree (equality admitted) and, with traffic, one more
// for the factor 1.0 + draw on [0, 2). Replayed here from rand directly.
TEST_F(EnvironmentTest, TrafficFactorsFollowTheDrawOrder) {
  const int n = 41;  // 861 pairs: rand's 841st value after srand(1) is a multiple of 10000
  make_random_cities(n, 3);
  const int pairs = n * (n + 1) / 2;
  std::srand(1);
  std::vector<int> raw(2 * pairs + 1);
  for (int& v : raw) v = std::rand();

  struct Case {
    double degree;
    int min_traffic_pairs;  // pairs that must carry traffic
    int draws;              // draws a change consumes; -1: not fixed here
  };
  const Case cases[] = {
      {-0.5, 0, pairs},            // never traffic: one draw per pair
      {0.0, 1, -1},                // traffic only on a test draw of exactly 0.0
      {0.3, 1, -1},
      {0.9999, pairs, 2 * pairs},  // every pair: two draws each
      {1.0, pairs, 2 * pairs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("change degree " + std::to_string(c.degree));
    change_degree = c.degree;
    std::srand(1);
    add_random_change();
    const int next = std::rand();

    std::size_t at = 0;
    int with_traffic = 0;
    for (int i = 0; i < n; i++)
      for (int j = 0; j <= i; j++) {
        const double test = (raw[at++] % 10000) / 10000.0;
        double factor = 1.0;
        if (test <= c.degree) {
          factor = 1.0 + 2.0 * ((raw[at++] % 10000) / 10000.0);
          with_traffic++;
        }
        ASSERT_EQ(traffic_factors[i][j], factor) << "pair " << i << "," << j;
        ASSERT_EQ(traffic_factors[j][i], factor) << "pair " << j << "," << i;
      }
    EXPECT_GE(with_traffic, c.min_traffic_pairs);
    EXPECT_EQ(next, raw[at]) << "the change consumed another number of draws";
    if (c.draws >= 0) {
      EXPECT_EQ(static_cast<int>(at), c.draws);
    }
  }
}

// Every change redraws every pair: factors stay below 3 however many
// changes there are, and a pair without traffic is back at 1.0.
TEST_F(EnvironmentTest, TrafficDoesNotAccumulate) {
  make_random_cities(12, 5);
  change_degree = 1.0;
  std::srand(1);
  initialize_environment();
  for (int k = 0; k < 50; k++) change_environment();
  for (int i = 0; i < problem_size; i++)
    for (int j = 0; j < problem_size; j++) {
      EXPECT_GE(traffic_factors[i][j], 1.0);
      EXPECT_LE(traffic_factors[i][j], 2.9998);
    }
  change_degree = -1.0;
  change_environment();
  for (int i = 0; i < problem_size; i++)
    for (int j = 0; j < problem_size; j++) {
      EXPECT_EQ(traffic_factors[i][j], 1.0);
      EXPECT_EQ(distances[i][j], static_cast<double>(euclidean_distance(problem, i, j)));
    }
}

// ---- the double matrix -----------------------------------------------------

// The weight is the rounded length times the factor in double precision,
// not rounded again.
TEST_F(EnvironmentTest, WeightIsTheRoundedLengthTimesTheFactor) {
  make_cities({{0, 0}, {6, 8}, {0, 8}, {6, 0}});
  change_degree = -1.0;
  std::srand(1);
  initialize_environment();
  traffic_factors[0][1] = traffic_factors[1][0] = 1.5002;
  compute_distances();
  EXPECT_EQ(distances[0][1], 10.0 * 1.5002);
  EXPECT_EQ(distances[1][0], 10.0 * 1.5002);
  char printed[32];
  std::snprintf(printed, sizeof printed, "%.17g", distances[0][1]);
  EXPECT_STREQ(printed, "15.001999999999999");
  EXPECT_EQ(distances[2][3], 10.0);
}

// Symmetric to the bit, zero diagonal, and cities at one position at
// distance 0, in every environment.
TEST_F(EnvironmentTest, SymmetricWithZeroDiagonalInEveryEnvironment) {
  std::vector<point> cities;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
  for (int i = 0; i < 25; i++) cities.push_back({coordinate(rng), coordinate(rng)});
  cities.push_back(cities[7]);  // city 25 sits on city 7
  make_cities(cities);
  change_degree = 0.5;
  std::srand(1);
  initialize_environment();
  for (int env = 0; env <= 20; env++) {
    SCOPED_TRACE("environment " + std::to_string(env));
    for (int i = 0; i < problem_size; i++) {
      ASSERT_EQ(distances[i][i], 0.0);
      for (int j = 0; j < i; j++) ASSERT_EQ(distances[i][j], distances[j][i]);
    }
    EXPECT_EQ(distances[7][25], 0.0);
    EXPECT_EQ(distances[25][7], 0.0);
    change_environment();
  }
}

// The environment stream restarts at every trial, so the k-th environment is
// the same in trial 1 and trial 30, whatever the colony drew in between.
TEST_F(EnvironmentTest, EveryTrialSeesTheSameEnvironments) {
  make_random_cities(20, 7);
  change_degree = 0.3;
  std::vector<std::vector<double>> first_trial;
  for (int trial = 1; trial <= 30; trial++) {
    std::srand(1);
    seed = trial;
    initialize_environment();
    for (int k = 0; k <= 3; k++) {
      for (int draw = 0; draw < 100; draw++) alg_random_number(&seed);
      if (trial == 1) {
        first_trial.push_back(distances_now());
      } else if (trial == 30) {
        EXPECT_EQ(distances_now(), first_trial[k]) << "environment " << k;
      }
      change_environment();
    }
  }
}

// The sequence's environments are the drawn ones, whichever index is asked
// for first, when a trial goes further than any before it (the draws of the
// missing environments must come from the right place in the stream), when
// every handle was let go in between (the kept draws, lists and powers are
// set again), and for another degree. A live environment is shared, not
// built again. All of it holds with the draws taken from the program's copy
// of the stream (saved before each environment, and drawn again from there
// when asked for out of order) and from rand itself, with the draws kept and
// with every build drawing.
TEST_F(EnvironmentTest, SequenceEnvironmentsAreTheDrawnOnes) {
  make_random_cities(20, 7);
  set_algorithm_parameters();
  ASSERT_TRUE(rand_mirror::mirrors_library(1)) << "the copy of the stream is not this platform's rand";
  for (double degree : {0.3, 0.6}) {
    change_degree = degree;
    std::srand(1);
    initialize_environment();
    std::vector<std::vector<double>> drawn{distances_now()};
    for (int k = 1; k <= 6; k++) {
      change_environment();
      drawn.push_back(distances_now());
    }
    for (bool from_copy : {true, false})
      for (bool keep : {true, false}) {
        const std::string how = std::string(from_copy ? "copy" : "rand") + (keep ? ", kept" : ", drawn");
        sequence_options options;
        options.draw_from_copy = from_copy;
        if (!keep) options.kept_draws_budget = 0;
        environment_sequence sequence(*this, problem, 20, tsp_file, options);
        for (int last : {2, 2, 4, 6, 6}) {
          for (int k = 0; k <= last; k++) {
            const std::shared_ptr<const environment> e = sequence.at(k);
            EXPECT_EQ(e->index, k);
            EXPECT_EQ(all_of(*e), drawn[k]) << degree << ", " << how << ": up to " << last << ", environment " << k;
            // Marked symmetric without a check, and so it is, bit for bit.
            EXPECT_TRUE(e->d.symmetric);
            for (int i = 1; i <= 20; i++)
              for (int j = 1; j < i; j++)
                ASSERT_EQ(std::memcmp(&e->d[i][j], &e->d[j][i], sizeof(float)), 0) << i << "-" << j;
            // The heuristic powers, worked out, set from the kept ones or
            // from the pairs without traffic, are pow of the weights.
            for (int i = 0; i < problem_size; i++)
              for (int j = 0; j < problem_size; j++)
                ASSERT_EQ(e->heuristic_power[i][j], std::pow(1.0 / (1e-24 + e->distances[i][j]), beta))
                    << how << ", environment " << k << ", pair " << i << "-" << j;
          }
        }
        for (int k : {5, 2, 6, 0, 3, 3, 1, 6, 4})
          EXPECT_EQ(all_of(*sequence.at(k)), drawn[k]) << degree << ", " << how << ": out of order, environment " << k;
        const std::shared_ptr<const environment> held = sequence.at(3);
        EXPECT_EQ(sequence.at(3), held);
      }
  }
}

// Trials on several threads asking for the same environments at once get
// one object per environment: each is built once, by one of them (all the
// handles are held, so a second build would be a second object). Under
// either kind of change.
TEST_F(EnvironmentTest, ThreadsShareEachEnvironment) {
  make_random_cities(30, 13);
  set_algorithm_parameters();
  change_degree = 0.4;
  for (change_kind kind : {change_kind::traffic, change_kind::swap}) {
    kind_of_change = kind;
    environment_sequence sequence(*this, problem, 20, tsp_file);
    const int threads = 8, environments = 6;
    std::vector<std::vector<std::shared_ptr<const environment>>> seen(threads);
    std::vector<std::thread> trials;
    for (int t = 0; t < threads; t++)
      trials.emplace_back([&, t] {
        for (int k = 0; k < environments; k++) seen[t].push_back(sequence.at(k));
      });
    for (std::thread& trial : trials) trial.join();
    for (int t = 1; t < threads; t++) EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
    for (int k = 0; k < environments; k++) EXPECT_EQ(seen[0][k]->index, k);
  }
}

// Both matrices describe the same environment after every recomputation.
TEST_F(EnvironmentTest, CityTableFollowsEveryEnvironment) {
  make_random_cities(15, 9);
  change_degree = 0.5;
  std::srand(1);
  initialize_environment();
  for (int env = 0; env <= 5; env++) {
    SCOPED_TRACE("environment " + std::to_string(env));
    for (int i = 0; i < problem_size; i++)
      for (int j = 0; j < problem_size; j++) {
        if (i == j) continue;
        ASSERT_EQ(float_costs()[i + 1][j + 1], static_cast<float>(distances[i][j]))
            << i << "-" << j;
      }
    change_environment();
  }
}

TEST(MatrixAllocation, ZeroFilledRowsOfTheirOwn) {
  const int rows = 30, cols = 700;
  int** m = generate_2D_matrix_int(rows, cols);
  double** d = generate_2D_matrix_double(cols, rows);
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < cols; c++) {
      ASSERT_EQ(m[r][c], 0);
      ASSERT_EQ(d[c][r], 0.0);
      m[r][c] = r * cols + c;
      d[c][r] = r * cols + c;
    }
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < cols; c++) {
      ASSERT_EQ(m[r][c], r * cols + c);
      ASSERT_EQ(d[c][r], r * cols + c);
    }
  free_2D_matrix(m);
  free_2D_matrix(d);
}

// ---- the city table's float matrix -----------------------------------------

// A city table of its own over traffic factors the tests set by hand.
class CityTableTest : public ::testing::Test {
 protected:
  void TearDown() override {
    table.release();
    free_2D_matrix(traffic_factors);
  }

  void make_table(const std::vector<point>& cities, double factor = 1.0) {
    n = static_cast<int>(cities.size());
    for (int i = 0; i < n; i++) table.xyvalues(n, i, cities[i].x, cities[i].y);
    traffic_factors = generate_2D_matrix_double(n, n);
    set_all_factors(factor);
  }
  void set_all_factors(double factor) {
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) traffic_factors[i][j] = factor;
  }

  Nodral table;
  int n = 0;
  double** traffic_factors = nullptr;
};

TEST_F(CityTableTest, CostsFromTheFigures) {
  struct Case {
    const char* what;
    point a, b;
    double factor;
    float cost;
  };
  const Case cases[] = {
      {"3-4-5", {3, 0}, {0, 4}, 1.0, 5.0f},
      {"3-4-5 with traffic", {3, 0}, {0, 4}, 1.5, 7.5f},
      {"same position", {2, 2}, {2, 2}, 2.5, 0.0f},
      {"less than 0.5 apart", {2, 2}, {2.3, 2.3}, 2.5, 0.0f},
      // 1234 * 1.0002 = 1234.2468 in double, then rounded to single precision.
      {"weighted in double, stored in single", {0, 0}, {1234, 0}, 1.0002, 1234.246826171875f},
      // 3 * 1.0004 = 3.0012 rounds to 3.00119996f; a product of floats
      // would give 3.00119972f.
      {"weighted in double, not in single", {0, 0}, {3, 0}, 1.0004, 3.00119996f},
      // The length is 1149.49996; in single precision 0.5 + r rounds to
      // 1150, where the double matrix has 1149.
      {"rounded length in single precision", {0, 0}, {683.625, 924.125}, 1.0, 1150.0f},
      // 16777217 is held as 16777216 from the start.
      {"coordinates rounded on entry", {16777217.0, 0}, {0, 0}, 1.0, 16777216.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Nodral t;
    t.xyvalues(2, 0, c.a.x, c.a.y);
    t.xyvalues(2, 1, c.b.x, c.b.y);
    double** factors = generate_2D_matrix_double(2, 2);
    factors[0][1] = factors[1][0] = c.factor;
    t.distances(factors);
    EXPECT_EQ(t.d[1][2], c.cost);
    EXPECT_EQ(t.d[2][1], c.cost);
    free_2D_matrix(factors);
    t.release();
  }
}

TEST_F(CityTableTest, EntryCoordinatesAreSinglePrecision) {
  make_table({{16777217.0, 0.1}, {1.0, 2.0}});
  EXPECT_EQ(table.task, 2);
  EXPECT_EQ(table.g[1].x, 16777216.0f);
  EXPECT_EQ(table.g[1].y, 0.1f);
  EXPECT_EQ(table.g[2].x, 1.0f);
  EXPECT_EQ(table.g[1].ptrtourne, nullptr);
  EXPECT_EQ(table.g[2].ptrtourne, nullptr);
}

// Row 0, column 0 and the diagonal are never written, whatever the factors;
// a second recomputation with unchanged factors is bit-identical.
TEST_F(CityTableTest, EmptySlotsStayZeroAndRecomputationIsStable) {
  std::vector<point> cities;
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> coordinate(0.0, 5000.0);
  for (int i = 0; i < 30; i++) cities.push_back({coordinate(rng), coordinate(rng)});
  make_table(cities, 2.3);
  std::vector<float> first;
  for (int round = 0; round < 3; round++) {
    table.distances(traffic_factors);
    for (int k = 0; k <= n; k++) {
      ASSERT_EQ(table.d[0][k], 0.0f);
      ASSERT_EQ(table.d[k][0], 0.0f);
      ASSERT_EQ(table.d[k][k], 0.0f);
    }
    std::vector<float> now;
    for (int i = 1; i <= n; i++) now.insert(now.end(), table.d[i] + 1, table.d[i] + n + 1);
    if (round == 0) {
      first = now;
    } else {
      ASSERT_EQ(std::memcmp(now.data(), first.data(), now.size() * sizeof(float)), 0);
    }
  }
  for (int i = 1; i <= n; i++)
    for (int j = 1; j < i; j++) ASSERT_EQ(table.d[i][j], table.d[j][i]);
}

// New factors reach the matrix at the next recomputation.
TEST_F(CityTableTest, RecomputationTakesTheCurrentFactors) {
  make_table({{0, 0}, {3, 4}, {6, 8}, {0, 8}});
  table.distances(traffic_factors);
  EXPECT_EQ(table.d[1][3], 10.0f);
  traffic_factors[0][2] = traffic_factors[2][0] = 2.5;
  table.distances(traffic_factors);
  EXPECT_EQ(table.d[1][3], 25.0f);
  EXPECT_EQ(table.d[3][1], 25.0f);
  EXPECT_EQ(table.d[1][2], 5.0f);
}

// The tables hold at least 501 slots and grow with a larger instance.
TEST_F(CityTableTest, SizedFromTheInstance) {
  EXPECT_EQ(table_slots(4), 501);
  EXPECT_EQ(table_slots(500), 501);
  EXPECT_EQ(table_slots(783), 784);
  table.distances(traffic_factors);  // no cities yet: nothing to do
  std::vector<point> cities;
  for (int i = 0; i < 783; i++) cities.push_back({double(i), 0.0});
  make_table(cities);
  table.distances(traffic_factors);
  EXPECT_EQ(table.d[783][1], 782.0f);
  EXPECT_EQ(table.d[1][783], 782.0f);
  EXPECT_EQ(table.d[783][782], 1.0f);
}

}  // namespace
