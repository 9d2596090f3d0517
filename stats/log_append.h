// Appends that are all or nothing: a run's blocks reach every log whole, or
// every log is left exactly as it was.
//
// The append, under an exclusive lock on every log (taken in the order given,
// so runs with the same logs append one after the other):
//   1. each log's length is noted and a rollback record holding every log's
//      name and length is written beside each log and flushed to disk;
//   2. each block is written and each log flushed to disk and closed, every
//      call checked;
//   3. what the run still puts in place with its blocks is done (`finish`
//      below), then the records are removed: the append is complete.
// Any failure in step 2 cuts every log back to its noted length (a log that
// did not exist is removed again) and removes the records. Catchable signals
// are held from the moment every lock is held. A run killed in between
// (SIGKILL, a crash, a power cut) leaves the records behind; the next run
// with the same logs finds them under the lock and rolls the logs back.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct log_block {
  std::string path;  // the log, as the run names it
  std::string text;  // the whole text this run appends to it
};

// How an operation on the logs ended: ok, or one line saying which file and why.
struct log_outcome {
  bool ok = true;
  bool interrupted = false;  // stopped by a signal before touching any log
  std::string message;       // without the program's name; empty when ok
};

// The record of an append in progress beside this log.
std::string rollback_record_path(const std::string& log_path);

// Whether the log can be appended to at the end of a run: a regular file
// (not a symbolic link) that can be written, or absent, in a folder where
// files can be created, with a name, and a rollback record's name beside
// it, within the file system's limits. Creates and changes nothing.
log_outcome check_log_target(const std::string& path);

// check_log_target for each log, and that no two of them, nor any of them
// and `instance`, are one file (by name, or by device and inode).
log_outcome check_log_targets(const std::vector<std::string>& paths, const std::string& instance);

// Rolls back an append that a killed run left unfinished on these logs, if
// any record of one lies beside them. `rolled_back` is set when it did.
// While another run holds a log's lock, one line on standard error says so
// and the wait can be ended by a stop signal (watch_stop_signals): the
// outcome is then `interrupted` and nothing has changed.
log_outcome recover_interrupted_append(const std::vector<std::string>& paths, bool& rolled_back);

// How the append writes; the program uses the defaults.
struct append_options {
  long chunk = 1L << 20;  // the largest single write (tests make it small to stop inside a block)
  std::string instance;   // a file the append never writes to, even if a log has become it
};

// Descriptors the append has open at once, at most: every log's lock and
// writer, and one for a record or a folder being flushed.
constexpr int append_descriptors(int logs) { return 2 * logs + 1; }

// Appends every block to its log, all or nothing (see above). A rollback
// record left by a killed run is acted on first; `rolled_back` says so.
//
// Stop signals are watched from the start (watch_stop_signals). While
// another run holds a log's lock, one line on standard error says so, and a
// stop signal ends the wait: the outcome is then `interrupted`, with the
// logs untouched. Once every lock is held, every catchable signal is held
// until the process ends (hold_signals_until_exit): the append, and what
// the run does after it, runs to its end.
// `finish` (when given) is what the run still puts in place once every
// block is on the disk, before the records go (its other results, then the
// removal of its journal, which the complete blocks make obsolete): "" lets
// the append complete; a failure (its line's text) rolls it back as a
// failed block does. A kill meanwhile leaves the records, so the next run
// takes the blocks out again.
log_outcome append_all_or_nothing(const std::vector<log_block>& blocks, bool& rolled_back,
                                  const append_options& options = append_options{},
                                  const std::function<std::string()>& finish = nullptr);
