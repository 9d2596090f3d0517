// The per-trial trace: when the environment variable QUORLAN_TRACE names a
// .csv file, the run writes every trial's every iteration to it at the end.
// The logs are the same with or without it.
//
// The CSV holds the column row and the rows only, so that any CSV reader
// takes it with its defaults. Where the numbers come from (the instance, the
// arguments, the build) stands beside it in a companion, <trace>-metadata.json
// (trace.csv gives trace.csv-metadata.json), in the layout of "CSV on the
// Web": the provenance, the CSV's size and checksum, what each trial spent
// (its CPU time, the tours built and the local-search steps), and a schema
// of the columns.
//
// The pair appears whole or not at all: each file is written under a
// temporary name in the same folder (stats/trace_file.h) and flushed to the
// disk; then the companion is renamed into place, then the CSV, so that a
// CSV never stands without its provenance. An earlier pair of the same name
// stays as it was if the run stops before that.
#pragma once

#include <string>
#include <vector>

#include "driver/quorlan.h"
#include "stats/trace_file.h"
#include "stats/trial_record.h"

// What the companion tells about the run, as the program read it.
struct trace_setup {
  std::vector<std::string> options;  // the named options as given, each a word of the command line
  const char* const* arguments;      // the four command-line arguments as given
  const run_parameters& par;  // every parameter of the run (its identity)
  int threads;                // trials run at once
};

// The trace of one run, held by the run. trace_start (main, before the
// first trial) fills it; trace_finish (main, after the last trial) writes
// every trial's record as its rows.
struct trace_state {
  bool active = false;
  std::string path;
  std::string instance;    // the instance's name, a file never removed
  std::string provenance;  // the companion's provenance object, as JSON
  int change_period = 0;   // for the environment of each row
};

// When a trace is asked for: checks its name and takes the instance's size
// and checksum from `instance` (the instance file's bytes, as read). A name
// that cannot be used ends the process with one line on standard error and
// status 2, before any log is opened: one that names a folder, or is in a
// folder that does not exist or cannot be written, that is too long for the
// file system (or its companion's, or a temporary name's), that names the
// instance, or an existing file that is not a trace of this program (or a
// companion that is not one of its companions).
void trace_start(trace_state& trace, const trace_setup& setup, const std::string& instance);

// How writing the trace ended: why it could not be written, for one line,
// and what that leaves ("T and its companion are left as they were"); both
// empty once it is written, or when no trace is asked for.
struct trace_outcome {
  std::string failure;  // "cannot write the trace T: why"
  std::string left;
};

// Writes the whole trace, a row for every iteration of every trial's record,
// and its companion, and renames them into place; called inside the logs'
// append, once they hold the run's blocks. A failure (a write error, a
// file-size limit, a full disk, a signal held since the append) removes the
// temporary files and leaves both names as they were.
trace_outcome trace_finish(trace_state& trace, const std::vector<trial_record>& trials);

// The exit status of a run whose logs hold its blocks but whose trace could
// not be written.
constexpr int trace_failed_status = 5;

// Descriptors trace_finish has open at once, at most: both files'.
constexpr int trace_descriptors = 2 * whole_file_descriptors;

// The companion of the trace at path: path + "-metadata.json".
std::string trace_metadata_path(const std::string& path);

// Whether the file at path is one of this program's traces, so that a run
// can tell a trace it may replace from a file it must not: its first line
// is exactly the column row of this version or an earlier one
// (stats/trace_columns.h) and its end of line, and its companion starts
// with exactly the bytes of trace_metadata_mark, which names this program as
// the generator. A trace of the earlier form, whose first line is
// "# quorlan trace" followed by comment lines, is one too. A file that cannot
// be read is not.
bool is_quorlan_trace(const std::string& path);

// The first bytes of every companion this program writes.
extern const char trace_metadata_mark[];
