// A trial's memory is released with it and the environments are kept once:
// a whole experiment on a small instance holds the same heap after its last
// trial as after its first, and the end-of-run clean-up releases everything.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <memory>

#include "driver/quorlan.h"
#include "driver/run.h"
#include "environment/instance.h"

namespace {

// Bytes in live heap blocks (the tests run with the allocator's cache off).
std::size_t heap_in_use() { return mallinfo2().uordblks; }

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
  std::string text = "DIMENSION: 24\nNODE_COORD_SECTION\n";
  for (int i = 0; i < 24; i++)
    text += std::to_string(i + 1) + " " + std::to_string((i * 37) % 101) + " " +
            std::to_string((i * 59) % 89) + "\n";
  const instance_reading reading = parse_instance(text);
  ASSERT_EQ(reading.status, instance_status::ok);
  testing::internal::CaptureStdout();
  std::printf("start\n");  // the standard output's buffer is made by its first use
  std::fflush(stdout);
  const std::size_t before = heap_in_use();
  r = std::make_unique<run>();
  r->par = par;
  r->problem = store_instance(reading);
  start_run(*r);

  int u_gb = run_trial(*r, 1, first_u_gb);
  const std::size_t after_first = heap_in_use();
  for (int trial = 2; trial <= par.max_trials; trial++) u_gb = run_trial(*r, trial, u_gb);
  const std::size_t after_last = heap_in_use();
  finish_run(*r);
  r.reset();
  const std::size_t after_clean_up = heap_in_use();
  testing::internal::GetCapturedStdout();

  EXPECT_EQ(after_first, after_last);
  EXPECT_EQ(before, after_clean_up);
  ASSERT_EQ(chdir(previous), 0);
  std::system((std::string("rm -rf ") + folder).c_str());
}

}  // namespace
