/*
 * Blocks signals through the calling thread's mask and puts back the mask saved at the start, so
 * that holds can nest. held_stop_signal looks at what is pending without consuming it, after
 * asking for a stop signal the handler has noted.
 */
#include "system/signal_hold.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>
#include <initializer_list>

#include "system/stop_signals.h"

signal_hold::signal_hold(held_signals which) {
  sigemptyset(&held_);
  switch (which) {
    case held_signals::every: sigfillset(&held_); break;
    case held_signals::file_size: sigaddset(&held_, SIGXFSZ); break;
    case held_signals::stop: add_stop_signals(held_); break;
  }
  pthread_sigmask(SIG_BLOCK, &held_, &previous_);
}

signal_hold::~signal_hold() {
  const int error = errno;  // what the stretch's last call left, for its caller
  sigset_t own;
  sigemptyset(&own);
  for (const int raised_by_writes : {SIGXFSZ, SIGPIPE})
    if (sigismember(&held_, raised_by_writes) == 1) sigaddset(&own, raised_by_writes);
  const timespec now = {0, 0};
  // The zero timeout takes what is pending and returns at once when nothing is left. This must
  // come before the mask is restored, which could deliver those signals.
  while (sigtimedwait(&own, nullptr, &now) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  errno = error;
}

void hold_signals_until_exit() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

int held_stop_signal() {
  if (const int noted = stop_signal_received()) return noted;
  sigset_t pending;
  if (sigpending(&pending) != 0) return 0;
  for (const int harmless : {SIGXFSZ, SIGPIPE, SIGCHLD, SIGWINCH, SIGURG, SIGCONT}) sigdelset(&pending, harmless);
  // With several pending, the lowest number is returned.
  for (int signal_number = 1; signal_number < NSIG; signal_number++)
    if (sigismember(&pending, signal_number) == 1) return signal_number;
  return 0;
}
