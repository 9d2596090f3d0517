// The trials on several threads: the thread count from QUORLAN_THREADS, and
// whole runs whose console lines and tables equal those of the sequential
// run, also when trials that start early assume the wrong carry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "driver/run.h"
#include "driver/threads.h"
#include "environment/instance.h"

namespace {

TEST(ThreadCount, WholeNumbersOfAtLeastOne) {
  struct Case {
    const char* text;
    int threads;  // 0: refused
  };
  const Case cases[] = {
      {"1", 1},    {"7", 7},    {"30", 30},  {"007", 7}, {"31", 30}, {"99999999999999999999999", 30},
      {"0", 0},    {"", 0},     {"-1", 0},   {"+2", 0},  {"2.5", 0}, {" 2", 0},
      {"2 ", 0},   {"two", 0},  {"0x4", 0},  {"1e3", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_thread_count(c.text, 30), c.threads) << '"' << c.text << '"';
}

TEST(ThreadCount, BadValueEndsWithStatusTwoBeforeAnythingRuns) {
  for (const char* bad : {"0", "", "-3", "four"}) {
    setenv("QUORLAN_THREADS", bad, 1);
    EXPECT_EXIT(threads_from_environment(30), ::testing::ExitedWithCode(2),
                "QUORLAN_THREADS must be a whole number of at least 1")
        << bad;
  }
  setenv("QUORLAN_THREADS", "3", 1);
  EXPECT_EQ(threads_from_environment(30), 3);
  unsetenv("QUORLAN_THREADS");
  const int unset = threads_from_environment(30);
  EXPECT_GE(unset, 1);
  EXPECT_LE(unset, 30);
}

// A whole run of 30 trials on a small instance in a temporary directory:
// 300 iterations, so that a trial can end with u_gb = 1 or not.
class WholeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/quorlan-threads-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
    ASSERT_EQ(chdir(folder), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(previous_), 0);
    std::system(("rm -rf " + folder_).c_str());
  }

  struct outcome {
    std::string console;
    std::vector<int> performance;
    std::vector<double> diversity;
    thread_report report;
  };

  // The console lines and both tables of one run; `threads` 0 is the
  // sequential run_trials.
  static outcome run_once(const thread_options& options, bool sequential) {
    std::string text = "DIMENSION: 24\nNODE_COORD_SECTION\n";
    for (int i = 0; i < 24; i++)
      text += std::to_string(i + 1) + " " + std::to_string((i * 37) % 101) + " " +
              std::to_string((i * 59) % 89) + "\n";
    const instance_reading reading = parse_instance(text);
    auto r = std::make_unique<run>();
    r->par.problem_instance = "threads.tsp";
    r->par.change_degree = 0.3;
    r->par.change_speed = 3;
    r->par.rho = 0.1;
    r->par.max_iterations = r->par.change_speed * 100;
    r->par.max_trials = 30;
    r->par.set_algorithm_parameters();
    r->problem = store_instance(reading);
    start_run(*r);
    outcome o;
    ::testing::internal::CaptureStdout();
    if (sequential)
      run_trials(*r);
    else
      o.report = run_trials_in_threads(*r, options);
    o.console = ::testing::internal::GetCapturedStdout();
    for (int t = 0; t < r->par.max_trials; t++)
      for (int k = 0; k < r->par.max_iterations; k++) {
        o.performance.push_back(r->stats.trials[t].best_since_change[k]);
        o.diversity.push_back(r->stats.trials[t].diversity[k]);
      }
    return o;
  }

 private:
  std::string folder_;
  char previous_[4096];
};

// Trials started early with a carry of each kind, counted wrong even where
// it changed nothing, or judged by what it changed: every trial that
// assumed wrong is run again, and the run is the sequential one.
TEST_F(WholeRun, WrongCarriesAreRepairedAndTheRunIsTheSequentialOne) {
  const outcome sequential = run_once(thread_options{}, true);
  ASSERT_NE(sequential.console.find("-------------Run: 30------------------\n"), std::string::npos);
  struct Case {
    const char* what;
    thread_options options;
    bool repeats;  // some trial must have been run again
  };
  const Case cases[] = {
      {"best guess, 4 threads", {4, 0, false}, false},
      {"best guess, 7 threads", {7, 0, false}, false},
      {"all assume 1, wrong counts always", {5, 1, true}, false},
      {"all assume 2, wrong counts always", {5, 2, true}, true},
      {"all assume 2, judged by what it changed", {5, 2, false}, false},
      // The system starts fewer threads than asked for, or none.
      {"5 asked, 2 started", {5, 0, false, 2}, false},
      {"5 asked, none started", {5, 0, false, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const outcome threaded = run_once(c.options, false);
    EXPECT_EQ(threaded.console, sequential.console);
    EXPECT_EQ(threaded.performance, sequential.performance);
    EXPECT_EQ(threaded.diversity, sequential.diversity);
    const int asked = c.options.threads;
    const int started = c.options.system_starts < 0 ? asked : c.options.system_starts;
    EXPECT_EQ(threaded.report.threads_started, started);
    if (started > 1) {
      EXPECT_GT(threaded.report.early_starts, 0);
    }
    if (c.repeats) {
      EXPECT_GT(threaded.report.repeated, 0);
    }
    std::printf("%s: %d early starts, %d run again\n", c.what, threaded.report.early_starts,
                threaded.report.repeated);
  }
}

}  // namespace
