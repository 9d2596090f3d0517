// The pheromone update: the deposit schedule and its period, the deposit
// itself, the order of evaporation, deposit and clamping, the clamping at
// the limits, and the iteration-best search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "colony_fixture.h"
#include "tests/reference/pheromone.h"

namespace {

using colony_test::ColonyTest;

std::vector<std::vector<double>> matrix_of(double* const* m, int n) {
  std::vector<std::vector<double>> out(n, std::vector<double>(n));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) out[i][j] = m[i][j];
  return out;
}

// Six cities; every ant and both remembered ants walk 0 1 2 3 4 5 0, with
// lengths that tell them apart by the amount they deposit.
class PheromoneTest : public ColonyTest {
 protected:
  static constexpr int iteration_best_length = 100;
  static constexpr int restart_best_length = 200;
  static constexpr int best_so_far_length = 400;

  void SetUp() override {
    ColonyTest::SetUp();
    ls_flag = true;  // the deposit schedule runs with the local search on
    make_colony(6, [](int i, int j) { return 10.0 * (i + j); });
    const std::vector<int> walk = {0, 1, 2, 3, 4, 5};
    for (int k = 0; k < n_ants; k++) set_tour(&ant_population[k], walk, 1000 + k);
    ant_population[17].tour_length = iteration_best_length;
    set_tour(restart_best_ant, walk, restart_best_length);
    set_tour(best_so_far_ant, walk, best_so_far_length);
  }

  // 'i' (iteration-best), 'r' (restart-best) or 'b' (best-so-far): the ant
  // whose amount one mmas_pheromone_update lays on the empty matrix.
  char depositor() {
    init_pheromone_trails(0.0);
    mmas_pheromone_update();
    const double laid = pheromone[2][3];
    if (laid == 1.0 / iteration_best_length) return 'i';
    if (laid == 1.0 / restart_best_length) return 'r';
    if (laid == 1.0 / best_so_far_length) return 'b';
    return '?';
  }
};

// The first trial starts with the period 2147483647; restart_iteration is 1.
TEST_F(PheromoneTest, DepositScheduleOfTheFirstTrial) {
  u_gb = 2147483647;
  restart_iteration = 1;
  restart_found_best = 1;
  std::string deposits = " ";  // index = iteration
  std::vector<int> period(1, 0);
  for (current_iteration = 1; current_iteration <= 260; current_iteration++) {
    deposits += depositor();
    period.push_back(u_gb);
  }
  // Iterations 1 to 24 by the iteration-best ant; 25 by the restart-best
  // ant with the period still 25 (d = 24); 26 by the iteration-best ant,
  // setting the period to 5; 30 by the restart-best ant.
  EXPECT_EQ(deposits.substr(1, 30), std::string(24, 'i') + "r" + "iiii" + "r");
  EXPECT_EQ(period[1], 25);
  EXPECT_EQ(period[24], 25);
  EXPECT_EQ(period[25], 25);
  EXPECT_EQ(period[26], 5);

  struct Checkpoint {
    int iteration;
    char deposit;
    int period_after;
  } checkpoints[] = {
      {35, 'r', 5},  {74, 'i', 5},  {75, 'r', 5},  {76, 'i', 3},  {78, 'r', 3},
      {124, 'i', 3}, {125, 'i', 3}, {126, 'r', 2}, {127, 'i', 2}, {249, 'i', 2},
      {250, 'r', 2}, {251, 'i', 1}, {252, 'b', 1}, {260, 'b', 1},
  };
  for (const Checkpoint& c : checkpoints) {
    SCOPED_TRACE(c.iteration);
    EXPECT_EQ(deposits[c.iteration], c.deposit);
    EXPECT_EQ(period[c.iteration], c.period_after);
  }
}

// The period in force comes from the previous iteration, or the previous
// trial; with period 1 the best-so-far ant deposits only once the
// restart-best ant has gone more than 50 iterations without improving.
TEST_F(PheromoneTest, PeriodInForceChoosesTheDepositor) {
  struct Case {
    const char* name;
    int period, iteration, restart_at, found_at;
    char deposit;
    int period_after;
  } cases[] = {
      {"period 1: exactly 50 since the restart-best: restart-best", 1, 300, 1, 250, 'r', 1},
      {"period 1: 51 since the restart-best: best-so-far", 1, 300, 1, 249, 'b', 1},
      {"period 1 left by the previous trial, iteration 1", 1, 1, 1, 1, 'r', 25},
      {"period 2 left by the previous trial, iteration 1", 2, 1, 1, 1, 'i', 25},
      {"period 2 at an even iteration, 200 since the restart", 2, 300, 100, 299, 'r', 2},
      {"period 3 since a restart at 200", 3, 201, 200, 150, 'r', 25},
      {"period 25, iteration 50, restart at 40", 25, 50, 40, 45, 'r', 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    u_gb = c.period;
    current_iteration = c.iteration;
    restart_iteration = c.restart_at;
    restart_found_best = c.found_at;
    EXPECT_EQ(depositor(), c.deposit);
    EXPECT_EQ(u_gb, c.period_after);
  }
}

// Without the local search the schedule never runs: u_gb keeps the value
// the trial was carried in with, and that period chooses the depositor at
// every iteration (the first trial's 2147483647: the iteration-best ant
// always).
TEST_F(PheromoneTest, WithoutTheLocalSearchTheCarriedPeriodStays) {
  ls_flag = false;
  restart_iteration = 1;
  struct Case {
    int carried;
    const char* deposits;  // iterations 1 to 12
  } cases[] = {
      {2147483647, "iiiiiiiiiiii"},
      {25, "iiiiiiiiiiii"},
      {3, "iiriiriiriir"},
      {2, "iriririririr"},
      {1, "rrrrrrrrrrbb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.carried);
    u_gb = c.carried;
    std::string deposits;
    for (current_iteration = 1; current_iteration <= 12; current_iteration++) {
      // The restart-best ant last improved at iteration 1, or long before
      // from iteration 11 on.
      restart_found_best = current_iteration < 11 ? 1 : current_iteration - 60;
      deposits += depositor();
      EXPECT_EQ(u_gb, c.carried);
    }
    EXPECT_EQ(deposits, c.deposits);
  }
}

// Every tour edge gains the amount once, in both directions, taking the
// value of [j][h]; the diagonal and the other pairs are untouched.
TEST_F(PheromoneTest, DepositReinforcesEachEdgeOnceAndKeepsTheMatrixSymmetric) {
  ant* a = &ant_population[3];
  set_tour(a, {2, 0, 4, 1, 5, 3}, 7);
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 6; j++) pheromone[i][j] = 0.001 * (10 * i + j + 1);  // asymmetric
  std::vector<std::vector<double>> before(6, std::vector<double>(6));
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 6; j++) before[i][j] = pheromone[i][j];

  global_pheromone_deposit(a);

  const double amount = 1.0 / 7.0;
  std::vector<std::vector<bool>> on_tour(6, std::vector<bool>(6, false));
  for (int i = 0; i < 6; i++) {
    const int j = a->tour[i], h = a->tour[i + 1];
    on_tour[j][h] = on_tour[h][j] = true;
    EXPECT_EQ(pheromone[j][h], before[j][h] + amount) << j << "-" << h;
    EXPECT_EQ(pheromone[h][j], pheromone[j][h]) << j << "-" << h;
  }
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 6; j++)
      if (!on_tour[i][j]) {
        EXPECT_EQ(pheromone[i][j], before[i][j]) << i << "-" << j;
      }
}

TEST_F(PheromoneTest, ClampingIsStrictAtBothLimits) {
  trail_min = 1.0;
  trail_max = 2.0;
  struct Case {
    double before, after;
  } cases[] = {{0.5, 1.0}, {1.0, 1.0}, {1.5, 1.5}, {2.0, 2.0}, {2.5, 2.0}, {-3.0, 1.0}, {1e300, 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    init_pheromone_trails(c.before);
    check_pheromone_trail_limits();
    for (int i = 0; i < 6; i++)
      for (int j = 0; j < 6; j++) ASSERT_EQ(pheromone[i][j], c.after) << i << "-" << j;
  }
}

// Evaporation, then the deposit, then the clamping: an edge starting at the
// upper limit ends there, one starting at the lower limit ends above it
// by the amount, and the diagonal evaporates without any deposit.
TEST_F(PheromoneTest, UpdateEvaporatesThenDepositsThenClamps) {
  rho = 0.02;
  trail_max = 0.5;
  trail_min = trail_max / 12.0;
  u_gb = 2147483647;
  current_iteration = 1;
  restart_iteration = 1;
  ant_population[17].tour_length = 10;  // the iteration-best ant lays 0.1
  init_pheromone_trails(trail_min);
  for (int i = 0; i < 6; i++) pheromone[i][i] = trail_max;
  for (const auto& e : {std::pair<int, int>{0, 1}, {1, 2}, {2, 3}, {0, 2}}) {
    pheromone[e.first][e.second] = pheromone[e.second][e.first] = trail_max;
  }

  pheromone_update();

  const double keep = 1.0 - rho;
  struct Pair {
    int i, j;
    double expected;
  } pairs[] = {
      {0, 1, trail_max},                  // 0.49 + 0.1 clamped
      {2, 3, trail_max},
      {3, 4, keep * trail_min + 0.1},     // evaporated below the limit, then raised
      {5, 0, keep * trail_min + 0.1},
      {0, 2, keep * trail_max},           // off the tour: evaporation only
      {1, 4, trail_min},                  // off the tour, clamped up
      {3, 3, keep * trail_max},           // the diagonal gets no deposit
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(pheromone[p.i][p.j], p.expected) << p.i << "-" << p.j;
    EXPECT_EQ(pheromone[p.j][p.i], p.expected) << p.j << "-" << p.i;
  }
}

// The update in one pass leaves every cell as the plain steps do, bit for
// bit: on asymmetric trails, inside, outside and at the limits, with crossed
// limits, a NaN trail and a depositor's tour through every city in a random
// order, for each kind of depositor in turn.
TEST_F(PheromoneTest, OnePassUpdateLeavesThePlainPassesTrails) {
  std::mt19937 rng(91);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int n : {3, 4, 6, 41}) {
    make_colony(n, [](int i, int j) { return 1.0 + i + 2.0 * j; });
    for (int round = 0; round < 12; round++) {
      SCOPED_TRACE(std::to_string(n) + " cities, round " + std::to_string(round));
      std::vector<int> walk(n);
      for (int i = 0; i < n; i++) walk[i] = i;
      std::shuffle(walk.begin(), walk.end(), rng);
      for (int k = 0; k < n_ants; k++) set_tour(&ant_population[k], walk, 1000 + k);
      set_tour(restart_best_ant, walk, 700);
      set_tour(best_so_far_ant, walk, 600);
      rho = round % 4 == 3 ? 0.5 : 0.02;
      trail_min = round % 5 == 4 ? 0.8 : 0.1;  // crossed with trail_max every fifth round
      trail_max = 0.6;
      current_iteration = 1 + round * 40;
      restart_iteration = 1;
      restart_found_best = 1;
      u_gb = round % 3 == 0 ? 2147483647 : 1 + round % 3;
      carry_read = round % 2 == 0;
      for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) pheromone[i][j] = unit(rng) < 0.1 ? trail_max : 0.9 * unit(rng);
      pheromone[1][2] = std::nan("");
      const std::vector<std::vector<double>> before = matrix_of(pheromone, n);
      const int period = u_gb;
      const bool read = carry_read;

      pheromone_update();
      const std::vector<std::vector<double>> one_pass = matrix_of(pheromone, n);
      const int one_pass_period = u_gb;
      for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) pheromone[i][j] = before[i][j];
      u_gb = period;
      carry_read = read;
      reference::pheromone_update(*this);
      EXPECT_EQ(u_gb, one_pass_period);
      for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
          ASSERT_EQ(std::memcmp(&one_pass[i][j], &pheromone[i][j], sizeof(double)), 0) << i << "-" << j;
    }
  }
}

TEST_F(PheromoneTest, FindBestTakesTheLowestIndexAmongEquals) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> lengths;  // (ant, length); the others are 500
    int expected;
  } cases[] = {
      {"all equal: ant 0", {}, 0},
      {"two shortest: the lower", {{7, 90}, {3, 90}}, 3},
      {"the shortest is the last ant", {{49, 10}}, 49},
      {"ant 0 ties the last ant", {{0, 10}, {49, 10}}, 0},
      {"a shorter ant after an earlier one", {{5, 10}, {6, 9}, {8, 9}}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k = 0; k < n_ants; k++) ant_population[k].tour_length = 500;
    for (const auto& l : c.lengths) ant_population[l.first].tour_length = l.second;
    EXPECT_EQ(find_best(), c.expected);
  }
}

}  // namespace
