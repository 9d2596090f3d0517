#include "stats/log_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system/file_bytes.h"
#include "system/file_lock.h"
#include "system/folders.h"
#include "system/phases.h"
#include "system/signal_hold.h"
#include "system/stop_signals.h"

namespace {

const char* const record_header = "quorlan rollback record\n";
const char* const record_footer = "end\n";
// How a message ends when the logs are as they were before this run.
const std::string unchanged = "; the logs are as they were before this run";
// The most of a record read: far more than any this program writes.
constexpr std::size_t record_most = 1u << 20;

std::string reason(int error) { return std::strerror(error); }

// One log under the lock.
struct locked_log {
  std::string path;
  int fd = -1;           // holds the lock; measures and cuts the log
  long long before = 0;  // the log's length when locked
  bool absent = false;   // did not exist before: removed again on a rollback
};

// Takes the exclusive lock on an open log. When another run holds it, says
// so once, on standard error, and waits until it is free or a stop signal
// is noted (watch_stop_signals): the lock is then `stopped`.
named_lock wait_for_lock(int fd, const std::string& path, struct stat& held) {
  const named_lock lock = lock_named_file(fd, path, lock_wait::no, name_lookup::as_given, held);
  if (lock != named_lock::held_elsewhere) return lock;
  std::fprintf(stderr, "quorlan: another run holds the lock on %s; waiting until it has appended its results\n",
               path.c_str());
  // Waiting, not yet holding anything: a signal now leaves the logs as they are.
  at_phase("lock_wait");
  return lock_named_file(fd, path, lock_wait::until_free, name_lookup::as_given, held);
}

// Opens and locks the log, creating it if asked. The lock is taken on the
// file the name leads to when the lock is granted: a log removed or replaced
// while this run waited is opened again. Without `create`, a missing log is
// left closed (fd -1) and counts as absent. A symbolic link is not followed.
bool lock_log(const std::string& path, bool create, locked_log& log, bool& stopped, std::string& error) {
  log.path = path;
  stopped = false;
  for (int attempt = 0; attempt < 1000; attempt++) {
    bool created = false;
    int fd = -1;
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    if (create) {
      fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
      if (fd >= 0) {
        created = true;
      } else if (errno != EEXIST) {
        error = "cannot open log file " + path + ": " + reason(errno);
        return false;
      }
    }
    if (fd < 0) {
      fd = ::open(path.c_str(), flags);
      if (fd < 0) {
        if (errno == ENOENT && create) continue;  // removed meanwhile
        if (errno == ENOENT) {
          log.fd = -1;
          log.absent = true;
          return true;
        }
        error = "cannot open log file " + path + ": " +
                (errno == ELOOP ? std::string("it has become a symbolic link") : reason(errno));
        return false;
      }
    }
    struct stat held;
    if (::fstat(fd, &held) != 0) {
      error = "cannot open log file " + path + ": " + reason(errno);
      ::close(fd);
      return false;
    }
    if (!S_ISREG(held.st_mode)) {
      error = "cannot open log file " + path + ": not a regular file (" + kind_of(held.st_mode) + ")";
      ::close(fd);
      return false;
    }
    const named_lock lock = wait_for_lock(fd, path, held);
    if (lock == named_lock::replaced) {
      ::close(fd);
      continue;
    }
    if (lock != named_lock::locked) {
      stopped = lock == named_lock::stopped;
      if (!stopped) error = "cannot lock log file " + path + ": " + reason(errno);
      // A log this run created is another's now (it holds the lock): it stays.
      ::close(fd);
      return false;
    }
    log.fd = fd;
    log.before = static_cast<long long>(held.st_size);
    log.absent = created && held.st_size == 0;
    return true;
  }
  error = "cannot open log file " + path + ": it keeps being replaced";
  return false;
}

// Releases the locks in the reverse order of taking them, so that a run
// that gets the first lock finds the others free.
void unlock_all(std::vector<locked_log>& logs) {
  for (auto log = logs.rbegin(); log != logs.rend(); ++log)
    if (log->fd >= 0) {
      ::close(log->fd);
      log->fd = -1;
    }
}

// Removes the logs this append created, before anything was written.
void remove_created(std::vector<locked_log>& logs) {
  for (locked_log& log : logs)
    if (log.absent && log.fd >= 0) {
      ::unlink(log.path.c_str());
      sync_folder(log.path);
    }
}

struct record_entry {
  long long before;  // -1: the log did not exist
  std::string path;
};

std::string make_record(const std::vector<locked_log>& logs) {
  std::string text = record_header;
  for (const locked_log& log : logs)
    text += std::to_string(log.absent ? -1LL : log.before) + " " + std::to_string(log.path.size()) + " " +
            log.path + "\n";
  return text + record_footer;
}

// Reads a record; `complete` is false for one cut short while it was written
// (its writer had not touched any log yet).
bool parse_record(const std::string& text, std::vector<record_entry>& entries, bool& complete) {
  entries.clear();
  complete = false;
  const std::size_t header = std::strlen(record_header);
  if (text.compare(0, header, record_header) != 0)
    return text.size() < header && std::string(record_header).compare(0, text.size(), text) == 0;
  std::size_t at = header;
  while (at < text.size()) {
    if (text.compare(at, std::string::npos, record_footer) == 0) {
      complete = true;
      return true;
    }
    char* end = nullptr;
    const long long before = std::strtoll(text.c_str() + at, &end, 10);
    if (end == text.c_str() + at || *end != ' ') return true;  // cut short
    char* name_end = nullptr;
    const unsigned long long length = std::strtoull(end + 1, &name_end, 10);
    if (name_end == end + 1 || *name_end != ' ') return true;
    const std::size_t name_at = static_cast<std::size_t>(name_end + 1 - text.c_str());
    if (name_at + length + 1 > text.size()) return true;
    if (text[name_at + length] != '\n') return false;
    entries.push_back({before, text.substr(name_at, length)});
    at = name_at + length + 1;
  }
  return true;
}

bool write_record(const std::string& path, const std::string& text, int& error) {
  // Any record that was there has been acted on and removed under the lock:
  // a file under this name now is another's, and is never replaced.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    error = errno;
    return false;
  }
  bool ok = write_all(fd, text) && ::fsync(fd) == 0;
  if (!ok) error = errno;
  if (::close(fd) != 0 && ok) {
    error = errno;
    ok = false;
  }
  if (ok && !sync_folder(path)) {
    error = errno;
    ok = false;
  }
  return ok;
}

// The distinct records beside these logs.
std::vector<std::string> record_paths(const std::vector<locked_log>& logs) {
  std::vector<std::string> paths;
  for (const locked_log& log : logs) {
    const std::string record = rollback_record_path(log.path);
    bool seen = false;
    for (const std::string& p : paths) seen = seen || p == record;
    if (!seen) paths.push_back(record);
  }
  return paths;
}

bool remove_records(const std::vector<locked_log>& logs, std::string& error) {
  for (const std::string& record : record_paths(logs)) {
    if (::unlink(record.c_str()) != 0 && errno != ENOENT) {
      error = "cannot remove the rollback record " + record + ": " + reason(errno);
      return false;
    }
    if (!sync_folder(record)) {
      error = "cannot flush the folder of " + record + ": " + reason(errno);
      return false;
    }
  }
  return true;
}

// Cuts every locked log back to its length before this append; a log this
// append created is removed again.
bool cut_back(std::vector<locked_log>& logs, std::string& error) {
  bool ok = true;
  for (locked_log& log : logs) {
    if (log.fd < 0) continue;
    if (!cut_file(log.fd, log.absent ? 0 : log.before)) {
      if (ok) error = "cannot cut " + log.path + " back: " + reason(errno);
      ok = false;
      continue;
    }
    if (log.absent && ::unlink(log.path.c_str()) == 0) sync_folder(log.path);
  }
  return ok;
}

// Acts on the records beside the locked logs: a complete one is rolled back,
// one cut short is removed (its writer stopped before touching a log).
// `will_append` keeps a log that only the dead run had created, emptied, for
// this run's own append.
bool recover_locked(std::vector<locked_log>& logs, bool will_append, bool& rolled_back, std::string& error) {
  rolled_back = false;
  bool any = false;
  for (const std::string& record : record_paths(logs)) {
    std::string text;
    if (!read_file(record, text, record_most)) {
      if (errno == ENOENT) continue;
      error = "cannot read the rollback record " + record + ": " + reason(errno);
      return false;
    }
    any = true;
    std::vector<record_entry> entries;
    bool complete = false;
    if (!parse_record(text, entries, complete)) {
      error = "the rollback record " + record + " is not one this program wrote; check the logs beside it and remove it";
      return false;
    }
    if (!complete) continue;
    for (const record_entry& entry : entries) {
      locked_log* log = nullptr;
      for (locked_log& l : logs) log = (log == nullptr && l.path == entry.path) ? &l : log;
      if (log == nullptr) {
        error = "the rollback record " + record + " names " + entry.path +
                ", a log this run does not write; check the logs and remove the record";
        return false;
      }
      if (log->fd < 0) {
        if (entry.before <= 0) continue;  // absent, as before the interrupted append, or empty
        error = "the rollback record " + record + " says " + entry.path + " held " +
                std::to_string(entry.before) + " bytes, but it is missing";
        return false;
      }
      struct stat now;
      if (::fstat(log->fd, &now) != 0) {
        error = "cannot read the length of " + entry.path + ": " + reason(errno);
        return false;
      }
      const long long target = entry.before < 0 ? 0 : entry.before;
      if (static_cast<long long>(now.st_size) < target) {
        error = "the rollback record " + record + " says " + entry.path + " held " + std::to_string(target) +
                " bytes, but it holds " + std::to_string(static_cast<long long>(now.st_size)) +
                "; check the log and remove the record";
        return false;
      }
      if (static_cast<long long>(now.st_size) != target && !cut_file(log->fd, target)) {
        error = "cannot cut " + entry.path + " back: " + reason(errno);
        return false;
      }
      log->before = target;
      if (entry.before < 0) {
        if (will_append) {
          log->absent = true;
        } else if (::unlink(entry.path.c_str()) == 0) {
          sync_folder(entry.path);
          ::close(log->fd);
          log->fd = -1;
        }
      }
      rolled_back = true;
    }
  }
  if (any && !remove_records(logs, error)) return false;
  return true;
}

}  // namespace

std::string rollback_record_path(const std::string& log_path) { return log_path + ".rollback"; }

namespace {

// Whether `path`, and the rollback record beside it, can be named in their
// folder (fit_of_name). `prefix` starts the message.
log_outcome check_name_limits(const std::string& path, const std::string& prefix) {
  const std::string names[] = {path, rollback_record_path(path)};
  for (const std::string& name : names) {
    const char* what = &name == &names[0] ? "its name" : "the name of its rollback record";
    const name_fit fit = fit_of_name(name);
    if (fit.verdict == name_fit::name_too_long)
      return {false, false, prefix + reason(ENAMETOOLONG) + " (" + what + " has " + std::to_string(fit.length) +
                                " characters; this file system allows " + std::to_string(fit.allowed) + ")"};
    if (fit.verdict == name_fit::path_too_long)
      return {false, false, prefix + reason(ENAMETOOLONG) + " (" + what + " is a path of " +
                                std::to_string(fit.length) + " characters; the system allows " +
                                std::to_string(fit.allowed) + ")"};
  }
  return {};
}

}  // namespace

log_outcome check_log_target(const std::string& path) {
  log_outcome outcome;
  const std::string prefix = "cannot open log file " + path + ": ";
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return {false, false, prefix + "a symbolic link; the run appends only to a log file in its place"};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      outcome = {false, false, prefix + reason(EISDIR)};
    } else if (!S_ISREG(st.st_mode)) {
      outcome = {false, false, prefix + "not a regular file (" + kind_of(st.st_mode) + ")"};
    } else if (::access(path.c_str(), W_OK) != 0) {
      outcome = {false, false, prefix + reason(errno)};
    } else if (::access(folder_of(path).c_str(), W_OK | X_OK) != 0) {
      // The rollback record is written beside the log.
      outcome = {false, false, prefix + "its folder is not writable: " + reason(errno)};
    }
    return outcome.ok ? check_name_limits(path, prefix) : outcome;
  }
  if (errno == ENAMETOOLONG) return check_name_limits(path, prefix);
  if (errno != ENOENT) return {false, false, prefix + reason(errno)};
  const std::string folder = folder_of(path);
  if (::stat(folder.c_str(), &st) != 0) return {false, false, prefix + reason(errno)};
  if (!S_ISDIR(st.st_mode)) return {false, false, prefix + reason(ENOTDIR)};
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return {false, false, prefix + reason(errno)};
  return check_name_limits(path, prefix);
}

log_outcome check_log_targets(const std::vector<std::string>& paths, const std::string& instance) {
  for (const std::string& path : paths) {
    const log_outcome outcome = check_log_target(path);
    if (!outcome.ok) return outcome;
  }
  struct stat kept;
  const bool instance_known = ::stat(instance.c_str(), &kept) == 0;
  for (std::size_t i = 0; i < paths.size(); i++) {
    struct stat log;
    const bool exists = ::stat(paths[i].c_str(), &log) == 0;
    if (paths[i] == instance || (exists && instance_known && same_file(log, kept)))
      return {false, false, "cannot open log file " + paths[i] + ": it is the instance file " + instance};
    for (std::size_t j = 0; j < i; j++) {
      struct stat other;
      if (paths[j] == paths[i] || (exists && ::stat(paths[j].c_str(), &other) == 0 && same_file(other, log)))
        return {false, false, "cannot open log file " + paths[i] + ": it is the same file as " + paths[j] +
                                  "; each log needs a file of its own"};
    }
  }
  return {};
}

namespace {

// Locks every log in order; on a failure the locks taken are released (and
// the logs this call created removed), and the outcome says why.
log_outcome lock_all(const std::vector<std::string>& paths, bool create, std::vector<locked_log>& logs) {
  logs.assign(paths.size(), locked_log{});
  for (std::size_t i = 0; i < paths.size(); i++) {
    bool stopped = false;
    std::string error;
    if (lock_log(paths[i], create, logs[i], stopped, error)) continue;
    remove_created(logs);
    unlock_all(logs);
    if (stopped) {
      const int signal_number = stop_signal_received();
      return {false, true,
              "stopped by " + signal_name(signal_number) + " while waiting for the lock on " + paths[i] + unchanged};
    }
    return {false, false, error};
  }
  return {};
}

// Whether the log locked is the file `instance` names.
bool is_instance(const locked_log& log, const std::string& instance) {
  return !instance.empty() && log.fd >= 0 && is_file_named(log.fd, instance);
}

// The outcome of an append stopped by a signal before it began.
log_outcome stopped_before_appending(int signal_number) {
  return {false, true, "stopped by " + signal_name(signal_number) + " before appending" + unchanged};
}

// What ends an append whose locks are held before it writes: a stop signal
// noted before the signals were held, or a log that has become the file
// `instance` names.
log_outcome still_to_append(const std::vector<locked_log>& logs, const std::string& instance) {
  if (const int noted = stop_signal_received()) return stopped_before_appending(noted);
  for (const locked_log& log : logs)
    if (is_instance(log, instance))
      return {false, false, "cannot append to log file " + log.path + ": it has become the instance file " +
                                instance + unchanged};
  return {};
}

// Rolls back an append that a killed run left beside the locked logs, if
// any, before this one begins.
log_outcome recover_before_append(std::vector<locked_log>& logs, bool& rolled_back) {
  std::string error;
  if (!recover_locked(logs, true, rolled_back, error)) return {false, false, error};
  return {};
}

// The record of this append, beside every log and on the disk, before the
// first byte of any block. On a failure no record is left.
log_outcome write_records(const std::vector<locked_log>& logs) {
  const std::string record = make_record(logs);
  for (const std::string& path : record_paths(logs)) {
    int write_error = 0;
    if (!write_record(path, record, write_error)) {
      std::string ignored;
      remove_records(logs, ignored);
      return {false, false, "cannot write the rollback record " + path + ": " + reason(write_error) + unchanged};
    }
  }
  return {};
}

// Appends every block to its log and flushes it to the disk, each through a
// descriptor of its own so that its close can be checked while the lock is
// still held; writes of at most `chunk` bytes. Returns the first failure,
// or "".
std::string write_blocks(const std::vector<log_block>& blocks, const std::vector<locked_log>& logs, long chunk) {
  std::string failure;
  std::vector<int> writers(blocks.size(), -1);
  write_options in_pieces;
  in_pieces.most = chunk > 0 ? static_cast<std::size_t>(chunk) : 0;
  // A block partly written, in the append's signal hold: a test stops the
  // program here to kill it inside a block.
  in_pieces.phase = "log_written";
  for (std::size_t i = 0; i < blocks.size() && failure.empty(); i++) {
    writers[i] =
        ::open(blocks[i].path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    struct stat written, held;
    if (writers[i] < 0) {
      failure = "cannot open log file " + blocks[i].path + ": " + reason(errno);
    } else if (::fstat(writers[i], &written) != 0 || ::fstat(logs[i].fd, &held) != 0 ||
               !same_file(written, held)) {
      failure = "cannot append to log file " + blocks[i].path + ": it was replaced during the append";
    } else if (!write_all(writers[i], blocks[i].text, in_pieces)) {
      failure = "cannot append to log file " + blocks[i].path + ": " + reason(errno);
    }
  }
  for (std::size_t i = 0; i < blocks.size() && failure.empty(); i++)
    if (::fsync(writers[i]) != 0) failure = "cannot flush log file " + blocks[i].path + " to disk: " + reason(errno);
  // Both blocks whole and on the disk; the records are still there.
  if (failure.empty()) at_phase("logs_synced");
  for (std::size_t i = 0; i < blocks.size(); i++) {
    if (writers[i] < 0) continue;
    if (::close(writers[i]) != 0 && failure.empty())
      failure = "cannot close log file " + blocks[i].path + ": " + reason(errno);
  }
  return failure;
}

// Takes a failed append out again: every log cut back to its length before
// it, then the records removed and the locks released. The outcome tells
// `failure` and whether the logs are as they were.
log_outcome roll_back(std::vector<locked_log>& logs, const std::string& failure) {
  std::string cut_error;
  if (!cut_back(logs, cut_error)) {
    unlock_all(logs);
    return {false, false, failure + "; " + cut_error +
                              " (the rollback record stays: the next run with these arguments rolls the logs back)"};
  }
  std::string record_error;
  const bool removed = remove_records(logs, record_error);
  unlock_all(logs);
  if (!removed) return {false, false, failure + unchanged + ", but " + record_error};
  return {false, false, failure + unchanged};
}

}  // namespace

log_outcome recover_interrupted_append(const std::vector<std::string>& paths, bool& rolled_back) {
  rolled_back = false;
  bool any = false;
  for (const std::string& path : paths) any = any || ::access(rollback_record_path(path).c_str(), F_OK) == 0;
  if (!any) return {};
  std::vector<locked_log> logs;
  const log_outcome locked = lock_all(paths, false, logs);
  if (!locked.ok) return locked;
  signal_hold hold(held_signals::every);
  std::string error;
  const bool ok = recover_locked(logs, false, rolled_back, error);
  unlock_all(logs);
  return ok ? log_outcome{} : log_outcome{false, false, error};
}

log_outcome append_all_or_nothing(const std::vector<log_block>& blocks, bool& rolled_back,
                                  const append_options& options, const std::function<std::string()>& finish) {
  rolled_back = false;
  watch_stop_signals();
  if (const int noted = stop_signal_received()) return stopped_before_appending(noted);
  std::vector<std::string> paths;
  for (const log_block& block : blocks) paths.push_back(block.path);
  std::vector<locked_log> logs;
  const log_outcome locked = lock_all(paths, true, logs);
  if (!locked.ok) return locked.interrupted ? locked : log_outcome{false, false, locked.message + unchanged};
  // From here on the run's results decide how it ends: no signal ends it.
  hold_signals_until_exit();

  log_outcome ready = still_to_append(logs, options.instance);
  if (ready.ok) {
    // Every lock held, the signals held, nothing written yet.
    at_phase("log_append");
    ready = recover_before_append(logs, rolled_back);
  }
  if (ready.ok) ready = write_records(logs);
  if (!ready.ok) {
    remove_created(logs);
    unlock_all(logs);
    return ready;
  }
  // The records are on the disk; no log has changed yet.
  at_phase("log_recorded");

  std::string failure = write_blocks(blocks, logs, options.chunk);
  if (failure.empty() && finish) failure = finish();
  // The blocks are whole on the disk and the run's other steps done: removing
  // the records completes the append. Records that cannot be removed would
  // have the next run take the blocks out again, so they are cut back now.
  if (failure.empty() && remove_records(logs, failure)) {
    // The append is complete; the locks are still held.
    at_phase("logs_appended");
    unlock_all(logs);
    return {};
  }
  return roll_back(logs, failure);
}
