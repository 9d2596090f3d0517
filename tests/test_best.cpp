// Best tracking, trail limits and restarts: the trial initialisation, the
// best update and its console line, the branching factor, the stagnation
// test at its place in the iteration, and the environment change.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "colony_fixture.h"

namespace {

using colony_test::advance;
using colony_test::ColonyTest;

std::string capture_stdout(const std::function<void()>& action) {
  ::testing::internal::CaptureStdout();
  action();
  return ::testing::internal::GetCapturedStdout();
}

class BestTest : public ColonyTest {
 protected:
  // 25 random cities, so that every candidate list holds 20 other cities.
  void make_instance(int n = 25) {
    make_random_instance(n, 2024 + n);
    rho = 0.02;
  }

  // The statistics tables of one trial of `iterations` iterations.
  void allocate_tables(int iterations) {
    max_trials = 1;
    max_iterations = iterations;
    ::allocate_tables(stats, 1, iterations);
  }

  // One iteration as the driver runs it; returns what it printed.
  std::string run_iteration(int trial, int period) {
    return capture_stdout([&] {
      construct_solutions();
      update_best();
      pheromone_update();
      statistics_and_output(trial, current_iteration);
      if (current_iteration % period == 0) {
        change_environment();
        apply_to_algorithm();
      }
    });
  }

  // Each city's row: candidate k's trail is trails[k] (the rest of the row 1.0).
  void set_candidate_trails(const std::vector<double>& trails) {
    for (int m = 0; m < problem_size; m++) {
      for (int j = 0; j < problem_size; j++) pheromone[m][j] = 1.0;
      for (int k = 0; k < nn_depth; k++) pheromone[m][nn_list[m][k]] = k < static_cast<int>(trails.size()) ? trails[k] : 1.0;
    }
  }
};

TEST_F(BestTest, InitTrySizesTheLimitsFromTheNearestNeighbourTour) {
  make_instance();
  seed = 3;
  u_gb = 2;  // left by a previous trial
  set_tour(restart_best_ant, std::vector<int>(25, 0), 77);
  lambda = 0.3;
  restart_iteration = 99;

  init_try(3);

  const int nn_length = ant_population[0].tour_length;
  EXPECT_EQ(seed, advance(3, 1));  // the tour's start city is the only draw
  EXPECT_EQ(trail_max, 1.0 / (static_cast<double>(nn_length) * rho));
  EXPECT_EQ(trail_min, trail_max / (2.0 * 25));
  for (int i = 0; i < 25; i++)
    for (int j = 0; j < 25; j++) ASSERT_EQ(pheromone[i][j], trail_max) << i << "-" << j;
  EXPECT_EQ(best_so_far_ant->tour_length, INT_MAX);
  EXPECT_EQ(restart_iteration, 1);
  EXPECT_EQ(lambda, 0.05);
  EXPECT_EQ(u_gb, 2);
  EXPECT_EQ(restart_best_ant->tour_length, 77);
}

// ---------------------------------------------------------------- update_best

struct UpdateCase {
  const char* name;
  int best_offset;     // best-so-far length minus the iteration-best's, or INT_MAX for empty
  int restart_offset;  // the same for the restart-best; INT_MIN: the stale length 1
  bool best_replaced;
  bool restart_replaced;
  bool line;
};

TEST_F(BestTest, UpdateBestReplacesTheRememberedAnts) {
  const UpdateCase cases[] = {
      {"first iteration of a trial: empty best, stale shorter restart-best", INT_MAX, INT_MIN, true, true, false},
      {"after a change: empty best, longer restart-best", INT_MAX, 1000, true, true, false},
      {"beats both", 1, 1, true, true, false},
      {"beats only the restart-best", 0, 5, false, true, true},
      {"ties both", 0, 0, false, false, false},
      {"beaten by both", -1, -1, false, false, false},
  };
  make_instance();
  seed = 1;
  init_try(1);
  construct_solutions();
  const int ib = find_best();
  const int length = ant_population[ib].tour_length;
  const std::vector<int> ib_tour = tour_of(&ant_population[ib]);
  std::vector<int> other(25);
  for (int i = 0; i < 25; i++) other[i] = 24 - i;

  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    current_iteration = 7;
    const int best_length = c.best_offset == INT_MAX ? INT_MAX : length + c.best_offset;
    const int restart_length = c.restart_offset == INT_MIN ? 1 : length + c.restart_offset;
    set_tour(best_so_far_ant, other, best_length);
    set_tour(restart_best_ant, other, restart_length);
    restart_found_best = -3;
    trail_max = 11.0;
    trail_min = 1.0;

    const std::string printed = capture_stdout([&] { update_best(); });

    EXPECT_EQ(ant_population[ib].tour_length, length);
    if (c.best_replaced) {
      EXPECT_EQ(tour_of(best_so_far_ant), ib_tour);
      EXPECT_EQ(best_so_far_ant->tour_length, length);
      EXPECT_EQ(trail_max, 1.0 / (static_cast<double>(length) * rho));
      EXPECT_EQ(trail_min, trail_max / (2.0 * 25));
    } else {
      EXPECT_EQ(tour_of(best_so_far_ant)[0], 24);
      EXPECT_EQ(best_so_far_ant->tour_length, best_length);
      EXPECT_EQ(trail_max, 11.0);
      EXPECT_EQ(trail_min, 1.0);
    }
    if (c.restart_replaced) {
      EXPECT_EQ(tour_of(restart_best_ant), ib_tour);
      EXPECT_EQ(restart_best_ant->tour_length, length);
      EXPECT_EQ(restart_found_best, 7);
    } else {
      EXPECT_EQ(restart_best_ant->tour_length, restart_length);
      EXPECT_EQ(restart_found_best, -3);
    }
    EXPECT_EQ(printed, c.line ? "restart best: " + std::to_string(length) + " restart_found_best: 7\n" : "");
  }
}

// A short trial as the driver runs it, with the local search on and a
// change every 5 iterations: the first iteration of the trial and the first
// after every change put the refined iteration-best ant into both
// remembered ants with its recomputed length, and print no "restart best: "
// line even when the stored restart-best tour was shorter.
TEST_F(BestTest, FirstIterationOfATrialAndAfterAChangeReplaceBothAnts) {
  make_instance(30);
  ls_flag = true;
  allocate_tables(20);
  seed = 1;
  current_iteration = 1;
  set_tour(restart_best_ant, std::vector<int>(30, 0), 1);  // stale, shorter than any tour
  init_try(1);
  for (current_iteration = 1; current_iteration <= 20; current_iteration++) {
    SCOPED_TRACE(current_iteration);
    const bool first = current_iteration % 5 == 1;
    if (first && current_iteration > 1) restart_best_ant->tour_length = 1;  // shorter than any new tour
    const std::string printed = run_iteration(1, 5);
    EXPECT_NE(performance(0, current_iteration - 1), INT_MAX);
    if (!first) continue;
    EXPECT_EQ(printed.find("restart best: "), std::string::npos) << printed;
    EXPECT_EQ(restart_found_best, current_iteration);
    EXPECT_TRUE(is_closed_tour(best_so_far_ant));
    EXPECT_EQ(tour_of(restart_best_ant), tour_of(best_so_far_ant));
    EXPECT_EQ(restart_best_ant->tour_length, best_so_far_ant->tour_length);
    // No change comes at these iterations, so the length is current.
    EXPECT_EQ(best_so_far_ant->tour_length, fitness_evaluation(best_so_far_ant->tour));
    EXPECT_EQ(performance(0, current_iteration - 1), best_so_far_ant->tour_length);
    EXPECT_EQ(trail_max, 1.0 / (static_cast<double>(best_so_far_ant->tour_length) * rho));
  }
}

// The change empties the best-so-far record and touches nothing else.
TEST_F(BestTest, ApplyToAlgorithmEmptiesOnlyTheBestSoFarLength) {
  make_instance();
  seed = 5;
  init_try(1);
  current_iteration = 1;
  construct_solutions();
  update_best();
  pheromone_update();
  const std::vector<int> best_tour = tour_of(best_so_far_ant);
  const std::vector<int> restart_tour = tour_of(restart_best_ant);
  const int restart_length = restart_best_ant->tour_length;
  const double max = trail_max, min = trail_min, p = pheromone[3][7];
  restart_iteration = 1;
  restart_found_best = 1;
  const int period = u_gb;

  change_environment();
  apply_to_algorithm();

  EXPECT_EQ(best_so_far_ant->tour_length, INT_MAX);
  EXPECT_EQ(tour_of(best_so_far_ant), best_tour);
  EXPECT_EQ(tour_of(restart_best_ant), restart_tour);
  EXPECT_EQ(restart_best_ant->tour_length, restart_length);  // not re-evaluated
  EXPECT_EQ(trail_max, max);
  EXPECT_EQ(trail_min, min);
  EXPECT_EQ(pheromone[3][7], p);
  EXPECT_EQ(restart_iteration, 1);
  EXPECT_EQ(restart_found_best, 1);
  EXPECT_EQ(u_gb, period);
}

// A trial that starts from the restart-best ant left by the previous trial
// runs exactly as one that starts from an empty record.
TEST_F(BestTest, StaleRestartBestDoesNotChangeTheTrial) {
  make_instance();
  ls_flag = true;
  allocate_tables(12);
  std::vector<std::string> outputs;
  std::vector<std::vector<int>> finals;
  for (const int stale : {1, INT_MAX}) {
    set_tour(restart_best_ant, std::vector<int>(25, 0), stale);
    std::srand(1);
    initialize_environment();
    seed = 2;
    u_gb = 2147483647;
    current_iteration = 1;
    init_try(2);
    std::string printed;
    for (current_iteration = 1; current_iteration <= 12; current_iteration++) printed += run_iteration(1, 6);
    outputs.push_back(printed);
    finals.push_back(tour_of(best_so_far_ant));
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ(finals[0], finals[1]);
}

// ---------------------------------------------------------------- branching factor

TEST_F(BestTest, BranchingIsZeroRightAfterTheTrailsAreFilled) {
  for (const int n : {25, 10}) {  // 20 candidates, and a list of all 10 cities
    SCOPED_TRACE(n);
    make_instance(n);
    compute_nn_lists();
    init_pheromone_trails(0.37);
    EXPECT_EQ(node_branching(0.05), 0.0);
  }
}

struct BranchingCase {
  const char* name;
  std::vector<double> trails;  // by candidate position; the rest 1.0
  double expected;
};

TEST_F(BestTest, BranchingCountsCandidatesAboveTheCutOff) {
  // With the range 1.0 to 2.0 the cut-off is 1.05.
  const double cut_off = (2.0 - 1.0) * 0.05 + 1.0;
  const BranchingCase cases[] = {
      {"two candidates above the cut-off", {1.0, 2.0, 2.0}, 1.0},
      {"candidate 0 below the others stays out of the range", {0.5, 2.0, 2.0}, 1.0},
      {"candidate 0 above the cut-off counts", {3.0, 2.0, 2.0}, 1.5},
      {"a trail exactly at the cut-off does not count", {1.0, 2.0, cut_off}, 0.5},
      {"one candidate above", {1.0, 1.0, 1.0, 1.0, 2.0}, 0.5},
  };
  for (const int n : {25, 10}) {
    make_instance(n);
    compute_nn_lists();
    for (const BranchingCase& c : cases) {
      SCOPED_TRACE(std::to_string(n) + " cities: " + c.name);
      set_candidate_trails(c.trails);
      EXPECT_EQ(node_branching(0.05), c.expected);
    }
  }
}

// ---------------------------------------------------------------- stagnation test

struct StagnationCase {
  const char* name;
  int iteration;
  int found_at;
  bool branched;  // trails with 1.5 branches per city: above the threshold
  bool fires;
  bool measured;  // the branching factor is recomputed
};

TEST_F(BestTest, StagnationTestRunsAtMultiplesOf100AndNeedsMoreThan250) {
  const StagnationCase cases[] = {
      {"exactly 250 since the restart-best: no restart", 300, 50, false, false, true},
      {"251 since the restart-best: restart", 300, 49, false, true, true},
      {"400, 300 since: restart", 400, 100, false, true, true},
      {"not a multiple of 100: no test", 301, 0, false, false, false},
      {"350: no test however long since", 350, 0, false, false, false},
      {"branching above the threshold: no restart", 300, 0, true, false, true},
  };
  make_instance();
  allocate_tables(400);
  seed = 8;
  init_try(1);
  construct_solutions();
  compute_nn_lists();
  const int n = problem_size;
  for (const StagnationCase& c : cases) {
    SCOPED_TRACE(c.name);
    trail_max = 0.25;
    trail_min = 0.01;
    if (c.branched)
      set_candidate_trails({3.0, 2.0, 2.0});
    else
      init_pheromone_trails(trail_min);
    const double trail_before = pheromone[4][9];
    set_tour(best_so_far_ant, tour_of(&ant_population[0]), 4321);
    set_tour(restart_best_ant, tour_of(&ant_population[1]), 5000);
    current_iteration = c.iteration;
    restart_found_best = c.found_at;
    restart_iteration = 1;
    branching_factor = -1.0;

    const std::string printed = capture_stdout([&] { statistics_and_output(1, c.iteration); });

    const std::string progress = "iteration: " + std::to_string(c.iteration) + " best_so_far 4321\n";
    EXPECT_EQ(performance(0, c.iteration - 1), 4321);
    EXPECT_EQ(branching_factor, c.measured ? (c.branched ? 1.5 : 0.0) : -1.0);
    EXPECT_EQ(best_so_far_ant->tour_length, 4321);
    EXPECT_EQ(restart_found_best, c.found_at);
    EXPECT_EQ(trail_max, 0.25);
    EXPECT_EQ(trail_min, 0.01);
    if (c.fires) {
      EXPECT_EQ(printed, "INIT TRAILS!!!\n" + progress);
      EXPECT_EQ(restart_best_ant->tour_length, INT_MAX);
      EXPECT_EQ(restart_iteration, c.iteration);
      for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) ASSERT_EQ(pheromone[i][j], 0.25) << i << "-" << j;
    } else {
      EXPECT_EQ(printed, progress);
      EXPECT_EQ(restart_best_ant->tour_length, 5000);
      EXPECT_EQ(restart_iteration, 1);
      EXPECT_EQ(pheromone[4][9], trail_before);
    }
  }
}

// After a stagnation restart, the next iteration-best that does not beat the
// best-so-far ant refills the restart-best ant and prints its line.
TEST_F(BestTest, AfterARestartTheNextIterationBestPrintsItsLine) {
  make_instance();
  allocate_tables(300);
  seed = 4;
  init_try(1);
  construct_solutions();
  const int length = ant_population[find_best()].tour_length;
  set_tour(best_so_far_ant, tour_of(&ant_population[0]), length - 1);
  set_tour(restart_best_ant, tour_of(&ant_population[0]), length + 1);
  init_pheromone_trails(trail_min);
  current_iteration = 300;
  restart_found_best = 10;
  capture_stdout([&] { statistics_and_output(1, 300); });
  ASSERT_EQ(restart_best_ant->tour_length, INT_MAX);

  current_iteration = 301;
  const std::string printed = capture_stdout([&] { update_best(); });

  EXPECT_EQ(printed, "restart best: " + std::to_string(length) + " restart_found_best: 301\n");
  EXPECT_EQ(restart_best_ant->tour_length, length);
  EXPECT_EQ(best_so_far_ant->tour_length, length - 1);
}

}  // namespace
