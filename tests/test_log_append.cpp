// The all-or-nothing append: a process killed at any point of it, a file-size
// limit, appends racing from several processes, a leftover rollback record,
// and the start-up check of the log targets.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stats/log_append.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

const char* const perf = "Performance_D_0.10_S_1_Evap_0.02_x.tsp.txt";
const char* const div = "Diversity_D_0.10_S_1_Evap_0.02_x.tsp.txt";

// A block of `lines` numbered lines, distinct per `tag`.
std::string block(char tag, int lines) {
  std::string text;
  for (int i = 0; i < lines; i++) text += std::string(1, tag) + std::to_string(i) + ".00\n";
  return text + "Mean 1.000000\t \tStd Dev 0.000000\t ";
}

class LogAppendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    char pattern[] = "/tmp/quorlan_append_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
    log_append_probe = nullptr;
    log_append_chunk = 1L << 20;
  }
  void TearDown() override {
    log_append_probe = nullptr;
    log_append_chunk = 1L << 20;
    fs::current_path(home_);
    fs::remove_all(dir_);
  }

  // Every file of the folder with its bytes.
  static std::vector<std::pair<std::string, std::string>> folder() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::directory_iterator("."))
      files.emplace_back(entry.path().filename().string(),
                         entry.is_regular_file() ? read_file(entry.path()) : std::string("(not a file)"));
    std::sort(files.begin(), files.end());
    return files;
  }

  fs::path home_;
  fs::path dir_;
};

// Where the child is killed, and how many bytes of writing it gets first.
const char* kill_point = nullptr;
std::string kill_path;
long kill_bytes = 0;

void kill_at(const char* point, const std::string& path, long bytes) {
  if (std::strcmp(point, kill_point) != 0) return;
  if (!kill_path.empty() && path != kill_path) return;
  if (bytes < kill_bytes) return;
  ::kill(::getpid(), SIGKILL);
}

// Runs the append in a child that is killed at the chosen point; returns
// how the child ended.
int append_in_killed_child(const std::vector<log_block>& blocks) {
  const pid_t child = ::fork();
  if (child == 0) {
    log_append_probe = kill_at;
    log_append_chunk = 100;
    bool rolled_back = false;
    const log_outcome outcome = append_all_or_nothing(blocks, rolled_back);
    ::_exit(outcome.ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// A run killed anywhere before the records are removed leaves a record that
// the next run rolls back: the logs come back byte for byte as they were
// (absent ones absent). Killed after that, both blocks are whole.
TEST_F(LogAppendTest, KilledAppendIsRolledBackByTheNextRun) {
  struct Case {
    const char* name;
    const char* point;
    const char* path;  // "" for any log
    long bytes;
    bool existing_logs;
    bool recorded;  // a record was written before the process died
    bool whole;     // the append had completed when the process died
  } cases[] = {
      {"killed once locked, before any record", "locked", "", 0, true, false, false},
      {"killed once recorded", "recorded", "", 0, true, true, false},
      {"inside the performance block", "written", perf, 300, true, true, false},
      {"inside the performance block, new logs", "written", perf, 300, false, true, false},
      {"performance block whole, no diversity block", "written", div, 1, true, true, false},
      {"both blocks written, not yet flushed", "synced", "", 0, true, true, false},
      {"after the records are removed", "unrecorded", "", 0, true, false, true},
  };
  const std::string perf_block = block('p', 40), div_block = block('d', 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
    if (c.existing_logs) {
      write_file(perf, "an earlier run\n12.00\nMean 12.000000\t \tStd Dev 0.000000\t ");
      write_file(div, "an earlier run\n0.50\n");
    }
    const auto before = folder();
    kill_point = c.point;
    kill_path = c.path;
    kill_bytes = c.bytes;
    const int status = append_in_killed_child({{perf, perf_block}, {div, div_block}});
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    if (c.whole) {
      EXPECT_FALSE(fs::exists(rollback_record_path(perf)));
      EXPECT_EQ(read_file(perf), before[1].second + perf_block);
      EXPECT_EQ(read_file(div), before[0].second + div_block);
      continue;
    }
    EXPECT_EQ(fs::exists(rollback_record_path(perf)), c.recorded);
    EXPECT_EQ(fs::exists(rollback_record_path(div)), c.recorded);
    bool rolled_back = false;
    const log_outcome outcome = recover_interrupted_append({perf, div}, rolled_back);
    EXPECT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(rolled_back, c.recorded);
    EXPECT_EQ(folder(), before);

    // A later append, after another killed one, starts from the same logs.
    append_in_killed_child({{perf, perf_block}, {div, div_block}});
    const log_outcome appended = append_all_or_nothing({{perf, perf_block}, {div, div_block}}, rolled_back);
    EXPECT_TRUE(appended.ok) << appended.message;
    EXPECT_EQ(rolled_back, c.recorded);
    EXPECT_EQ(read_file(perf), (c.existing_logs ? before[1].second : "") + perf_block);
    EXPECT_EQ(read_file(div), (c.existing_logs ? before[0].second : "") + div_block);
    EXPECT_FALSE(fs::exists(rollback_record_path(perf)));
  }
}

// SIGTERM or SIGINT arriving inside a block is held until both blocks are
// whole and the records gone; then it ends the process as usual.
TEST_F(LogAppendTest, CatchableSignalsWaitForTheWholeAppend) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    write_file(perf, "earlier\n");
    write_file(div, "earlier too\n");
    const std::string perf_block = block('p', 40), div_block = block('d', 40);
    const pid_t child = ::fork();
    if (child == 0) {
      static int chosen;
      chosen = signal_number;
      log_append_chunk = 100;
      log_append_probe = [](const char* point, const std::string& path, long bytes) {
        if (std::strcmp(point, "written") == 0 && path == perf && bytes >= 200) ::kill(::getpid(), chosen);
      };
      bool rolled_back = false;
      append_all_or_nothing({{perf, perf_block}, {div, div_block}}, rolled_back);
      ::_exit(0);  // not reached: the held signal ends the process
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number);
    EXPECT_EQ(read_file(perf), "earlier\n" + perf_block);
    EXPECT_EQ(read_file(div), "earlier too\n" + div_block);
    EXPECT_FALSE(fs::exists(rollback_record_path(perf)));
  }
}

// A file-size limit stops the diversity block (or the performance block)
// partway: both logs are cut back, and the message names the file. The
// limit's signal keeps its default action and does not end the process.
TEST_F(LogAppendTest, FileSizeLimitLeavesBothLogsAsTheyWere) {
  struct Case {
    const char* name;
    int perf_lines, div_lines;
    const char* failing;
  } cases[] = {
      {"performance block too large", 1000, 10, perf},
      {"diversity block too large", 10, 1000, div},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(perf, "earlier\n");
    write_file(div, "earlier too\n");
    const auto before = folder();
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_DFL);
      const rlimit limit = {4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
      bool rolled_back = false;
      const log_outcome outcome =
          append_all_or_nothing({{perf, block('p', c.perf_lines)}, {div, block('d', c.div_lines)}}, rolled_back);
      (void)!::write(pipe_fds[1], outcome.message.data(), outcome.message.size());
      ::_exit(outcome.ok ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    char message[1024] = {};
    (void)!::read(pipe_fds[0], message, sizeof message - 1);
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(std::string(message), std::string("cannot append to log file ") + c.failing +
                                        ": File too large; the logs are as they were before this run");
    EXPECT_EQ(folder(), before);
  }
}

// Processes appending to the same logs at once append whole blocks one
// after the other, in the same order in both logs.
TEST_F(LogAppendTest, ConcurrentAppendsStayWholeAndInStep) {
  const int writers = 8;
  std::vector<pid_t> children;
  for (int w = 0; w < writers; w++) {
    const pid_t child = ::fork();
    if (child == 0) {
      log_append_chunk = 512;
      bool rolled_back = false;
      const char tag = static_cast<char>('a' + w);
      const log_outcome outcome =
          append_all_or_nothing({{perf, block(tag, 2000)}, {div, block(tag, 1000)}}, rolled_back);
      ::_exit(outcome.ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Peel the blocks off both logs in the order the performance log holds them.
  std::string perf_log = read_file(perf), div_log = read_file(div);
  for (int w = 0; w < writers; w++) {
    ASSERT_FALSE(perf_log.empty());
    const char tag = perf_log[0];
    const std::string p = block(tag, 2000), d = block(tag, 1000);
    ASSERT_EQ(perf_log.compare(0, p.size(), p), 0) << "performance block " << w << " is not whole";
    ASSERT_EQ(div_log.compare(0, d.size(), d), 0) << "diversity block " << w << " is out of step";
    perf_log.erase(0, p.size());
    div_log.erase(0, d.size());
  }
  EXPECT_TRUE(perf_log.empty());
  EXPECT_TRUE(div_log.empty());
  EXPECT_FALSE(fs::exists(rollback_record_path(perf)));
}

// Records that must not be acted on blindly are refused with one line.
TEST_F(LogAppendTest, UntrustedRecordsAreRefused) {
  struct Case {
    const char* name;
    std::string record;
    const char* says;
  } cases[] = {
      {"names another file", "quorlan rollback record\n0 9 other.txt\nend\n", "a log this run does not write"},
      {"longer than the log", std::string("quorlan rollback record\n500 ") + std::to_string(std::strlen(perf)) + " " +
                                  perf + "\nend\n",
       "bytes, but it holds 6"},
      {"not a record", "hello\n", "is not one this program wrote"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(perf, "short\n");
    write_file(rollback_record_path(perf), c.record);
    const auto before = folder();
    bool rolled_back = false;
    const log_outcome outcome = recover_interrupted_append({perf, div}, rolled_back);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.message.find(c.says), std::string::npos) << outcome.message;
    EXPECT_EQ(outcome.message.find('\n'), std::string::npos);
    EXPECT_EQ(folder(), before);
  }
  // A record cut short while it was written: its writer touched no log.
  write_file(rollback_record_path(perf), "quorlan rollback record\n12 ");
  bool rolled_back = true;
  EXPECT_TRUE(recover_interrupted_append({perf, div}, rolled_back).ok);
  EXPECT_FALSE(rolled_back);
  EXPECT_FALSE(fs::exists(rollback_record_path(perf)));
  EXPECT_EQ(read_file(perf), "short\n");
}

TEST_F(LogAppendTest, StartUpCheckRefusesWhatCannotTakeABlockAndCreatesNothing) {
  fs::create_directory("folder");
  write_file("regular.txt", "x");
  ASSERT_EQ(::mkfifo("fifo.txt", 0644), 0);
  fs::create_symlink("/dev/full", "full.txt");
  fs::create_symlink("nowhere.txt", "dangling.txt");
  fs::create_symlink("regular.txt", "link.txt");
  struct Case {
    const char* path;
    const char* reason;  // nullptr: accepted
  } cases[] = {
      {"regular.txt", nullptr},
      {"absent.txt", nullptr},
      {"link.txt", nullptr},
      {"folder/absent.txt", nullptr},
      {"fifo.txt", "not a regular file (a FIFO)"},
      {"full.txt", "not a regular file (a character device)"},
      {"folder", "Is a directory"},
      {"missing/absent.txt", "No such file or directory"},
      {"regular.txt/absent.txt", "Not a directory"},
      {"dangling.txt", "a symbolic link to a missing file"},
  };
  const auto before = folder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const log_outcome outcome = check_log_target(c.path);
    EXPECT_EQ(outcome.ok, c.reason == nullptr);
    if (c.reason != nullptr) {
      EXPECT_EQ(outcome.message, std::string("cannot open log file ") + c.path + ": " + c.reason);
    }
  }
  EXPECT_EQ(folder(), before);
}

}  // namespace
