// A trial's memory is released with it and the environments are kept once:
// a whole experiment on a small instance holds the same heap after its last
// trial as after its first, and the end-of-run clean-up releases everything.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <memory>

#include "allocation_count.h"
#include "driver/quorlan.h"
#include "driver/run.h"
#include "environment/instance.h"

namespace {

TEST(ColonyMemory, HeapAfterTrialThirtyEqualsHeapAfterTrialOne) {
  char folder[] = "/tmp/quorlan-memory-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder), 0);

  std::unique_ptr<run> r;
  run_parameters par;
  par.problem_instance = "memory.tsp";
  par.change_degree = 0.3;
  par.change_speed = 2;
  par.rho = 0.1;
  par.max_iterations = par.change_speed * 100;
  par.max_trials = 30;
  par.set_algorithm_parameters();
  std::string text = "DIMENSION: 24\nNODE_COORD_SECTION\n";
  for (int i = 0; i < 24; i++)
    text += std::to_string(i + 1) + " " + std::to_string((i * 37) % 101) + " " +
            std::to_string((i * 59) % 89) + "\n";
  const instance_reading reading = parse_instance(text);
  ASSERT_EQ(reading.status, instance_status::ok);
  testing::internal::CaptureStdout();
  std::printf("start\n");  // the standard output's buffer is made by its first use
  std::fflush(stdout);
  const allocation_count before = live_allocations();
  r = std::make_unique<run>();
  r->par = par;
  r->problem = store_instance(reading);
  start_run(*r);

  run_trial(*r, 1, first_u_gb);
  const allocation_count after_first = live_allocations();
  for (int trial = 2; trial <= par.max_trials; trial++) run_trial(*r, trial, r->stats.trials[trial - 2].left_u_gb);
  const allocation_count after_last = live_allocations();
  finish_run(*r);
  r.reset();
  const allocation_count after_clean_up = live_allocations();
  testing::internal::GetCapturedStdout();

  EXPECT_EQ(after_first.blocks, after_last.blocks);
  EXPECT_EQ(after_first.bytes, after_last.bytes);
  EXPECT_EQ(before.blocks, after_clean_up.blocks);
  EXPECT_EQ(before.bytes, after_clean_up.bytes);
  EXPECT_GT(after_first.bytes, before.bytes);  // the count sees the run's tables
  ASSERT_EQ(chdir(previous), 0);
  std::system((std::string("rm -rf ") + folder).c_str());
}

}  // namespace
