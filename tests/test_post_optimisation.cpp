// The US post-optimisation (route_copy) and the colony bridge (geni).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "colony/colony.h"
#include "driver/console.h"
#include "environment/instance.h"
#include "environment/matrix.h"
#include "environment/traffic.h"
#include "genius/nodral.h"
#include "genius/rounding_cycles.h"
#include "genius/tourvex.h"
#include "tests/colony_fixture.h"
#include "tests/reference/genius/plain_tourvex.h"

namespace {

// The local search and city table these tests run on.
Tourvex genius;
Nodral tsp_file;

// The colony's bridge over them.
void geni(ant* a) {
  tourneelem* pri = nullptr;
  ::geni(a, tsp_file.task, genius, tsp_file.g, tsp_file.d, pri);
}

// Fills the city table with the given cities and 0-based
// symmetric traffic factors (1.0 when none are given), and sizes the local
// search for them.
void load_city_table(const std::vector<double>& x, const std::vector<double>& y,
                     const std::vector<std::vector<double>>& factors = {}) {
  const int n = static_cast<int>(x.size());
  for (int i = 0; i < n; i++) tsp_file.xyvalues(n, i, x[i], y[i]);
  double** f = generate_2D_matrix_double(n, n);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) f[i][j] = factors.empty() ? 1.0 : factors[i][j];
  tsp_file.distances(f);
  free_2D_matrix(f);
  genius.reserve(n);
}

void random_city_table(int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; i++) {
    x[i] = coordinate(rng);
    y[i] = coordinate(rng);
  }
  std::vector<std::vector<double>> f(n, std::vector<double>(n, 1.0));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < i; j++) f[i][j] = f[j][i] = unit(rng) < 0.5 ? 1.0 + 2.0 * unit(rng) : 1.0;
  load_city_table(x, y, f);
}

// Builds a local search's ring (genius's by default, or the plain twin's)
// from a 0-based tour as the bridge does.
template <class LocalSearch = Tourvex>
void build_ring(const std::vector<int>& tour, LocalSearch& tv = genius) {
  const int n = tsp_file.task;
  tv.initialize();
  tv.initnneighbour(n);
  tv.petittourne(tour[0], tsp_file.g);
  tv.ajoutenoeudprox(tour[0], n, tsp_file.d);
  for (std::size_t k = 1; k < tour.size(); k++) {
    tv.ajoute_a_tourne(tour[k], tsp_file.g);
    tv.ajoutenoeudprox(tour[k], n, tsp_file.d);
  }
  tv.numerote_tourne();
}

// The ring forward from its entry, 1-based.
template <class LocalSearch = Tourvex>
std::vector<int> ring(const LocalSearch& tv = genius) {
  std::vector<int> out;
  const tourneelem* e = tv.t.ptr;
  do {
    out.push_back(e->noeud);
    e = e->prochain;
  } while (e != tv.t.ptr && static_cast<int>(out.size()) <= tv.slots);
  return out;
}

// The plain twin's route_copy from the same tour (tests/reference/genius):
// its ring from city 1, and its steps.
std::vector<int> plain_run(const std::vector<int>& tour, double length, long& steps) {
  plain_tourvex plain;
  plain.reserve(tsp_file.task);
  build_ring(tour, plain);
  plain.route_copy(tsp_file.task, tsp_file.g, tsp_file.d, length);
  steps = plain.route_copy_steps_last;
  return ring(plain);
}

// A closed 0-based tour's cost in the float matrix, summed in double.
double tour_cost(const int* tour, int n) {
  double c = 0.0;
  for (int s = 0; s < n; s++) c += tsp_file.d[tour[s] + 1][tour[s + 1] + 1];
  return c;
}

std::vector<int> random_tour(int n, std::mt19937& rng) {
  std::vector<int> tour(n);
  std::iota(tour.begin(), tour.end(), 0);
  std::shuffle(tour.begin(), tour.end(), rng);
  return tour;
}

// The cities on a circle, in angle order.
void polygon(int n) {
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; i++) {
    x[i] = 100.0 + 100.0 * std::cos(2.0 * M_PI * i / n);
    y[i] = 100.0 + 100.0 * std::sin(2.0 * M_PI * i / n);
  }
  load_city_table(x, y);
}

void expect_full_ring_from_city_1(int n) {
  testing::internal::CaptureStdout();
  EXPECT_TRUE(genius.numerote_tourne());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(genius.t.ptr->noeud, 1);
  EXPECT_EQ(genius.t.nbredenoeuds, n);
  std::vector<int> cities = ring();
  ASSERT_EQ(static_cast<int>(cities.size()), n);
  std::sort(cities.begin(), cities.end());
  for (int c = 1; c <= n; c++) EXPECT_EQ(cities[c - 1], c);
  EXPECT_EQ(genius.live_elements(), n);  // one element per city, none left over
}

TEST(RouteCopy, NeverReturnsACostlierTourAndEndsAtCity1) {
  std::mt19937 rng(11);
  for (int n : {4, 5, 6, 8, 12, 30, 80}) {
    for (int trial = 0; trial < 8; trial++) {
      random_city_table(n, rng);
      build_ring(random_tour(n, rng));
      const float before = genius.calculcoutt(tsp_file.d);
      genius.route_copy(n, tsp_file.g, tsp_file.d, std::floor(before));
      const float after = genius.calculcoutt(tsp_file.d);
      EXPECT_LE(after, before + 1e-4f * before) << n << " " << trial;
      expect_full_ring_from_city_1(n);
      EXPECT_GE(genius.route_copy_steps_last, n);
      EXPECT_LE(genius.route_copy_steps_last, route_copy_step_bound(n));
    }
  }
}

// On integer costs every float sum is exact, so the step counts follow the
// stopping rule exactly: n steps without an accepted one, and after the
// last accepted step at step s, n - 1 more.
TEST(RouteCopy, StopsAfterEveryCityFailsOnceSinceTheLastAcceptedStep) {
  struct Case {
    std::vector<int> tour;  // 0-based, on a regular heptagon
    long steps;
    std::vector<int> ring;  // afterwards, 1-based from the entry
  };
  const Case cases[] = {
      // Already optimal: nothing accepted, the tour is unchanged.
      {{0, 1, 2, 3, 4, 5, 6}, 7, {1, 2, 3, 4, 5, 6, 7}},
      {{3, 4, 5, 6, 0, 1, 2}, 7, {1, 2, 3, 4, 5, 6, 7}},
      {{6, 5, 4, 3, 2, 1, 0}, 7, {1, 7, 6, 5, 4, 3, 2}},
      // Step 1 (city 1) repairs the tour.
      {{0, 2, 1, 3, 4, 5, 6}, 7, {1, 7, 6, 5, 4, 3, 2}},
      // Step 1 fails, step 2 (city 2) repairs the tour: 2 + 6 steps.
      {{0, 1, 2, 4, 3, 5, 6}, 8, {1, 2, 3, 4, 5, 6, 7}},
  };
  polygon(7);
  for (const Case& c : cases) {
    build_ring(c.tour);
    const float before = genius.calculcoutt(tsp_file.d);
    genius.route_copy(7, tsp_file.g, tsp_file.d, before);
    EXPECT_EQ(genius.route_copy_steps_last, c.steps);
    EXPECT_EQ(ring(), c.ring);
    EXPECT_EQ(genius.calculcoutt(tsp_file.d), 609.0f);
  }
}

// Four cities whose float costs make removal/reinsertion pairs that leave
// the tour as it is sum to -1 or -2 units in the last place of a running
// cost near 200, so from the ant's length 220 they are accepted in turn for
// tens of millions of steps. A step bound below the steps the skipping of
// rounding cycles waits for stops the call with the best tour found. From a
// length of 1e8 (a float step of 8) the same sums leave the running cost
// unchanged, so only the first, real improvement is accepted and n - 1
// steps later the call ends.
long small_step_bound(int) { return 20; }

void four_cities_in_rounding_cycles() {
  std::vector<std::vector<double>> f(4, std::vector<double>(4, 1.0));
  f[0][2] = f[2][0] = 2.0363050967884821;
  f[2][3] = f[3][2] = 1.1184863942534804;
  load_city_table({30, 13, 50, 19}, {38, 92, 61, 11}, f);
}

TEST(RouteCopy, StepBoundStopsARunThatNeverSettles) {
  struct Case {
    double length;  // the ant's length handed in
    long steps;
    long bound_hits;
  };
  const Case cases[] = {{220.0, small_step_bound(4), 1}, {1e8, 4, 0}};
  four_cities_in_rounding_cycles();
  Tourvex bounded(tourvex_options{small_step_bound});
  bounded.reserve(4);
  for (const Case& c : cases) {
    build_ring({3, 1, 2, 0}, bounded);
    const float before = bounded.calculcoutt(tsp_file.d);
    const long hits = bounded.route_copy_bound_hits;
    testing::internal::CaptureStderr();
    bounded.route_copy(4, tsp_file.g, tsp_file.d, c.length);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(bounded.route_copy_steps_last, c.steps) << c.length;
    EXPECT_EQ(bounded.route_copy_bound_hits, hits + c.bound_hits) << c.length;
    EXPECT_GE(bounded.route_copy_max_steps_seen, c.steps);
    EXPECT_TRUE(bounded.numerote_tourne());
    EXPECT_EQ(bounded.t.ptr->noeud, 1);
    EXPECT_EQ(bounded.live_elements(), 4);
    EXPECT_LT(bounded.calculcoutt(tsp_file.d), before);
    EXPECT_EQ(ring(bounded), (std::vector<int>{1, 2, 3, 4})) << c.length;
  }
  bounded.release();
}

// The step bound's line goes to standard error once per run: the searches
// of two trials that share their run's notices print it once between them,
// those of the next run once again.
TEST(RouteCopy, StepBoundLineOncePerRun) {
  four_cities_in_rounding_cycles();
  const std::string line = "quorlan: the local search stopped at its safety bound of " +
                           std::to_string(small_step_bound(4)) +
                           " steps, keeping the best tour found\n";
  for (int run = 0; run < 2; run++) {
    local_search_notices notices;
    testing::internal::CaptureStderr();
    for (int trial = 0; trial < 2; trial++) {
      Tourvex tv(tourvex_options{small_step_bound});
      tv.reserve(4);
      tv.share_notices(notices);
      build_ring({3, 1, 2, 0}, tv);
      tv.route_copy(4, tsp_file.g, tsp_file.d, 220.0);
      EXPECT_EQ(tv.route_copy_bound_hits, 1);
      tv.release();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line) << run;
  }
}

// route_copy keeps ranks over what each move changed and takes back a step
// from its log instead of rebuilding the ring; none of that may change a
// step. Random tours under fractional traffic, where the last bits of the
// sums decide, against the plain twin, which rebuilds its ring from the
// best tour after every step (steps passed over in rounding cycles count
// as the twin's).
TEST(RouteCopy, SameRunAsRebuildingTheRingAfterEveryStep) {
  std::mt19937 rng(29);
  for (int n : {4, 5, 9, 30, 120}) {
    for (int trial = 0; trial < 4; trial++) {
      random_city_table(n, rng);
      const std::vector<int> tour = random_tour(n, rng);
      testing::internal::CaptureStdout();
      build_ring(tour);
      const double length = std::floor(genius.calculcoutt(tsp_file.d));
      genius.route_copy(n, tsp_file.g, tsp_file.d, length);
      const std::vector<int> fast = ring();
      const long fast_steps = genius.route_copy_steps_last + genius.rounding_cycle_steps_skipped_last;
      long plain_steps = 0;
      const std::vector<int> plain = plain_run(tour, length, plain_steps);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << n << " " << trial;
      if (plain_steps == route_copy_step_bound(n)) continue;  // the plain loop was cut
      EXPECT_EQ(fast, plain) << n << " " << trial;
      EXPECT_EQ(fast_steps, plain_steps) << n << " " << trial;
    }
  }
}

// Rounding cycles skipped exactly: the call ends with the tour and after the
// number of steps (taken plus skipped) of the loop run step by step, wherever
// that loop ends within its bound; and where it does not, the call still
// ends, far below the bound. Tiny instances under fractional traffic, from
// lengths at and above the tour's cost.
TEST(RouteCopy, SkippedRoundingCyclesGiveTheLoopsOwnEnd) {
  std::mt19937 rng(41);
  int compared = 0, skipped = 0;
  // n 0: the four cities of the step-bound test, from lengths where the
  // plain loop ends after 10 to 90 thousand steps of rounding cycles.
  for (int n : {0, 4, 5, 6, 8}) {
    for (int trial = 0; trial < (n == 0 ? 1 : 6); trial++) {
      std::vector<int> tour;
      std::vector<double> lengths(6);
      if (n == 0) {
        n = 4;
        four_cities_in_rounding_cycles();
        tour = {3, 1, 2, 0};
        for (int k = 0; k < 6; k++) lengths[k] = -236.8 + 0.1 * (k + (k > 0));  // -236.8, -236.6 .. -236.2
      } else {
        random_city_table(n, rng);
        tour = random_tour(n, rng);
        build_ring(tour);
        const double cost = std::floor(genius.calculcoutt(tsp_file.d));
        const double from_cost[] = {cost, cost + 1.0, cost + 37.0, 2.0 * cost, 1e4, 3e5};
        for (int k = 0; k < 6; k++) lengths[k] = from_cost[k];
      }
      for (const double length : lengths) {
        SCOPED_TRACE(::testing::Message() << n << " cities, trial " << trial << ", length " << length);
        testing::internal::CaptureStderr();
        build_ring(tour);
        genius.route_copy(n, tsp_file.g, tsp_file.d, length);
        const std::vector<int> fast = ring();
        const long fast_steps = genius.route_copy_steps_last + genius.rounding_cycle_steps_skipped_last;
        EXPECT_LT(genius.route_copy_steps_last, 1000);
        long plain_steps = 0;
        const std::vector<int> plain = plain_run(tour, length, plain_steps);
        testing::internal::GetCapturedStderr();
        if (plain_steps == route_copy_step_bound(n)) continue;  // the plain loop was cut
        EXPECT_EQ(fast, plain);
        EXPECT_EQ(fast_steps, plain_steps);
        compared++;
        if (fast_steps > 1000) skipped++;
      }
    }
  }
  EXPECT_GT(compared, 60);
  EXPECT_GT(skipped, 5);
}

// A state that comes back by two ways round in turn, the way depending on
// the last bit of the running cost: each way alone is no cycle, the two
// together are. Twelve cities under fractional traffic, from lengths where
// the plain loop ends after 16 to 66 thousand steps near -2048.
TEST(RouteCopy, StateComingBackByTwoWaysRoundSkippedAsTheLoopRunsIt) {
  const std::vector<double> x = {806, 832, 994, 776, 305, 700, 615, 864, 107, 189, 181, 270};
  const std::vector<double> y = {386, 27, 582, 378, 606, 752, 327, 609, 790, 320, 372, 307};
  // The factors above the diagonal, row by row.
  const std::vector<std::vector<double>> upper = {
      {1.8616000000000001, 2.0604, 1.0,
        2.7636000000000003, 2.004, 2.1466000000000003, 2.3082000000000003, 1.3272, 1.29, 2.5596, 2.568},
      {1.0, 1.0, 2.6180000000000003, 2.442, 1.3808, 1.0, 2.974, 1.0, 2.2652, 1.1865999999999999},
      {1.4484, 2.659, 1.0, 1.0, 1.0, 1.0, 2.2092, 1.3558, 1.0},
      {2.0658000000000003, 1.2953999999999999, 1.0, 1.2582, 1.0602, 1.1014, 2.358, 2.6936},
      {1.0, 1.0622, 2.4694000000000003, 1.0, 1.1126, 1.7027999999999999, 1.6019999999999999},
      {1.4526, 1.0, 1.0, 1.0, 2.5780000000000003, 2.415},
      {1.0, 1.6498, 1.1596, 1.1381999999999999, 2.7698},
      {2.4744, 2.5069999999999997, 1.8738000000000001, 1.0},
      {1.8228, 1.0, 1.1256},
      {1.083, 1.2116},
      {1.7066},
  };
  std::vector<std::vector<double>> f(12, std::vector<double>(12, 1.0));
  for (int i = 0; i < 11; i++)
    for (int j = i + 1; j < 12; j++) f[i][j] = f[j][i] = upper[i][j - i - 1];
  load_city_table(x, y, f);
  const std::vector<int> tour = {3, 0, 2, 7, 5, 4, 8, 10, 9, 11, 1, 6};
  for (const double length : {-2047.5, -2047.0, -2046.0}) {
    SCOPED_TRACE(::testing::Message() << "length " << length);
    build_ring(tour);
    genius.route_copy(12, tsp_file.g, tsp_file.d, length);
    const std::vector<int> fast = ring();
    const long fast_run = genius.route_copy_steps_last;
    const long fast_steps = genius.route_copy_steps_last + genius.rounding_cycle_steps_skipped_last;
    long plain_steps = 0;
    const std::vector<int> plain = plain_run(tour, length, plain_steps);
    ASSERT_LT(plain_steps, route_copy_step_bound(12));
    EXPECT_GT(plain_steps, 16000);
    EXPECT_EQ(fast, plain);
    EXPECT_EQ(fast_steps, plain_steps);
    EXPECT_LT(fast_run, 1000);
  }
}

TEST(Geni, WritesTheTourBackFromCity0Closed) {
  std::mt19937 rng(23);
  std::vector<int> cells(81);
  for (int n : {4, 5, 7, 20, 80}) {
    random_city_table(n, rng);
    for (int trial = 0; trial < 5; trial++) {
      std::vector<int> tour = random_tour(n, rng);
      tour.push_back(tour[0]);
      ant a{tour.data(), nullptr, static_cast<int>(tour_cost(tour.data(), n))};
      const double before = tour_cost(tour.data(), n);
      geni(&a);
      EXPECT_EQ(tour[0], 0);
      EXPECT_EQ(tour[n], tour[0]);
      std::vector<int> cities(tour.begin(), tour.end() - 1);
      std::sort(cities.begin(), cities.end());
      for (int c = 0; c < n; c++) EXPECT_EQ(cities[c], c);
      EXPECT_LE(tour_cost(tour.data(), n), before * (1 + 1e-6));
      EXPECT_EQ(a.tour_length, static_cast<int>(before));  // left for the caller
      EXPECT_EQ(genius.live_elements(), n);
    }
  }
}

TEST(Geni, OptimalTourComesBackRotatedToCity0) {
  polygon(7);
  std::vector<int> tour{4, 5, 6, 0, 1, 2, 3, 4};
  ant a{tour.data(), nullptr, 609};
  geni(&a);
  EXPECT_EQ(tour, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 0}));
}

TEST(Geni, TourOfFewerThanFourCitiesIsLeftAlone) {
  load_city_table({0, 10, 0}, {0, 0, 10});
  std::vector<int> tour{2, 1, 0, 2};
  ant a{tour.data(), nullptr, 34};
  geni(&a);
  EXPECT_EQ(tour, (std::vector<int>{2, 1, 0, 2}));
}

// Bundled instances without traffic: one call on a nearest-neighbour tour
// shortens it by at least a tenth.
TEST(Geni, ShortensNearestNeighbourToursOfBundledInstances) {
  for (const char* file : {"eil51.tsp", "kroA100.tsp"}) {
    std::ifstream in(std::string(QUORLAN_BUNDLED_DATA) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    const instance_reading reading = parse_instance(text.str());
    ASSERT_EQ(reading.status, instance_status::ok) << file;
    const int n = reading.dimension;
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; i++) {
      x[i] = reading.cities[i].x;
      y[i] = reading.cities[i].y;
    }
    load_city_table(x, y);
    std::vector<int> tour{0};
    std::vector<bool> used(n, false);
    used[0] = true;
    for (int s = 1; s < n; s++) {
      int best = -1;
      for (int c = 0; c < n; c++)
        if (!used[c] && (best < 0 || tsp_file.d[tour.back() + 1][c + 1] <
                                         tsp_file.d[tour.back() + 1][best + 1]))
          best = c;
      tour.push_back(best);
      used[best] = true;
    }
    tour.push_back(0);
    const double before = tour_cost(tour.data(), n);
    ant a{tour.data(), nullptr, static_cast<int>(before)};
    geni(&a);
    const double after = tour_cost(tour.data(), n);
    std::printf("%s: nearest neighbour %.0f, after one local search %.0f (%.1f %% shorter)\n", file,
                before, after, 100.0 * (before - after) / before);
    EXPECT_LE(after, 0.9 * before) << file;
  }
}

TEST(Geni, RepeatedCallsKeepOneElementPerCity) {
  std::mt19937 rng(31);
  random_city_table(40, rng);
  for (int call = 0; call < 30; call++) {
    std::vector<int> tour = random_tour(40, rng);
    tour.push_back(tour[0]);
    ant a{tour.data(), nullptr, static_cast<int>(tour_cost(tour.data(), 40))};
    geni(&a);
    EXPECT_EQ(genius.live_elements(), 40);
  }
}

}  // namespace

namespace {

// The bridge's tour from a 0-based closed tour, by the product or by the
// plain twin, which walks every candidate and skips no cycle; and the steps
// (those passed over in rounding cycles counted too).
std::vector<int> geni_result(const std::vector<int>& start, bool product, long& steps) {
  std::vector<int> tour = start;
  ant a{tour.data(), nullptr, static_cast<int>(tour_cost(tour.data(), tsp_file.task))};
  if (product) {
    geni(&a);
    steps = genius.route_copy_steps_last + genius.rounding_cycle_steps_skipped_last;
  } else {
    plain_tourvex plain;
    plain_geni(&a, tsp_file.task, plain, tsp_file.g, tsp_file.d);
    steps = plain.route_copy_steps_last;
  }
  return tour;
}

// Whole runs agree with the plain twin's, also where float rounding
// decides: fractional traffic on a bundled instance (the last trial's
// traffic differs by direction), and the four cities whose run a small step
// bound ends.
TEST(Geni, RunsMatchThePlainForm) {
  std::mt19937 rng(41);
  std::ifstream in(std::string(QUORLAN_BUNDLED_DATA) + "/kroA100.tsp");
  std::stringstream text;
  text << in.rdbuf();
  const instance_reading reading = parse_instance(text.str());
  const int n = reading.dimension;
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; i++) {
    x[i] = reading.cities[i].x;
    y[i] = reading.cities[i].y;
  }
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 4; trial++) {
    std::vector<std::vector<double>> f(n, std::vector<double>(n, 1.0));
    for (int i = 0; i < n; i++)
      for (int j = 0; j < i; j++) f[i][j] = f[j][i] = unit(rng) < 0.3 ? 1.0 + 2.0 * unit(rng) : 1.0;
    if (trial == 3)
      for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++) f[j][i] = unit(rng) < 0.3 ? 1.0 + 2.0 * unit(rng) : 1.0;
    load_city_table(x, y, f);
    std::vector<int> tour = random_tour(n, rng);
    tour.push_back(tour[0]);
    long fast_steps = 0, exact_steps = 0;
    EXPECT_EQ(geni_result(tour, true, fast_steps), geni_result(tour, false, exact_steps));
    EXPECT_EQ(fast_steps, exact_steps);
  }

  four_cities_in_rounding_cycles();
  Tourvex bounded(tourvex_options{small_step_bound});
  plain_tourvex plain(tourvex_options{small_step_bound});
  bounded.reserve(4);
  plain.reserve(4);
  build_ring({3, 1, 2, 0}, bounded);
  testing::internal::CaptureStderr();
  bounded.route_copy(4, tsp_file.g, tsp_file.d, 220.0);
  testing::internal::GetCapturedStderr();
  const std::vector<int> product_ring = ring(bounded);
  build_ring({3, 1, 2, 0}, plain);
  plain.route_copy(4, tsp_file.g, tsp_file.d, 220.0);
  EXPECT_EQ(bounded.route_copy_steps_last, small_step_bound(4));
  EXPECT_EQ(plain.route_copy_steps_last, small_step_bound(4));
  EXPECT_EQ(product_ring, ring(plain));
  bounded.release();
}

}  // namespace

namespace {

// The ring check's line goes through the trial's console, after the lines
// the trial printed before it: a trial whose console holds its lines until
// its turn shows the line there, and nothing reaches standard output early.
class BridgeTest : public colony_test::ColonyTest {};

TEST_F(BridgeTest, RingCheckLineGoesThroughTheTrialsConsole) {
  make_random_instance(12, 5);
  trial_console held(false);
  console = &held;
  print_line("before\n");
  ant* a = &ant_population[0];
  std::vector<int> cities(12);
  std::iota(cities.begin(), cities.end(), 0);
  set_tour(a, cities, 1000000);
  genius.failed_ring_checks = 1;  // as a check inside the call would leave it
  testing::internal::CaptureStdout();
  colony::geni(a);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(genius.failed_ring_checks, 0);
  testing::internal::CaptureStdout();
  held.go_live();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("before\n") + ring_check_line + "\n");
  console = nullptr;
}

}  // namespace
