// The signals that ask a run to stop: SIGTERM (kill, a batch system's time
// limit), SIGINT (Ctrl-C) and SIGHUP (a closed terminal or session).
//
// Until watch_stop_signals is called they end the process as the system
// does by default. From then on their arrival is only noted, and the run
// stops where it can do so safely and reports it.
#pragma once

// The exit status of a run stopped by a signal before its results were
// written: the logs (and the trace) are as they were before the run.
constexpr int interrupted_status = 4;

// From now on SIGTERM, SIGINT and SIGHUP are noted instead of ending the
// process. Safe to call more than once; the first signal noted stays.
void watch_stop_signals();

// The first stop signal noted since watch_stop_signals, or 0. Safe from any
// thread.
int stop_signal_received();

// The signal's name for a message ("SIGTERM").
const char* stop_signal_name(int signal_number);
