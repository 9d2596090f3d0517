// Appends that are all or nothing: a run's blocks reach every log whole, or
// every log is left exactly as it was.
//
// The append, under an exclusive lock on every log (taken in the order given,
// so runs with the same logs append one after the other):
//   1. each log's length is noted and a rollback record holding every log's
//      name and length is written beside each log and flushed to disk;
//   2. each block is written and each log flushed to disk and closed, every
//      call checked;
//   3. the records are removed: the append is complete.
// Any failure in step 2 cuts every log back to its noted length (a log that
// did not exist is removed again) and removes the records. Catchable signals
// are held from the first open to the last removal. A run killed in between
// (SIGKILL, a crash, a power cut) leaves the records behind; the next run
// with the same logs finds them under the lock and rolls the logs back.
#pragma once

#include <string>
#include <vector>

struct log_block {
  std::string path;  // the log, as the run names it
  std::string text;  // the whole text this run appends to it
};

// How an operation on the logs ended: ok, or one line saying which file and why.
struct log_outcome {
  bool ok = true;
  std::string message;  // without the program's name; empty when ok
};

// The record of an append in progress beside this log.
std::string rollback_record_path(const std::string& log_path);

// Whether the log can be appended to at the end of a run: a regular file
// that can be written, or absent, in a folder where files can be created
// (for the log, or the rollback record beside it). Creates and changes
// nothing.
log_outcome check_log_target(const std::string& path);

// Rolls back an append that a killed run left unfinished on these logs, if
// any record of one lies beside them. `rolled_back` is set when it did.
log_outcome recover_interrupted_append(const std::vector<std::string>& paths, bool& rolled_back);

// Appends every block to its log, all or nothing (see above). A rollback
// record left by a killed run is acted on first; `rolled_back` says so.
// `obsolete` are files that the complete append makes obsolete (the run's
// journal): they are removed once every block is on the disk and before
// the records, so that a kill never leaves both them and the blocks.
log_outcome append_all_or_nothing(const std::vector<log_block>& blocks, bool& rolled_back,
                                  const std::vector<std::string>& obsolete = {});

// Called at the named points of an append (tests kill the process there):
// "locked", "recorded", "written" (after each write call, with the bytes
// written so far to that log), "synced", "unrecorded".
// Both are the process's: the program leaves them as they are, tests set
// them before an append and put them back.
using append_probe = void (*)(const char* point, const std::string& path, long bytes);
extern append_probe log_append_probe;  // null: no probe
// Largest single write (tests make it small to stop inside a block).
extern long log_append_chunk;
