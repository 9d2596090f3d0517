// The journal of finished trials: a file beside the logs to which every
// trial that finishes appends one record, so that a run stopped before its
// end (a signal, a kill, a crash, a lost node) can be resumed by the same
// command without running those trials again, and end with exactly the
// console lines and the logs of a run that never stopped.
//
// The file is a text header, then the records one after the other:
//
//   quorlan journal 2                      the format and its version
//   instance_sha256: <64 hex digits>       the instance file's content
//   build: <commit or program checksum>    the program that wrote it
//   iterations: <int>                      per trial: what every record holds
//   instance: <the instance argument>      the run's identity, whole: every
//   change_degree: <exact text>            parameter, one "name: value" line
//   ...                                    each (stats/run_identity.h)
//   header_sha256: <64 hex digits>         of every line above
//
// and for each record a framing line, then the payload it announces:
//
//   record <trial> <payload bytes> <checksum>\n<payload>
//
// The checksum is the SHA-256 of the header's checksum, a blank, the trial
// number and an end of line, then the payload: so a record copied from
// another experiment's journal (another build, instance content or
// parameter) or relabelled to another trial fails it.
//
// The payload, every number little-endian: the trial, the u_gb it started
// from, whether that carry changed its first deposit (0 or 1), the u_gb it
// left, its iteration count N and its colony stream's start (six 32-bit
// ints); what it spent: its CPU time in nanoseconds, the tours built and
// the local-search steps (three 64-bit ints); then each of the record's
// values per iteration in turn (for_each_iteration_value), N of each: an
// int as 32 bits, a double as its 64 bits; the length of its console text
// (64 bits) and the text. So a record gives back the trial's record bit for
// bit: its rows of both logs, of the trace, its companion's fields and its
// console lines.
//
// A record counts once it is on the disk (fdatasync), and the next is
// written only then. A kill while one is written leaves it cut short at
// the end of the file: the reader drops a damaged last record (cut short,
// failing its checksum, or with a framing line that is not one: no framing
// line follows it) and says so; damage anywhere else is refused. A journal
// of an earlier format is refused by name.
#pragma once

#include <string>
#include <vector>

#include "stats/trial_record.h"

// What a journal belongs to: a run uses a journal only when every field is
// the same.
struct journal_identity {
  std::string instance_sha256;  // of the instance file's bytes
  std::string build;            // the build commit, or a checksum of the program
  int iterations = 0;           // per trial
  // The run identity's canonical text: every parameter, "name: value" a line.
  std::string parameters;
  int trials = 0;  // the parameters' trials (read back for checking the records)
};

// The header's text, ending with its checksum line.
std::string journal_header(const journal_identity& identity);
// The header's checksum, which every record's checksum covers.
std::string journal_header_checksum(const journal_identity& identity);

// A record as it goes to the file: its framing line and its payload.
struct encoded_record {
  std::string framing;
  std::string payload;
};
// `header_checksum`: the journal's (journal_header_checksum).
encoded_record encode_record(const trial_record& record, const std::string& header_checksum);

// What a journal's bytes hold.
struct journal_contents {
  bool empty = false;  // no byte at all, or a header cut short: a journal never used
  journal_identity identity;
  std::string header_checksum;
  std::vector<trial_record> records;  // in file order
  long long kept_length = 0;          // bytes up to the end of the last whole record
  std::string dropped;                // why a last record was dropped; empty when none was
};

// Reads a journal's header from its bytes, so that its identity can be
// compared before its records are read. Returns false with `error` (no file
// name in it) for anything that is not a journal of this program's format,
// or a header that fails its checksum.
bool parse_journal_header(const std::string& bytes, journal_contents& contents, std::string& error);
// Then the records after the header (none when the journal is empty).
// Returns false with `error` for damage other than in the last record; a
// record that disagrees with its header (trial number, iteration count) is
// damage too.
bool parse_journal_records(const std::string& bytes, journal_contents& contents, std::string& error);

// The first field in which `kept` differs from `now`, told for a message
// ("another instance content", "other arguments (change_degree 0.2 where
// this run has 0.1)", ...); empty when they are the same.
std::string identity_difference(const journal_identity& kept, const journal_identity& now);
