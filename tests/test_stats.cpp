// Run statistics: the per-iteration record and progress line, the layout of
// both logs byte for byte, appending runs, the log names, the summary
// numbers, and the diversity measure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "colony_fixture.h"

namespace {

namespace fs = std::filesystem;
using colony_test::ColonyTest;

// Reads in binary mode so the comparison sees the exact bytes. A file that cannot be opened gives
// an empty string, so a missing log shows up as a mismatch with the expected text.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs in a fresh temporary working directory, with the run parameters of
// the example log name: Performance_D_0.10_S_10_Evap_0.02_<instance>.txt.
class StatsTest : public ColonyTest {
 protected:
  void SetUp() override {
    ColonyTest::SetUp();
    home_ = fs::current_path();
    char pattern[] = "/tmp/quorlan_stats_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
    change_degree = 0.1;
    change_speed = 10;
    rho = 0.02;
    problem_instance = "eil51.tsp";
    max_trials = 30;
    max_iterations = 3;
    // The design's parameters, which the log names above assume.
    set_algorithm_parameters();
    ls_flag = true;
  }

  void TearDown() override {
    // Leaves the temporary directory before deleting it, so the process does not go on in a
    // directory that is gone.
    fs::current_path(home_);
    fs::remove_all(dir_);
    ColonyTest::TearDown();
  }

  // performance(t, k) = 100 (k + 1) + t, so the iterations average
  // 114.5, 214.5, 314.5 and the trials 200 to 229; diversity(t, k) =
  // 0.25 k, plus 0.3 for trial 1, when asked for.
  void fill_tables(bool with_diversity) {
    for (int t = 0; t < max_trials; t++)
      for (int k = 0; k < max_iterations; k++) {
        performance(t, k) = 100 * (k + 1) + t;
        if (with_diversity) diversity(t, k) = 0.25 * k + (t == 0 ? 0.3 : 0.0);
      }
  }

  // One run's open, record and close; returns the summary line.
  std::string one_run(bool with_diversity) {
    // The tables are filled only after open_stats and freed only after close_stats, which writes
    // the logs from them. The capture covers the close alone, so the returned text is just what
    // that call prints.
    open_stats();
    fill_tables(with_diversity);
    ::testing::internal::CaptureStdout();
    close_stats();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    free_stats(stats);
    return printed;
  }

  // Trial t averages (100 + 200 + 300) / 3 + t = 200 + t. For 30 consecutive values the squared
  // deviations sum to 2247.5, and 2247.5 / 29 = 77.5, whose root is 8.803408. The text ends in a
  // tab and a space without a newline.
  static std::string expected_performance_log() {
    std::string log = "114.50\n214.50\n314.50\n\nStatistical results\n";
    for (int t = 0; t < 30; t++) log += std::to_string(200 + t) + ".00\n";
    return log + "Mean 214.500000\t \tStd Dev 8.803408\t ";
  }

  fs::path home_;
  fs::path dir_;
};

const char* const performance_log = "Performance_D_0.10_S_10_Evap_0.02_eil51.tsp.txt";
const char* const diversity_log = "Diversity_D_0.10_S_10_Evap_0.02_eil51.tsp.txt";

TEST_F(StatsTest, LogsHoldTheAveragesAndTheClosingFieldsByteForByte) {
  struct Case {
    // The first trial's diversity averages (0.3 + 0.55 + 0.8) / 3 = 0.55 and the other 29 average
    // 0.25. The mean is 7.8 / 30 = 0.26, and the deviation is the root of 0.087 / 29 = 0.003, or
    // 0.054772.
    const char* name;
    bool with_diversity;
    std::string diversity;
  } cases[] = {
      {"recorded diversity", true,
       "0.01\n0.26\n0.51\n\nStatistical results\n0.55\n" + [] {
         std::string lines;
         for (int t = 1; t < 30; t++) lines += "0.25\n";
         return lines;
       }() + "Mean 0.260000\t \tStd Dev 0.054772 "},
      {"a diversity table left at zero", false,
       "0.00\n0.00\n0.00\n\nStatistical results\n" + [] {
         std::string lines;
         for (int t = 0; t < 30; t++) lines += "0.00\n";
         return lines;
       }() + "Mean 0.000000\t \tStd Dev 0.000000 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Closing a run appends to an existing log, so without the removal the second case would also
    // read the first one's block.
    fs::remove(performance_log);
    fs::remove(diversity_log);
    const std::string printed = one_run(c.with_diversity);
    EXPECT_EQ(read_file(performance_log), expected_performance_log());
    EXPECT_EQ(read_file(diversity_log), c.diversity);
    EXPECT_EQ(printed, "Mean 214.5 Std 8.80341\n");
  }
}

// A second run with the same arguments appends the same block, starting on
// the unterminated line that ends the first.
TEST_F(StatsTest, TwoRunsAppendIdenticalBlocks) {
  one_run(true);
  const std::string first_performance = read_file(performance_log);
  const std::string first_diversity = read_file(diversity_log);
  one_run(true);
  EXPECT_EQ(read_file(performance_log), first_performance + first_performance);
  EXPECT_EQ(read_file(diversity_log), first_diversity + first_diversity);
  // Checks the seam itself: the second run's first average follows directly on the first run's
  // closing fields.
  EXPECT_NE(read_file(performance_log).find("Std Dev 8.803408\t 114.50\n"), std::string::npos);
  EXPECT_NE(read_file(diversity_log).find("Std Dev 0.054772 0.01\n"), std::string::npos);
}

TEST_F(StatsTest, NothingIsCreatedBeforeTheClose) {
  open_stats();
  fill_tables(true);
  EXPECT_FALSE(fs::exists(performance_log));
  EXPECT_FALSE(fs::exists(diversity_log));
  // Frees the tables without close_stats, the call that would write the logs.
  free_stats(stats);
}

// The name is composed in full whatever the argument's length; directory
// parts in the argument make it point into directories.
TEST_F(StatsTest, LongInstanceArgumentComposesTheFullName) {
  // Each directory part stays at 200 characters, within the usual 255 for one path component,
  // while the whole argument runs to 415.
  const std::string argument = "run/" + std::string(200, 'a') + "/" + std::string(200, 'b') + "/eil51.tsp";
  problem_instance = argument.c_str();
  const std::string tail = "_D_0.10_S_10_Evap_0.02_" + argument + ".txt";
  // The prefix joins the first directory part, so the two logs need separate directory trees, and
  // both must exist before open_stats.
  fs::create_directories(fs::path("Performance" + tail).parent_path());
  fs::create_directories(fs::path("Diversity" + tail).parent_path());

  open_stats();

  EXPECT_EQ(std::string(stats.perf_filename), "Performance" + tail);
  EXPECT_EQ(std::string(stats.div_filename), "Diversity" + tail);
  fill_tables(true);
  ::testing::internal::CaptureStdout();
  close_stats();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(read_file("Performance" + tail), expected_performance_log());
  EXPECT_TRUE(fs::exists("Diversity" + tail));
}

// A log that cannot be opened ends the process with status 2, before
// either log is created.
struct UnopenableCase {
  const char* name;
  // When true, the performance log's directory exists, so only the diversity log can fail to open.
  bool performance_directory;
};
const UnopenableCase unopenable_cases[] = {{"no directory for either log", false},
                                           {"no directory for the diversity log", true}};

TEST_F(StatsTest, UnopenableLogEndsWithStatusTwo) {
  // The order of the cases matters: the directory made for the second stays in place, and the
  // first needs it to be absent.
  for (const UnopenableCase& c : unopenable_cases) {
    SCOPED_TRACE(c.name);
    problem_instance = "missing/eil51.tsp";
    if (c.performance_directory) fs::create_directories("Performance_D_0.10_S_10_Evap_0.02_missing");
    // The death test calls open_stats in a child process, so this one carries on. Files the child
    // created would still be on disk, which gives the next check its meaning.
    EXPECT_EXIT(open_stats(), ::testing::ExitedWithCode(2), "");
    EXPECT_FALSE(fs::exists("Performance_D_0.10_S_10_Evap_0.02_missing/eil51.tsp.txt"));
  }
}

// ... and says which file on standard error, in one line (the command-line
// suite checks that standard output stays empty).
TEST_F(StatsTest, UnopenableLogIsNamedOnStandardError) {
  for (const UnopenableCase& c : unopenable_cases) {
    SCOPED_TRACE(c.name);
    problem_instance = "missing/eil51.tsp";
    if (c.performance_directory) fs::create_directories("Performance_D_0.10_S_10_Evap_0.02_missing");
    // With both directories missing, the performance log is the one named. The pattern leaves the
    // system's reason open but, by excluding newlines and anchoring both ends, allows a single
    // line only.
    const char* expected = c.performance_directory
                               ? "^quorlan: cannot open log file Diversity_D_0\\.10_S_10_Evap_0\\.02_missing/eil51\\.tsp\\.txt: [^\n]*\n$"
                               : "^quorlan: cannot open log file Performance_D_0\\.10_S_10_Evap_0\\.02_missing/eil51\\.tsp\\.txt: [^\n]*\n$";
    EXPECT_EXIT(open_stats(), ::testing::ExitedWithCode(2), expected);
  }
}

// The sample form divides by n - 1: the eight values have mean 5 and squared deviations summing to
// 32, hence the root of 32 / 7. Results are compared exactly, without a tolerance.
TEST(Stats, MeanAndSampleStandardDeviation) {
  struct Case {
    const char* name;
    std::vector<double> values;
    double mean;
    double stdev;
  } cases[] = {
      {"one value", {5.0}, 5.0, 0.0},
      {"two values", {1.0, 3.0}, 2.0, std::sqrt(2.0)},
      {"eight values", {2, 4, 4, 4, 5, 5, 7, 9}, 5.0, std::sqrt(32.0 / 7.0)},
      {"equal values", {7.25, 7.25, 7.25}, 7.25, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.values.size());
    EXPECT_EQ(mean(c.values.data(), n), c.mean);
    EXPECT_EQ(stdev(c.values.data(), n, c.mean), c.stdev);
  }
  // With no values the pointer is null, so stdev must return before it reads anything.
  EXPECT_EQ(stdev(nullptr, 0, 0.0), 0.0);  // no values
  const double one = 4.0;
  EXPECT_EQ(stdev(&one, 1, 123.0), 0.0);  // one value, whatever mean is given
}

// ---------------------------------------------------------------- the iteration's record

TEST_F(StatsTest, IterationRecordsBestLengthAndDiversityThenPrints) {
  make_random_instance(25, 3);
  seed = 6;
  init_try(1);
  construct_solutions();
  max_trials = 2;
  max_iterations = 10;
  open_stats();
  best_so_far_ant->tour_length = 4321;
  current_iteration = 7;
  ::testing::internal::CaptureStdout();
  statistics_and_output(2, 7);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "iteration: 7 best_so_far 4321\n");
  EXPECT_EQ(performance(1, 6), 4321);
  EXPECT_EQ(diversity(1, 6), calc_diversity(n_ants));
  EXPECT_GT(diversity(1, 6), 0.0);
  EXPECT_EQ(performance(0, 6), 0);
  EXPECT_EQ(performance(1, 5), 0);
}

// ---------------------------------------------------------------- diversity

TEST_F(ColonyTest, DistanceBetweenCountsEdgesSharedInEitherDirection) {
  make_colony(6, [](int, int) { return 1.0; });
  struct Case {
    const char* name;
    std::vector<int> b;  // against a = 0 1 2 3 4 5
    // One minus the shared edges over the number of cities. For 0 1 2 3 5 4 the edges 0-1, 1-2,
    // 2-3 and 5-4 are shared, so the distance is 1 - 4/6.
    double expected;
  } cases[] = {
      {"identical", {0, 1, 2, 3, 4, 5}, 0.0},
      {"reversed", {5, 4, 3, 2, 1, 0}, 0.0},
      {"rotated", {3, 4, 5, 0, 1, 2}, 0.0},
      {"reversed from another start", {3, 2, 1, 0, 5, 4}, 0.0},
      {"disjoint", {0, 2, 4, 1, 5, 3}, 1.0},
      {"four of six edges shared", {0, 1, 2, 3, 5, 4}, 1.0 - 4.0 / 6},
      {"one edge shared, across b's closing edge", {1, 3, 5, 2, 4, 0}, 1.0 - 1.0 / 6},
  };
  ant* a = &ant_population[0];
  ant* b = &ant_population[1];
  set_tour(a, {0, 1, 2, 3, 4, 5}, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_tour(b, c.b, 0);
    // Asked both ways round, since the measure must not depend on which ant comes first.
    EXPECT_EQ(distance_between(a, b), c.expected);
    EXPECT_EQ(distance_between(b, a), c.expected);
  }
}

// calc_diversity must return the very double of the plain sum over ordered
// pairs, i outer and j inner, scaled by 1 / (n (n - 1)), with either width
// of comparison.
TEST_F(ColonyTest, DiversityIsTheOrderedPairSum) {
  struct Case {
    int cities;
    int count;
    bool wide;
  } cases[] = {{5, 50, true},  {8, 50, true},  {40, 50, true},  {40, 2, true},  {12, 13, true},
               {256, 20, true}, {300, 20, true}, {442, 50, true}, {257, 3, true},  {40, 50, false},
               {256, 20, false}, {12, 13, false}, {300, 20, false}, {442, 50, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cities) + " cities, " + std::to_string(c.count) + " ants" +
                 (c.wide ? "" : ", narrow"));
    make_colony(c.cities, [](int, int) { return 1.0; });
    std::mt19937 rng(c.cities * 100 + c.count);
    std::vector<int> tour(c.cities);
    for (int i = 0; i < c.cities; i++) tour[i] = i;
    for (int k = 0; k < n_ants; k++) {
      // Ant 3 copies ant 2, while ant 10 reverses ant 9, so some pairs are at distance zero.
      if (k % 7 == 3) {  // some repeated and reversed tours
        std::vector<int> previous(ant_population[k - 1].tour, ant_population[k - 1].tour + c.cities);
        if (k % 2 == 0) std::reverse(previous.begin(), previous.end());
        set_tour(&ant_population[k], previous, 0);
      } else {
        std::shuffle(tour.begin(), tour.end(), rng);
        set_tour(&ant_population[k], tour, 0);
      }
    }
    // Floating-point addition depends on its order, so this loop must keep i outer and j inner for
    // the exact comparison below to hold.
    double sum = 0.0;
    for (int i = 0; i < c.count; i++)
      for (int j = 0; j < c.count; j++)
        if (i != j) sum += distance_between(&ant_population[i], &ant_population[j]);
    diversity_work narrow(false);
    diversity_work& counts = c.wide ? work : narrow;
    // The scale is computed first and then multiplied in, because dividing the sum instead could
    // round differently. With 2 ants the factor is 1/2 and the sum holds their distance twice.
    EXPECT_EQ(::calc_diversity(ant_population, c.count, problem_size, counts),
              (1.0 / static_cast<double>(c.count * (c.count - 1))) * sum);
    free_memory();
  }
}

}  // namespace
