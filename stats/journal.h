// The journal of finished trials: a file beside the logs to which every
// trial that finishes appends one record, so that a run stopped before its
// end (a signal, a kill, a crash, a lost node) can be resumed by the same
// command without running those trials again, and end with exactly the
// console lines and the logs of a run that never stopped.
//
// The file is a text header, then the records one after the other:
//
//   quorlan journal 1                      the format and its version
//   instance: <the instance argument>      for messages only
//   instance_sha256: <64 hex digits>       the instance file's content
//   change_degree: <%.17g>                 the parsed arguments, so that
//   change_period: <int>                   0.1 and 0.10 are one setting
//   evaporation_rate: <%.17g>
//   trials: <int>
//   iterations: <int>                      per trial
//   build: <commit or program checksum>    the program that wrote it
//   header_sha256: <64 hex digits>         of every line above
//
// and for each record a framing line, then the payload it announces:
//
//   record <trial> <payload bytes> <sha256 of the payload>\n<payload>
//
// The payload, every number little-endian: the trial, the u_gb it started
// from, whether that carry changed its first deposit (0 or 1), the u_gb it
// left and its iteration count N (five 32-bit ints); N best-since-change
// lengths and N iteration-best lengths (32-bit ints); N diversities (the
// 64 bits of each double); the length of its console text (64 bits) and
// the text. So a record gives back the trial's rows of both logs, of the
// trace and its console lines, bit for bit.
//
// A record counts once it is on the disk (fdatasync). A kill while one is
// written leaves it cut short at the end of the file: the reader drops such
// a last record (or a last one that fails its checksum) and says so; damage
// anywhere else is refused.
#pragma once

#include <string>
#include <vector>

// What a journal belongs to: a run uses a journal only when every field is
// the same.
struct journal_identity {
  std::string instance;         // the instance argument as given (not compared)
  std::string instance_sha256;  // of the instance file's bytes
  double change_degree = 0.0;
  int change_period = 0;
  double evaporation_rate = 0.0;
  int trials = 0;
  int iterations = 0;  // per trial
  std::string build;   // the build commit, or a checksum of the program
};

// One finished trial, as its thread left it.
struct journal_record {
  int trial = 0;                       // from 1
  int assumed_u_gb = 0;                // the u_gb the trial started from
  bool carry_matters = false;          // whether that carry changed its first deposit
  int left_u_gb = 0;                   // the u_gb the trial left
  std::vector<int> best_since_change;  // per iteration: what the performance log averages
  std::vector<int> iteration_best;     // per iteration: the trace's shortest ant
  std::vector<double> diversity;       // per iteration: what the diversity log averages
  std::string console;                 // every console line the trial printed
};

// The header's text, ending with its checksum line.
std::string journal_header(const journal_identity& identity);

// A record as it goes to the file: its framing line and its payload.
struct encoded_record {
  std::string framing;
  std::string payload;
};
encoded_record encode_record(const journal_record& record);

// What a journal's bytes hold.
struct journal_contents {
  bool empty = false;  // no byte at all, or a header cut short: a journal never used
  journal_identity identity;
  std::vector<journal_record> records;  // in file order
  long long kept_length = 0;            // bytes up to the end of the last whole record
  std::string dropped;                  // why a last record was dropped; empty when none was
};

// Reads a journal's bytes. Returns false with `error` (no file name in it)
// for anything that is not a journal of this program's format or is damaged
// other than in its last record; a record that disagrees with its header
// (trial number, iteration count) is damage too.
bool parse_journal(const std::string& bytes, journal_contents& contents, std::string& error);

// The first field in which `kept` differs from `now`, told for a message
// ("another instance content", ...); empty when they are the same.
std::string identity_difference(const journal_identity& kept, const journal_identity& now);
