// Holding signals over a critical stretch: a signal held stays pending
// until the hold ends, so that the stretch runs to its end.
//
// A hold ends with its scope (signal_hold), or lasts until the process ends
// (hold_signals_until_exit): once a process has begun to put its results in
// place, its exit status must say what happened to them, so no catchable
// signal may end it any more. A signal that arrives meanwhile stays
// pending; whoever still writes asks held_stop_signal between its writes
// and gives up, leaving what is already written as it is.
#pragma once

#include <signal.h>

// The signals a hold holds.
enum class held_signals {
  every,      // every catchable signal
  file_size,  // SIGXFSZ: a write past a file-size limit then fails with EFBIG
  stop,       // the stop signals (system/stop_signals.h), e.g. for a thread started in the hold
};

// Holds its signals on the calling thread while it lives. SIGXFSZ and
// SIGPIPE, when held, are raised by the stretch's own writes (a file-size
// limit, a closed pipe): those raised meanwhile are dropped when it ends,
// since the failed write has reported them. Any other held signal arrives
// then. errno stays as the stretch left it.
class signal_hold {
 public:
  explicit signal_hold(held_signals which);
  ~signal_hold();
  signal_hold(const signal_hold&) = delete;
  signal_hold& operator=(const signal_hold&) = delete;

 private:
  sigset_t held_;
  sigset_t previous_;
};

// Blocks every catchable signal in the calling thread, for the rest of the
// process. Call it only when no other thread acts on signals. Safe to call
// again.
void hold_signals_until_exit();

// Whether a held signal (or a stop signal noted by watch_stop_signals) asks
// the process to stop: its number, or 0. SIGXFSZ and SIGPIPE, which the
// process's own writes raise and which it ignores, do not count, nor do the
// signals whose default is not to end a process (SIGCHLD, SIGWINCH, SIGURG,
// SIGCONT).
int held_stop_signal();
