// Whether a run fits the machine, judged before the trials: the memory of
// its tables on the threads asked for, the figures a refusal names, and the
// descriptors held for the end.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "driver/run_size.h"
#include "tests/design_run.h"

namespace {

constexpr double mib = 1024.0 * 1024.0;
constexpr double gib = 1024.0 * mib;

// The design's parameters with a change period.
run_parameters with_period(int period) { return design_run("eil51.tsp", 0.1, period, 0.02); }

TEST(RunSize, NeedsGrowWithThePeriodAndTheCities) {
  const run_parameters ten = with_period(10);
  EXPECT_GT(run_bytes_needed(with_period(700000), 51), 700000.0 * 100 * 30 * 16);
  EXPECT_GT(run_bytes_needed(ten, 3000), run_bytes_needed(ten, 500) + 3.0 * 8 * 3000 * 3000);
  // A trial's own matrices: the colony's two and its environment's, at least.
  EXPECT_GT(thread_bytes_needed(ten, 3000), 4.0 * 8 * 3000 * 3000);
  EXPECT_LT(run_bytes_needed(ten, 500) + thread_bytes_needed(ten, 500), 300.0 * mib);
}

// The trials, periods and ants the run has, not the design's.
TEST(RunSize, NeedsFollowTheTrialsPeriodsAndAnts) {
  const run_parameters ten = with_period(10);
  run_parameters longer = ten, more = ten, ants = ten;
  longer.periods = 100000;
  more.max_trials = 3000;
  ants.n_ants = 50000;
  EXPECT_GE(run_bytes_needed(longer, 51), run_bytes_needed(ten, 51) + 10.0 * 99900 * 30 * 16);
  EXPECT_GE(run_bytes_needed(more, 51), run_bytes_needed(ten, 51) + 2970.0 * 1000 * 16);
  EXPECT_GE(thread_bytes_needed(ants, 1000), thread_bytes_needed(ten, 1000) + 49950.0 * 4 * 1001);
}

// As many threads as fit, 0 when one does not; under an address-space limit
// each thread past the first also costs its stack and allocator reserve.
TEST(RunSize, ThreadsThatFitTheRoom) {
  struct Case {
    const char* name;
    double shared, per_thread;
    int threads;
    memory_room room;
    int fit;
  } cases[] = {
      {"no limit known", 100 * mib, 50 * mib, 30, {0, 0}, 30},
      {"all fit", 100 * mib, 50 * mib, 8, {1 * gib, 0}, 8},
      {"memory holds three", 100 * mib, 50 * mib, 8, {260 * mib, 0}, 3},
      {"exactly one", 100 * mib, 50 * mib, 8, {150 * mib, 0}, 1},
      {"not one", 100 * mib, 50 * mib, 8, {149 * mib, 0}, 0},
      {"address space holds two with their reserves", 100 * mib, 50 * mib, 8, {0, 100 * mib + 2 * 122 * mib}, 2},
      {"address space holds one, without a reserve", 100 * mib, 50 * mib, 8, {0, 150 * mib}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double needed = -1, room = -1;
    EXPECT_EQ(threads_that_fit(c.shared, c.per_thread, c.threads, c.room, needed, room), c.fit);
    if (c.fit == 0) {
      EXPECT_GT(needed, room);
      EXPECT_EQ(needed, c.shared + c.per_thread);
    }
  }
}

// A figure has three significant digits, a need rounded up and a room down,
// so that a refusal never reads "needs 1.0 GiB, more than the 1.0 GiB".
TEST(RunSize, FiguresAreRightToTheirLastDigit) {
  struct Case {
    double bytes;
    bool up;
    const char* text;
  } cases[] = {
      {1.5 * gib, true, "1.50 GiB"},    {1.001 * gib, true, "1.01 GiB"}, {1.009 * gib, false, "1.00 GiB"},
      {215.3 * gib, true, "216 GiB"},   {47.31 * mib, false, "47.3 MiB"}, {0.3 * mib, true, "308 KiB"},
      {100.0, true, "0.10 KiB"},       {1023.9 * mib, false, "1023 MiB"},
  };
  for (const Case& c : cases) EXPECT_EQ(bytes_text(c.bytes, c.up), c.text) << c.bytes;
}

// The reserve takes its descriptors, or none when the limit on open files
// leaves too few; released, they are free again for the end.
TEST(RunSize, DescriptorsForTheEndAreHeldOrRefused) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int lowest_free = ::dup(0);
    ::close(lowest_free);
    const rlimit files = {static_cast<rlim_t>(lowest_free + 5), static_cast<rlim_t>(lowest_free + 5)};
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(10);
    descriptor_reserve reserve;
    long limit = 0;
    if (reserve_descriptors(reserve, 6, limit) || !reserve.held.empty() || limit != lowest_free + 5) ::_exit(11);
    if (!reserve_descriptors(reserve, 5, limit) || reserve.held.size() != 5) ::_exit(12);
    if (::dup(0) >= 0) ::_exit(13);  // every descriptor is held
    release_descriptors(reserve);
    if (!reserve.held.empty() || ::dup(0) != lowest_free) ::_exit(14);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
