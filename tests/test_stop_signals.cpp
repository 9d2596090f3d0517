#include <gtest/gtest.h>
#include <signal.h>

#include "system/stop_signals.h"

// Once watched, a stop signal is noted instead of ending the process, and
// the first one noted stays.
TEST(StopSignals, NotedOnceWatchedFirstStays) {
  watch_stop_signals();
  EXPECT_EQ(stop_signal_received(), 0);
  raise(SIGHUP);
  raise(SIGTERM);
  EXPECT_EQ(stop_signal_received(), SIGHUP);
  EXPECT_EQ(signal_name(stop_signal_received()), "SIGHUP");
}
