// The hold on signals while a run's results reach their files.
//
// Once the append of the logs begins (its lock is held), no catchable signal
// may end the process any more: the exit status must say what happened to
// the results, so the hold lasts until the process ends. A signal that
// arrives meanwhile stays pending; whoever still writes (the trace) asks
// held_stop_signal between its writes and gives up, leaving the results
// already written as they are.
#pragma once

#include <string>

// Blocks every catchable signal in the calling thread, for the rest of the
// process. Call it only when no other thread runs. Safe to call again.
void hold_signals_until_exit();

// Whether a held signal (or a stop signal noted by watch_stop_signals) asks
// the run to stop: its number, or 0. SIGXFSZ and SIGPIPE, which the run's
// own writes raise and which it ignores, do not count, nor do the signals
// whose default is not to end a process (SIGCHLD, SIGWINCH, SIGURG, SIGCONT).
int held_stop_signal();

// A signal's name for a message ("SIGTERM", "signal 40").
std::string signal_name(int signal_number);
