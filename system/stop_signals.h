// The signals that ask a process to stop: SIGTERM (kill, a batch system's
// time limit), SIGINT (Ctrl-C) and SIGHUP (a closed terminal or session).
//
// Until watch_stop_signals is called they end the process as the system
// does by default. From then on their arrival is only noted, and the
// program stops where it can do so safely and reports it.
#pragma once

#include <signal.h>

#include <string>

// The exit status of a process stopped by a stop signal before its results
// were written: what it writes is as it was before the process started.
constexpr int interrupted_status = 4;

// From now on SIGTERM, SIGINT and SIGHUP are noted instead of ending the
// process. Safe to call more than once; the first signal noted stays.
void watch_stop_signals();

// The first stop signal noted since watch_stop_signals, or 0. Safe from any
// thread.
int stop_signal_received();

// Adds the three stop signals to `set`.
void add_stop_signals(sigset_t& set);

// A signal's name for a message ("SIGTERM", "signal 40").
std::string signal_name(int signal_number);
