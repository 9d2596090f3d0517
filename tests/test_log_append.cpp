// The all-or-nothing append: a process killed at any point of it, signals
// during it and while it waits for another run's lock, a file-size limit,
// appends racing from several processes, a leftover rollback record, and the
// start-up check of the log targets. A child process is stopped at a named
// phase of the append (the tests' phases pause there, tests/seams/) and
// killed or signalled there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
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
    unblock_signals();
  }
  void TearDown() override {
    // An append in this process holds the signals until the process ends,
    // as the program's does: the next test starts without the hold.
    unblock_signals();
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

  static void unblock_signals() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
  }

  fs::path home_;
  fs::path dir_;
};

// Small writes, so that a block takes several and a phase falls inside it.
append_options small_writes() {
  append_options options;
  options.chunk = 100;
  return options;
}

// The write calls a block takes in pieces of 100 bytes.
int writes_of(const std::string& block) { return static_cast<int>((block.size() + 99) / 100); }

// Runs the append in a child that pauses at `phase` ("name" or "name:k"),
// where it is sent `signal_number` and continued. Returns how the child
// ended: its exit status 0 when the append succeeded, 1 when it failed, 4
// when it was interrupted, or the signal that ended it. `message` receives
// what the child printed on standard error.
int append_signalled_at(const char* phase, int signal_number, const std::vector<log_block>& blocks,
                        std::string* message = nullptr) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("QUORLAN_PAUSE_AT", phase, 1);
    ::unsetenv("QUORLAN_PAUSE_NOTE");
    ::dup2(pipe_fds[1], 2);
    ::close(pipe_fds[0]);
    bool rolled_back = false;
    const log_outcome outcome = append_all_or_nothing(blocks, rolled_back, small_writes());
    if (!outcome.ok) std::fprintf(stderr, "%s\n", outcome.message.c_str());
    ::_exit(outcome.ok ? 0 : outcome.interrupted ? 4 : 1);
  }
  ::close(pipe_fds[1]);
  int status = 0;
  ::waitpid(child, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    ::kill(child, signal_number);
    ::kill(child, SIGCONT);
    ::waitpid(child, &status, 0);
  }
  std::string text;
  char chunk[512];
  ssize_t got;
  while ((got = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  if (message != nullptr) *message = text;
  return status;
}

// A run killed anywhere before the records are removed leaves a record that
// the next run rolls back: the logs come back byte for byte as they were
// (absent ones absent). Killed after that, both blocks are whole.
TEST_F(LogAppendTest, KilledAppendIsRolledBackByTheNextRun) {
  const std::string perf_block = block('p', 40), div_block = block('d', 40);
  const std::string inside_perf = "log_written:" + std::to_string(writes_of(perf_block) / 2);
  const std::string perf_whole = "log_written:" + std::to_string(writes_of(perf_block));
  const std::string inside_div = "log_written:" + std::to_string(writes_of(perf_block) + 1);
  struct Case {
    const char* name;
    std::string phase;
    bool existing_logs;
    bool recorded;  // a record was written before the process died
    bool whole;     // the append had completed when the process died
  } cases[] = {
      {"killed once locked, before any record", "log_append", true, false, false},
      {"killed once recorded", "log_recorded", true, true, false},
      {"inside the performance block", inside_perf, true, true, false},
      {"inside the performance block, new logs", inside_perf, false, true, false},
      {"performance block whole, no diversity block", perf_whole, true, true, false},
      {"inside the diversity block", inside_div, true, true, false},
      {"both blocks written and flushed, records still there", "logs_synced", true, true, false},
      {"after the records are removed", "logs_appended", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
    if (c.existing_logs) {
      write_file(perf, "an earlier run\n12.00\nMean 12.000000\t \tStd Dev 0.000000\t ");
      write_file(div, "an earlier run\n0.50\n");
    }
    const auto before = folder();
    const int status = append_signalled_at(c.phase.c_str(), SIGKILL, {{perf, perf_block}, {div, div_block}});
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
    append_signalled_at(c.phase.c_str(), SIGKILL, {{perf, perf_block}, {div, div_block}});
    const log_outcome appended = append_all_or_nothing({{perf, perf_block}, {div, div_block}}, rolled_back);
    EXPECT_TRUE(appended.ok) << appended.message;
    EXPECT_EQ(rolled_back, c.recorded);
    EXPECT_EQ(read_file(perf), (c.existing_logs ? before[1].second : "") + perf_block);
    EXPECT_EQ(read_file(div), (c.existing_logs ? before[0].second : "") + div_block);
    EXPECT_FALSE(fs::exists(rollback_record_path(perf)));
  }
}

// A signal arriving inside a block, or after the blocks are whole, is held:
// the append runs to its end and the process is not ended by it, so that
// its status tells what happened to the logs.
TEST_F(LogAppendTest, SignalsDuringTheAppendDoNotEndIt) {
  const std::string perf_block = block('p', 40), div_block = block('d', 40);
  const std::string inside_perf = "log_written:" + std::to_string(writes_of(perf_block) / 2);
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1})
    for (const std::string& phase : {inside_perf, std::string("logs_appended")}) {
      SCOPED_TRACE(std::to_string(signal_number) + " at " + phase);
      write_file(perf, "earlier\n");
      write_file(div, "earlier too\n");
      const int status = append_signalled_at(phase.c_str(), signal_number, {{perf, perf_block}, {div, div_block}});
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(read_file(perf), "earlier\n" + perf_block);
      EXPECT_EQ(read_file(div), "earlier too\n" + div_block);
      EXPECT_FALSE(fs::exists(rollback_record_path(perf)));
    }
}

// Another run holds the lock: one line says so, and a stop signal during
// the wait ends the append before it begins, the logs as they were (a log
// this run would have created is not left behind).
TEST_F(LogAppendTest, AWaitForAnotherRunsLockSaysSoAndCanBeStopped) {
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "existing logs" : "new logs");
    for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
    if (existing) write_file(perf, "earlier\n");
    write_file(div, "earlier too\n");
    const auto before = folder();
    const int holder = ::open(div, O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    std::string message;
    const int status = append_signalled_at("lock_wait", SIGTERM, {{perf, block('p', 40)}, {div, block('d', 40)}},
                                           &message);
    ::close(holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status;
    EXPECT_EQ(message, std::string("quorlan: another run holds the lock on ") + div +
                           "; waiting until it has appended its results\nstopped by SIGTERM while waiting for the "
                           "lock on " + div + "; the logs are as they were before this run\n");
    EXPECT_EQ(folder(), before);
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
      std::signal(SIGXFSZ, SIG_DFL);  // held by the append: the write fails instead
      const rlimit limit = {4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
      bool rolled_back = false;
      const log_outcome outcome = append_all_or_nothing(
          {{perf, block('p', c.perf_lines)}, {div, block('d', c.div_lines)}}, rolled_back, small_writes());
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
      // Each says, on standard error, that another holds the lock.
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, 2);
      append_options options;
      options.chunk = 512;
      bool rolled_back = false;
      const char tag = static_cast<char>('a' + w);
      const log_outcome outcome =
          append_all_or_nothing({{perf, block(tag, 2000)}, {div, block(tag, 1000)}}, rolled_back, options);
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
  const std::string long_log = std::string(246, 'p') + ".txt", longer_log = std::string(252, 'p') + ".txt";
  struct Case {
    const char* path;
    const char* reason;  // nullptr: accepted
  } cases[] = {
      {"regular.txt", nullptr},
      {"absent.txt", nullptr},
      {"link.txt", "a symbolic link; the run appends only to a log file in its place"},
      {"folder/absent.txt", nullptr},
      {"fifo.txt", "not a regular file (a FIFO)"},
      {"full.txt", "a symbolic link; the run appends only to a log file in its place"},
      {"folder", "Is a directory"},
      {"missing/absent.txt", "No such file or directory"},
      {"regular.txt/absent.txt", "Not a directory"},
      {"dangling.txt", "a symbolic link; the run appends only to a log file in its place"},
      {long_log.c_str(), "File name too long (the name of its rollback record has 259 characters; this file "
                         "system allows 255)"},
      {longer_log.c_str(), "File name too long (its name has 256 characters; this file system allows 255)"},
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

// The logs are two files, neither of them the instance, by name or by link.
TEST_F(LogAppendTest, StartUpCheckRefusesLogsThatAreOneFileOrTheInstance) {
  write_file("instance.tsp", "NAME: x\n");
  write_file(perf, "earlier\n");
  ASSERT_EQ(::link("instance.tsp", "linked.txt"), 0);
  ASSERT_EQ(::link(perf, "same.txt"), 0);
  struct Case {
    std::vector<std::string> logs;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {{perf, div}, nullptr},
      {{perf, "linked.txt"}, "cannot open log file linked.txt: it is the instance file instance.tsp"},
      {{"instance.tsp", div}, "cannot open log file instance.tsp: it is the instance file instance.tsp"},
      {{perf, "same.txt"}, "cannot open log file same.txt: it is the same file as Performance_D_0.10_S_1_Evap_0.02_x.tsp.txt; "
                           "each log needs a file of its own"},
  };
  for (const Case& c : cases) {
    const log_outcome outcome = check_log_targets(c.logs, "instance.tsp");
    EXPECT_EQ(outcome.ok, c.message == nullptr) << c.logs[1];
    if (c.message != nullptr) {
      EXPECT_EQ(outcome.message, c.message);
    }
  }
}

}  // namespace
