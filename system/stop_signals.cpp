#include "system/stop_signals.h"

#include <atomic>

namespace {

// Written by the handler, read by every thread: a lock-free atomic int is
// safe to store from a signal handler.
std::atomic<int> noted{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

extern "C" void note_stop_signal(int signal_number) {
  int none = 0;
  noted.compare_exchange_strong(none, signal_number);
}

constexpr int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

void watch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = note_stop_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking call (a wait for a lock, a sleep) returns with
  // EINTR, so that whoever waits sees the signal at once.
  action.sa_flags = 0;
  for (const int signal_number : stop_signals) sigaction(signal_number, &action, nullptr);
}

int stop_signal_received() { return noted.load(); }

void add_stop_signals(sigset_t& set) {
  for (const int signal_number : stop_signals) sigaddset(&set, signal_number);
}

std::string signal_name(int signal_number) {
  switch (signal_number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    case SIGALRM: return "SIGALRM";
    default: return "signal " + std::to_string(signal_number);
  }
}
