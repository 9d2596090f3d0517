#include "stats/stop_signals.h"

#include <signal.h>

#include <atomic>
#include <initializer_list>

namespace {

// Written by the handler, read by every thread: a lock-free atomic int is
// safe to store from a signal handler.
std::atomic<int> noted{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

extern "C" void note_stop_signal(int signal_number) {
  int none = 0;
  noted.compare_exchange_strong(none, signal_number);
}

}  // namespace

void watch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = note_stop_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking call (a wait for a lock, a sleep) returns with
  // EINTR, so that whoever waits sees the signal at once.
  action.sa_flags = 0;
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

int stop_signal_received() { return noted.load(); }

const char* stop_signal_name(int signal_number) {
  switch (signal_number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}
