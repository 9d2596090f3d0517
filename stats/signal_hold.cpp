/*
 * Blocks signals instead of ignoring them, so that one arriving later stays pending in the kernel
 * and can still be asked for, while a stop signal caught before the block is found through the
 * handler's note.
 */
#include "stats/signal_hold.h"

#include <signal.h>

#include <initializer_list>
#include <string>

#include "stats/stop_signals.h"

void hold_signals_until_exit() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);
}

int held_stop_signal() {
  if (const int noted = stop_signal_received()) return noted;
  sigset_t pending;
  if (sigpending(&pending) != 0) return 0;
  for (const int harmless : {SIGXFSZ, SIGPIPE, SIGCHLD, SIGWINCH, SIGURG, SIGCONT}) sigdelset(&pending, harmless);
  // The lowest number wins: with SIGHUP (1) and SIGTERM (15) both pending, 1 is returned.
  for (int signal_number = 1; signal_number < NSIG; signal_number++)
    if (sigismember(&pending, signal_number) == 1) return signal_number;
  return 0;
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
