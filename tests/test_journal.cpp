#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "stats/journal.h"
#include "stats/journal_file.h"
#include "stats/log_append.h"
#include "stats/run_identity.h"
#include "system/sha256.h"
#include "tests/design_run.h"

namespace {

// The run of eil51.tsp 0.1 1 0.02 with the design's parameters, but for
// `change` (trials of 4 iterations, as the records below).
journal_identity identity(void (*change)(run_parameters&) = nullptr) {
  run_parameters par = design_run("eil51.tsp", 0.1, 1, 0.02);
  if (change != nullptr) change(par);
  journal_identity id;
  id.instance_sha256 = std::string(64, 'a');
  id.build = "commit 0123456789ab";
  id.iterations = 4;
  id.parameters = canonical_text(run_identity(par));
  id.trials = par.max_trials;
  return id;
}

// A record whose every number stands out, diversities whose bits a decimal
// form could lose among them.
trial_record record(int trial) {
  trial_record r;
  r.trial = trial;
  r.assumed_u_gb = trial == 1 ? 2147483647 : 3;
  r.carry_matters = trial % 2 == 0;
  r.left_u_gb = 1;
  r.seed = 2147483646 - trial;
  r.cpu_nanoseconds = 100000000LL * trial + 1;
  r.tours_built = 5000000000LL + trial;
  r.local_search_steps = (1LL << 40) + trial;
  r.best_since_change = {445 + trial, 440, -7, 2147483647};
  r.iteration_best = {445, 2147483647, 0, 430};
  r.diversity = {0.59638255302120635, -0.0, std::numeric_limits<double>::denorm_min(), std::nan("0x5")};
  r.console =
      "-------------Run: " + std::to_string(trial) + "------------------\niteration: 1 best_so_far 445\n";
  return r;
}

// A record as a journal of `of` holds it.
std::string encoded(const trial_record& r, const journal_identity& of = identity()) {
  const encoded_record e = encode_record(r, journal_header_checksum(of));
  return e.framing + e.payload;
}

std::string journal_of(int records) {
  std::string bytes = journal_header(identity());
  for (int t = 1; t <= records; t++) bytes += encoded(record(t));
  return bytes;
}

// A journal's bytes read as the run reads them: the header, then the records.
bool parse_journal(const std::string& bytes, journal_contents& contents, std::string& error) {
  return parse_journal_header(bytes, contents, error) && parse_journal_records(bytes, contents, error);
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// A record gives back every number bit for bit, and its console text.
TEST(Journal, RecordsComeBackBitForBit) {
  journal_contents contents;
  std::string error;
  ASSERT_TRUE(parse_journal(journal_of(3), contents, error)) << error;
  EXPECT_FALSE(contents.empty);
  EXPECT_TRUE(contents.dropped.empty());
  EXPECT_EQ(identity_difference(contents.identity, identity()), "");
  EXPECT_EQ(contents.identity.parameters, identity().parameters);
  EXPECT_EQ(contents.identity.trials, 30);
  ASSERT_EQ(contents.records.size(), 3u);
  for (int t = 1; t <= 3; t++) {
    const trial_record& got = contents.records[t - 1];
    const trial_record want = record(t);
    EXPECT_EQ(got.trial, t);
    EXPECT_EQ(got.assumed_u_gb, want.assumed_u_gb);
    EXPECT_EQ(got.carry_matters, want.carry_matters);
    EXPECT_EQ(got.left_u_gb, want.left_u_gb);
    EXPECT_EQ(got.seed, want.seed);
    EXPECT_EQ(got.cpu_nanoseconds, want.cpu_nanoseconds);
    EXPECT_EQ(got.tours_built, want.tours_built);
    EXPECT_EQ(got.local_search_steps, want.local_search_steps);
    EXPECT_EQ(got.best_since_change, want.best_since_change);
    EXPECT_EQ(got.iteration_best, want.iteration_best);
    for (std::size_t k = 0; k < want.diversity.size(); k++)
      EXPECT_TRUE(same_bits(got.diversity[k], want.diversity[k])) << k;
    EXPECT_EQ(got.console, want.console);
  }
  EXPECT_EQ(contents.kept_length, static_cast<long long>(journal_of(3).size()));
}

// A file cut anywhere is never refused: within the header it holds no
// trial, within a record it keeps every record before it and says the last
// is cut short.
TEST(Journal, CutAnywhereKeepsTheWholeRecordsBefore) {
  const std::string whole = journal_of(2);
  const std::size_t header = journal_header(identity()).size();
  const std::size_t first_end = journal_of(1).size();
  for (std::size_t cut = 0; cut < whole.size(); cut++) {
    journal_contents contents;
    std::string error;
    ASSERT_TRUE(parse_journal(whole.substr(0, cut), contents, error)) << cut << ": " << error;
    if (cut < header) {
      EXPECT_TRUE(contents.empty) << cut;
      continue;
    }
    const std::size_t whole_records = cut >= first_end ? 1 : 0;
    EXPECT_EQ(contents.records.size(), whole_records) << cut;
    EXPECT_EQ(contents.kept_length, static_cast<long long>(whole_records ? first_end : header)) << cut;
    EXPECT_EQ(contents.dropped.empty(), cut == header || cut == first_end) << cut;
  }
}

// Damage at the end is dropped; anywhere else, or in the header, it is refused.
TEST(Journal, DamageRefusedUnlessInTheLastRecord) {
  const std::string whole = journal_of(2);
  const std::size_t header = journal_header(identity()).size();
  const std::size_t second = journal_of(1).size();
  auto flipped = [&](std::size_t at) {
    std::string b = whole;
    b[at] = static_cast<char>(b[at] ^ 0x01);
    return b;
  };
  // Record 1 as another trial's: its trial number changed in its framing
  // and its payload, and its payload's plain checksum made right.
  const auto relabelled = [](int trial) {
    trial_record r = record(1);
    r.trial = trial;
    const encoded_record e = encode_record(r, journal_header_checksum(identity()));
    return "record " + std::to_string(trial) + " " + std::to_string(e.payload.size()) + " " +
           sha256_hex(e.payload) + "\n" + e.payload;
  };
  struct row {
    const char* name;
    std::string bytes;
    const char* error;  // null: read, with the last record dropped
    const char* dropped = "its last record (trial 2) fails its checksum";
  };
  // The first record announcing more bytes than it holds.
  std::string longer = whole;
  const std::size_t size_at = longer.find(' ', header + 7) + 1;
  longer.insert(size_at, "1");
  const std::vector<row> rows = {
      {"payload of the last record", flipped(whole.size() - 3), nullptr},
      {"framing of the last record", flipped(second + 2), nullptr,
       "its last record is damaged in its framing line"},
      {"end of the last record's framing line", flipped(whole.find('\n', second)), nullptr,
       "its last record is damaged in its framing line"},
      {"length of the first record", longer, "its record 1 (trial 1) is cut short, and records follow it"},
      {"payloads of both records",
       [&] {
         std::string b = flipped(whole.size() - 3);
         b[header + 120] = static_cast<char>(b[header + 120] ^ 0x01);
         return b;
       }(),
       "its record 1 (trial 1) fails its checksum"},
      {"payload of the first record", flipped(header + 120), "its record 1 (trial 1) fails its checksum"},
      {"framing of the first record", flipped(header + 2), "the bytes after its record 0 are not a record"},
      {"a field of the header", flipped(30), "its header fails its checksum"},
      {"the header's checksum", flipped(header - 10), "its header fails its checksum"},
      {"another format version", "quorlan journal 3\n" + whole.substr(18),
       "it was kept by another version of the program, in journal format 3, which this one (format 2) does "
       "not "
       "read"},
      {"the earlier format", "quorlan journal 1\ninstance: eil51.tsp\n",
       "it was kept by another version of the program, in journal format 1, which this one (format 2) does "
       "not "
       "read"},
      {"not a journal", "Mean 431.445\t \tStd Dev 1.2\t ", "it is not a journal of this program"},
      {"a record of a trial beyond the header's",
       journal_header(identity()) + encoded(record(31)) + whole.substr(header),
       "its record 1 (trial 31) does not fit its header"},
      {"a record of other iterations",
       [&] {
         trial_record r = record(1);
         r.best_since_change.push_back(1);
         r.iteration_best.push_back(1);
         r.diversity.push_back(0.5);
         return whole.substr(0, header) + encoded(r) + whole.substr(second);
       }(),
       "its record 1 (trial 1) does not fit its header"},
      // The record's checksum covers the identity and the trial number.
      {"a record of another experiment's journal",
       whole.substr(0, header) +
           encoded(record(1), identity([](run_parameters& p) { p.change_degree = 0.2; })) +
           whole.substr(second),
       "its record 1 (trial 1) fails its checksum"},
      {"a record of another build's journal",
       [&] {
         journal_identity other = identity();
         other.build = "commit 123456789abc";
         return whole.substr(0, header) + encoded(record(1), other) + whole.substr(second);
       }(),
       "its record 1 (trial 1) fails its checksum"},
      {"a record relabelled to another trial", whole.substr(0, header) + relabelled(3) + whole.substr(second),
       "its record 1 (trial 3) fails its checksum"},
      {"a record of another journal, last",
       whole.substr(0, second) + encoded(record(2), identity([](run_parameters& p) { p.n_ants = 25; })),
       nullptr},
  };
  for (const row& r : rows) {
    journal_contents contents;
    std::string error;
    const bool read = parse_journal(r.bytes, contents, error);
    if (r.error == nullptr) {
      EXPECT_TRUE(read) << r.name << ": " << error;
      EXPECT_EQ(contents.records.size(), 1u) << r.name;
      EXPECT_EQ(contents.dropped, r.dropped) << r.name;
    } else {
      EXPECT_FALSE(read) << r.name;
      EXPECT_EQ(error, r.error) << r.name;
    }
  }
}

// A record whose stream start is no state of the stream, or whose
// spending is below 0, is damage whatever its checksum.
TEST(Journal, ARecordOfNoStreamOrSpendingBelowZeroIsRefused) {
  const std::string header = journal_header(identity());
  const std::vector<void (*)(trial_record&)> spoiled = {
      [](trial_record& r) { r.seed = 0; }, [](trial_record& r) { r.cpu_nanoseconds = -1; }, [](trial_record& r) { r.tours_built = -1; },
      [](trial_record& r) { r.local_search_steps = -2; }};
  for (std::size_t s = 0; s < spoiled.size(); s++) {
    trial_record r = record(1);
    spoiled[s](r);
    journal_contents contents;
    std::string error;
    EXPECT_FALSE(parse_journal(header + encoded(r) + encoded(record(2)), contents, error)) << s;
    EXPECT_EQ(error, "its record 1 (trial 1) does not fit its header") << s;
  }
}

// Every field of the identity is compared; a parameter that differs is
// named, with both values.
TEST(Journal, IdentityDifferences) {
  struct row {
    const char* name;
    journal_identity kept;
    std::string difference;
  };
  journal_identity other_content = identity(), other_build = identity(), other_iterations = identity();
  other_content.instance_sha256[0] = 'b';
  other_build.build = "program sha256 00";
  other_iterations.iterations = 5;
  const std::vector<row> rows = {
      {"the same", identity(), ""},
      {"instance content", other_content, "another instance content"},
      {"build", other_build, "another build of the program (program sha256 00)"},
      {"the instance argument", identity([](run_parameters& p) { p.problem_instance = "./eil51.tsp"; }),
       "other arguments (instance ./eil51.tsp where this run has eil51.tsp)"},
      {"degree", identity([](run_parameters& p) { p.change_degree = 0.2; }),
       "other arguments (change_degree 0.2 where this run has 0.1)"},
      {"period", identity([](run_parameters& p) { p.change_speed = 10; }),
       "other arguments (change_period 10 where this run has 1)"},
      {"rate", identity([](run_parameters& p) { p.rho = 0.5; }),
       "other arguments (evaporation_rate 0.5 where this run has 0.02)"},
      {"ants", identity([](run_parameters& p) { p.n_ants = 25; }),
       "other parameters (ants 25 where this run has 50)"},
      {"local search", identity([](run_parameters& p) { p.ls_flag = false; }),
       "other parameters (local_search none where this run has genius)"},
      {"environment seed", identity([](run_parameters& p) { p.environment_seed = 7; }),
       "other parameters (environment_seed 7 where this run has 1)"},
      {"iterations", other_iterations, "other parameters (iterations 5 where this run has 4)"},
  };
  for (const row& r : rows) EXPECT_EQ(identity_difference(r.kept, identity()), r.difference) << r.name;
  // The identity is read back as written.
  journal_contents contents;
  std::string error;
  ASSERT_TRUE(parse_journal(journal_of(0), contents, error));
  EXPECT_EQ(identity_difference(contents.identity, identity()), "");
  // An instance argument with a line end stays on its header line.
  const journal_identity odd =
      identity([](run_parameters& p) { p.problem_instance = "a\nheader_sha256: b.tsp"; });
  ASSERT_TRUE(parse_journal(journal_header(odd), contents, error)) << error;
  EXPECT_EQ(contents.identity.parameters, odd.parameters);
  EXPECT_EQ(identity_difference(contents.identity, odd), "");
}

// The file: a lock another open file holds is seen without waiting; records
// appended are read back, and a cut takes the file back to a length.
TEST(Journal, FileLockAppendAndCut) {
  char folder[] = "/tmp/quorlan_journal_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/Performance_x.journal";
  std::string error;
  {
    journal_file file;
    ASSERT_EQ(file.open_locked(path, error), journal_file::lock_result::locked) << error;
    EXPECT_EQ(file.length(), 0);
    journal_file other;
    EXPECT_EQ(other.open_locked(path, error), journal_file::lock_result::held_elsewhere);
    ASSERT_TRUE(file.append(journal_header(identity()), error)) << error;
    ASSERT_TRUE(file.append_record(encode_record(record(1), journal_header_checksum(identity())), error))
        << error;
    ASSERT_TRUE(file.append_record(encode_record(record(2), journal_header_checksum(identity())), error))
        << error;
    std::string bytes;
    ASSERT_TRUE(file.read_all(bytes, error));
    EXPECT_EQ(bytes, journal_of(2));
    ASSERT_TRUE(file.cut_to(static_cast<long long>(journal_of(1).size()), error));
    ASSERT_TRUE(file.append_record(encode_record(record(3), journal_header_checksum(identity())), error));
    ASSERT_TRUE(file.read_all(bytes, error));
    journal_contents contents;
    ASSERT_TRUE(parse_journal(bytes, contents, error));
    ASSERT_EQ(contents.records.size(), 2u);
    EXPECT_EQ(contents.records[1].trial, 3);
  }
  // Closed, the lock is free again.
  journal_file again;
  EXPECT_EQ(again.open_locked(path, error), journal_file::lock_result::locked);
  again.close();
  // A name that is not a regular file.
  const std::string sub = std::string(folder) + "/sub.journal";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  journal_file folder_file;
  EXPECT_EQ(folder_file.open_locked(sub, error), journal_file::lock_result::not_regular);
  rmdir(sub.c_str());
  unlink(path.c_str());
  rmdir(folder);
}

// The append removes the journal once the blocks are on the disk; a
// journal that cannot be removed fails the append, with the logs as they
// were, so that the next run does not append the block again.
TEST(Journal, RemovedWithTheAppendOrTheAppendFails) {
  char folder[] = "/tmp/quorlan_journal_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string base = folder;
  const std::string log = base + "/Performance_x.txt";
  const std::string journal = base + "/Performance_x.journal";
  bool rolled_back = false;
  std::string error;

  journal_file file;
  ASSERT_EQ(file.open_locked(journal, error), journal_file::lock_result::locked) << error;
  const auto remove = [&] {
    return file.remove(error) == journal_file::removal::failed ? error : std::string();
  };
  log_outcome outcome = append_all_or_nothing({{log, "block\n"}}, rolled_back, append_options{}, remove);
  EXPECT_TRUE(outcome.ok) << outcome.message;
  EXPECT_NE(access(journal.c_str(), F_OK), 0);
  EXPECT_NE(access(rollback_record_path(log).c_str(), F_OK), 0);

  outcome = append_all_or_nothing({{log, "second\n"}}, rolled_back, append_options{}, [] {
    return std::string("cannot remove the journal: Operation not permitted");
  });
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.message,
            "cannot remove the journal: Operation not permitted; the logs are as they were before this run");
  std::FILE* read = std::fopen(log.c_str(), "r");
  ASSERT_NE(read, nullptr);
  char text[64] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text - 1, read), 6u);
  std::fclose(read);
  EXPECT_STREQ(text, "block\n");
  EXPECT_NE(access(rollback_record_path(log).c_str(), F_OK), 0);
  unlink(log.c_str());
  rmdir(folder);
}
