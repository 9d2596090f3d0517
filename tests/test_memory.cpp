// The colony's memory is allocated once: a whole experiment on a small
// instance holds the same heap after its last trial as after its first,
// and the end-of-run clean-up releases everything.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "colony/colony.h"
#include "driver/quorlan.h"
#include "environment/instance.h"
#include "environment/traffic.h"
#include "genius/nodral.h"
#include "genius/tourvex.h"
#include "stats/stats.h"

namespace {

// Bytes in live heap blocks (the tests run with the allocator's cache off).
std::size_t heap_in_use() { return mallinfo2().uordblks; }

TEST(ColonyMemory, HeapAfterTrialThirtyEqualsHeapAfterTrialOne) {
  char folder[] = "/tmp/quorlan-memory-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder), 0);

  problem_instance = "memory.tsp";
  change_degree = 0.3;
  change_speed = 2;
  rho = 0.1;
  max_iterations = change_speed * 100;
  max_trials = 30;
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
  store_instance(reading);
  fill_city_table();
  open_stats();
  set_algorithm_parameters();
  allocate_ants();
  allocate_structures();

  run_trial(1);
  const std::size_t after_first = heap_in_use();
  for (int trial = 2; trial <= max_trials; trial++) run_trial(trial);
  const std::size_t after_last = heap_in_use();
  close_stats();
  free_memory();
  const std::size_t after_clean_up = heap_in_use();
  testing::internal::GetCapturedStdout();

  EXPECT_EQ(after_first, after_last);
  EXPECT_EQ(before, after_clean_up);
  ASSERT_EQ(chdir(previous), 0);
  std::system((std::string("rm -rf ") + folder).c_str());
}

}  // namespace
