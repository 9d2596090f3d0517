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

namespace {

journal_identity identity() {
  journal_identity id;
  id.instance = "eil51.tsp";
  id.instance_sha256 = std::string(64, 'a');
  id.change_degree = 0.1;
  id.change_period = 1;
  id.evaporation_rate = 0.02;
  id.trials = 30;
  id.iterations = 4;
  id.build = "commit 0123456789ab";
  return id;
}

// A record whose every number stands out, diversities whose bits a decimal
// form could lose among them.
journal_record record(int trial) {
  journal_record r;
  r.trial = trial;
  r.assumed_u_gb = trial == 1 ? 2147483647 : 3;
  r.carry_matters = trial % 2 == 0;
  r.left_u_gb = 1;
  r.best_since_change = {445 + trial, 440, -7, 2147483647};
  r.iteration_best = {445, 2147483647, 0, 430};
  r.diversity = {0.59638255302120635, -0.0, std::numeric_limits<double>::denorm_min(), std::nan("0x5")};
  r.console =
      "-------------Run: " + std::to_string(trial) + "------------------\niteration: 1 best_so_far 445\n";
  return r;
}

std::string journal_of(int records) {
  std::string bytes = journal_header(identity());
  for (int t = 1; t <= records; t++) {
    const encoded_record e = encode_record(record(t));
    bytes += e.framing + e.payload;
  }
  return bytes;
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
  EXPECT_EQ(contents.identity.instance, "eil51.tsp");
  ASSERT_EQ(contents.records.size(), 3u);
  for (int t = 1; t <= 3; t++) {
    const journal_record& got = contents.records[t - 1];
    const journal_record want = record(t);
    EXPECT_EQ(got.trial, t);
    EXPECT_EQ(got.assumed_u_gb, want.assumed_u_gb);
    EXPECT_EQ(got.carry_matters, want.carry_matters);
    EXPECT_EQ(got.left_u_gb, want.left_u_gb);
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
  struct row {
    const char* name;
    std::string bytes;
    const char* error;  // null: read, with the last record dropped
  };
  const std::vector<row> rows = {
      {"payload of the last record", flipped(whole.size() - 3), nullptr},
      {"payload of the first record", flipped(header + 120), "its record 1 (trial 1) fails its checksum"},
      {"framing of the first record", flipped(header + 2), "the bytes after its record 0 are not a record"},
      {"a field of the header", flipped(30), "its header fails its checksum"},
      {"the header's checksum", flipped(header - 10), "its header fails its checksum"},
      {"another format version", "quorlan journal 2\n" + whole.substr(18),
       "it was kept by another version of the program, in a format this one does not read"},
      {"not a journal", "Mean 431.445\t \tStd Dev 1.2\t ", "it is not a journal of this program"},
      {"a record of a trial beyond the header's",
       journal_header(identity()) +
           [] {
             const encoded_record e = encode_record(record(31));
             return e.framing + e.payload;
           }() +
           whole.substr(header),
       "its record 1 (trial 31) does not fit its header"},
      {"a record of other iterations",
       [&] {
         journal_record r = record(1);
         r.best_since_change.push_back(1);
         r.iteration_best.push_back(1);
         r.diversity.push_back(0.5);
         const encoded_record e = encode_record(r);
         return whole.substr(0, header) + e.framing + e.payload + whole.substr(second);
       }(),
       "its record 1 (trial 1) does not fit its header"},
  };
  for (const row& r : rows) {
    journal_contents contents;
    std::string error;
    const bool read = parse_journal(r.bytes, contents, error);
    if (r.error == nullptr) {
      EXPECT_TRUE(read) << r.name << ": " << error;
      EXPECT_EQ(contents.records.size(), 1u) << r.name;
      EXPECT_EQ(contents.dropped, "its last record (trial 2) fails its checksum") << r.name;
    } else {
      EXPECT_FALSE(read) << r.name;
      EXPECT_EQ(error, r.error) << r.name;
    }
  }
}

// Each field of the identity is compared, the instance argument's text aside.
TEST(Journal, IdentityDifferences) {
  struct row {
    const char* name;
    void (*change)(journal_identity&);
    std::string difference;
  };
  const std::vector<row> rows = {
      {"the same", [](journal_identity&) {}, ""},
      {"the instance argument alone", [](journal_identity& i) { i.instance = "./eil51.tsp"; }, ""},
      {"instance content", [](journal_identity& i) { i.instance_sha256[0] = 'b'; },
       "another instance content"},
      {"degree", [](journal_identity& i) { i.change_degree = 0.2; }, "other arguments"},
      {"period", [](journal_identity& i) { i.change_period = 10; }, "other arguments"},
      {"rate", [](journal_identity& i) { i.evaporation_rate = 0.5; }, "other arguments"},
      {"iterations", [](journal_identity& i) { i.iterations = 5; }, "other arguments"},
      {"build", [](journal_identity& i) { i.build = "program sha256 00"; },
       "another build of the program (program sha256 00)"},
  };
  for (const row& r : rows) {
    journal_identity kept = identity();
    r.change(kept);
    EXPECT_EQ(identity_difference(kept, identity()), r.difference) << r.name;
  }
  // The parsed values stand in the header, so 0.1 read back is 0.1.
  journal_contents contents;
  std::string error;
  ASSERT_TRUE(parse_journal(journal_of(0), contents, error));
  EXPECT_EQ(identity_difference(contents.identity, identity()), "");
  // An instance argument with a line end stays on its header line.
  journal_identity odd = identity();
  odd.instance = "a\nheader_sha256: b.tsp";
  ASSERT_TRUE(parse_journal(journal_header(odd), contents, error)) << error;
  EXPECT_EQ(contents.identity.instance, "a?header_sha256: b.tsp");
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
    ASSERT_TRUE(file.append_record(encode_record(record(1)), error)) << error;
    ASSERT_TRUE(file.append_record(encode_record(record(2)), error)) << error;
    std::string bytes;
    ASSERT_TRUE(file.read_all(bytes, error));
    EXPECT_EQ(bytes, journal_of(2));
    ASSERT_TRUE(file.cut_to(static_cast<long long>(journal_of(1).size()), error));
    ASSERT_TRUE(file.append_record(encode_record(record(3)), error));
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
  const auto remove = [&] { return file.remove(error) == journal_file::removal::failed ? error : std::string(); };
  log_outcome outcome = append_all_or_nothing({{log, "block\n"}}, rolled_back, append_options{}, remove);
  EXPECT_TRUE(outcome.ok) << outcome.message;
  EXPECT_NE(access(journal.c_str(), F_OK), 0);
  EXPECT_NE(access(rollback_record_path(log).c_str(), F_OK), 0);

  outcome = append_all_or_nothing({{log, "second\n"}}, rolled_back, append_options{},
                                  [] { return std::string("cannot remove the journal: Operation not permitted"); });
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
