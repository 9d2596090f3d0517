#include "driver/resume.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "build_commit.h"
#include "colony/colony.h"
#include "driver/run.h"
#include "stats/log_names.h"
#include "stats/run_identity.h"
#include "system/file_bytes.h"
#include "system/sha256.h"
#include "system/signal_hold.h"
#include "system/stop_signals.h"

namespace {

void say(const std::string& line) { std::fprintf(stderr, "quorlan: %s\n", line.c_str()); }

// The program that runs: its build commit when it was built from a clean
// checkout, else the checksum of its own file, so that a journal is only
// ever taken up by a program that gives the same numbers.
std::string build_identity() {
  const std::string commit = QUORLAN_COMMIT;
  const std::string dirty = "-dirty";
  const bool clean = commit != "unknown" && !commit.empty() &&
                     !(commit.size() >= dirty.size() &&
                       commit.compare(commit.size() - dirty.size(), dirty.size(), dirty) == 0);
  if (clean) return "commit " + commit;
  std::string program;
  if (!read_file("/proc/self/exe", program)) return "commit " + commit + ", program unreadable";
  return "program sha256 " + sha256_hex(program);
}

// What the run's journal belongs to: the program, the instance's content
// and every parameter of the run.
journal_identity identity_of(const run& r, const std::string& instance_sha256) {
  journal_identity now;
  now.instance_sha256 = instance_sha256;
  now.build = build_identity();
  now.iterations = r.par.max_iterations;
  now.parameters = canonical_text(run_identity(r.par));
  now.trials = r.par.max_trials;
  return now;
}

}  // namespace

void run_journal::refuse(const std::string& why) const {
  end_with("the journal " + path_ + " " + why +
               "; to discard it and start afresh (its finished trials are lost), remove it: rm " + path_,
           2);
}

void run_journal::end_with(const std::string& line, int status) const {
  say(line);
  std::exit(status);
}

void run_journal::go_without(const std::string& why) {
  say(why);
  writable_ = false;
}

// A journal that cannot take a record (a full disk, a file-size limit)
// keeps the records already in it (the one that failed is cut off again):
// the run goes on as it would without one, and if stopped resumes from
// those; it stays this run's, removed with the append. One that holds no
// record yet is removed at once, leaving the folder as it was.
void run_journal::give_up(const std::string& error) {
  const std::string failed = "cannot write the journal " + path_ + " (" + error + "); ";
  if (kept_ > 0) {
    go_without(failed + "it keeps the " + std::to_string(kept_) +
               " trials already in it, and this run adds no more");
    return;
  }
  std::string ignored;
  if (file_.remove(ignored) != journal_file::removal::failed) owned_ = false;
  go_without(failed + "it held no trial yet and is removed; the run goes on without one and cannot be "
             "resumed if stopped");
}

void run_journal::open(const run& r, const std::string& instance_sha256) {
  path_ = journal_name(r.stats.perf_filename);
  par_ = r.par;
  const int trials = r.par.max_trials;
  handed_out_.clear();
  kept_trial_.assign(static_cast<std::size_t>(trials) + 1, false);
  replayed_trial_.assign(static_cast<std::size_t>(trials) + 1, false);
  const journal_identity now = identity_of(r, instance_sha256);
  if (!lock_file()) return;
  journal_contents contents = read_contents(now);
  if (contents.empty || (!other_build_.empty() && contents.records.empty())) {
    // New, or its start was stopped before its header was whole, or kept by
    // another build that finished no trial: nothing kept, so begun afresh.
    other_build_.clear();
    if (!start_new(now)) return;
  } else {
    take_up(contents);
  }
  writable_ = true;
  start_writer();
}

bool run_journal::lock_file() {
  std::string error;
  switch (file_.open_locked(path_, error)) {
    case journal_file::lock_result::held_elsewhere:
      go_without("another run with these arguments holds the journal " + path_ +
                 "; this run keeps none and cannot be resumed if stopped");
      return false;
    case journal_file::lock_result::a_link:
      end_with("the journal " + path_ +
                   " is a symbolic link, which a run does not follow: put the file it leads to in its place, "
                   "or remove the link: rm " + path_,
               2);
    case journal_file::lock_result::not_regular:
      end_with("the journal " + path_ + " is not a regular file (" + error + "); remove it: rm " + path_, 2);
    case journal_file::lock_result::unwritable:
      end_with("the journal " + path_ + " cannot be opened for writing (" + error +
                   "); to resume from it, make it writable by this run; to discard it and start afresh "
                   "(its finished trials are lost), remove it: rm " + path_,
               2);
    case journal_file::lock_result::stopped:
      end_with("stopped by " + signal_name(stop_signal_received()) +
                   " while waiting for the lock on the folder of the journal " + path_ +
                   "; the logs and the journal are as they were",
               interrupted_status);
    case journal_file::lock_result::failed:
      end_with("cannot open the journal " + path_ + " (" + error + "); the run would keep none of its trials",
               2);
    case journal_file::lock_result::locked:
      break;
  }
  owned_ = true;
  return true;
}

// The journal's identity is compared before its records are read: a
// journal of another run is refused as such, whatever its records hold.
journal_contents run_journal::read_contents(const journal_identity& now) {
  std::string bytes, error;
  if (!file_.read_all(bytes, error)) refuse("cannot be read (" + error + ")");
  journal_contents contents;
  if (!parse_journal_header(bytes, contents, error)) refuse("cannot be used: " + error);
  if (contents.empty) {
    // Only the start of the header this run writes is a header cut short by
    // a kill (nothing was kept yet); any other bytes are damage.
    if (journal_header(now).compare(0, bytes.size(), bytes) != 0)
      refuse("cannot be used: its header is damaged or cut short, and is not the start of this run's");
    return contents;
  }
  // Kept by another build for a run that is this one in every other field:
  // its records are taken once this build repeats one (check_other_build).
  journal_identity as_this_build = contents.identity;
  as_this_build.build = now.build;
  if (contents.identity.build != now.build && identity_difference(as_this_build, now).empty()) {
    other_build_ = contents.identity.build;
  } else {
    const std::string difference = identity_difference(contents.identity, now);
    if (!difference.empty()) refuse("was kept by a run of " + difference + ", not of this one");
  }
  if (!parse_journal_records(bytes, contents, error)) refuse("cannot be used: " + error);
  return contents;
}

bool run_journal::start_new(const journal_identity& now) {
  std::string error;
  header_checksum_ = journal_header_checksum(now);
  if (file_.cut_to(0, error) && file_.append(journal_header(now), error)) return true;
  give_up(error);
  return false;
}

void run_journal::take_up(journal_contents& contents) {
  if (!contents.dropped.empty()) {
    std::string error;
    if (!file_.cut_to(contents.kept_length, error))
      refuse("cannot be cut back to its whole records (" + error + ")");
    say("the journal " + path_ + ": " + contents.dropped + "; it is dropped, and that trial runs again");
  }
  // New records are checked against the header they follow.
  header_checksum_ = contents.header_checksum;
  records_ = std::move(contents.records);
  handed_out_.assign(records_.size(), false);
  for (const trial_record& record : records_) {
    if (!kept_trial_[record.trial]) kept_++;
    kept_trial_[record.trial] = true;
  }
}

void run_journal::start_writer() {
  // The writer is started with the stop signals held, and keeps them so:
  // they are noted by the threads that act on them (the trials, main).
  signal_hold hold(held_signals::stop);
  try {
    writer_ = std::thread([this] { write_queued(); });
  } catch (const std::system_error&) {
    // No thread to spare: each trial writes its own record.
  }
}

const trial_record* run_journal::take(int trial, int right) {
  std::lock_guard<std::mutex> hold(lock_);
  const trial_record* found = nullptr;
  std::size_t index = 0;
  for (std::size_t i = 0; i < records_.size(); i++) {
    const trial_record& record = records_[i];
    if (handed_out_[i] || record.trial != trial) continue;
    if (right != 0 && !colony::carry_fits(par_, record.assumed_u_gb, right, record.carry_matters)) continue;
    found = &records_[i];
    index = i;
    if (right != 0) break;  // the first that fits; unknown: the last, run with the most knowledge
  }
  if (found != nullptr) handed_out_[index] = true;
  return found;
}

void run_journal::given_back(int trial) {
  std::lock_guard<std::mutex> hold(lock_);
  replayed_trial_[trial] = true;
}

void run_journal::keep(const trial_record& record) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    replayed_trial_[record.trial] = false;
    if (!writable_) return;
  }
  pending_record written{record.trial, encode_record(record, header_checksum_)};

  std::unique_lock<std::mutex> hold(lock_);
  if (!writable_) return;
  if (writer_.joinable()) {
    queue_.push_back(std::move(written));
    woken_.notify_all();
    return;
  }
  write_one(written, hold);
}

// Writes one record, the lock held on entry and on return but not while the
// record goes to the disk (only one thread writes: the writer, or without
// it the trial's own under the lock).
void run_journal::write_one(const pending_record& written, std::unique_lock<std::mutex>& hold) {
  std::string error;
  bool ok;
  if (writer_.joinable()) {
    hold.unlock();
    ok = file_.append_record(written.record, error);
    hold.lock();
  } else {
    ok = file_.append_record(written.record, error);
  }
  if (!ok) {
    give_up(error);
    queue_.clear();
    return;
  }
  if (!kept_trial_[written.trial]) kept_++;
  kept_trial_[written.trial] = true;
}

// The writer: records go to the disk while the trials go on, so that no
// trial waits for the disk.
void run_journal::write_queued() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    woken_.wait(hold, [this] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;
    pending_record written = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    write_one(written, hold);
    writing_ = false;
    written_.notify_all();
  }
}

void run_journal::wait_for_writes() {
  std::unique_lock<std::mutex> hold(lock_);
  written_.wait(hold, [this] { return queue_.empty() && !writing_; });
}

run_journal::~run_journal() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
    woken_.notify_all();
  }
  if (writer_.joinable()) writer_.join();
}

std::string run_journal::retire() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!owned_) return "";
  std::string error;
  if (file_.remove(error) == journal_file::removal::failed)
    return "cannot remove the journal " + path_ + ": " + error;
  owned_ = false;
  writable_ = false;
  return "";
}

bool run_journal::keeps_every_trial(int trials) const {
  std::lock_guard<std::mutex> hold(lock_);
  return owned_ && kept_ == trials && file_.still_named();
}

namespace {

// Whether a record fits whatever carry the trial before it leaves: the
// colony's rule (colony::carry_fits) reads only whether the carry is 1, so
// 1 and one other value stand for every carry.
bool fits_any_carry(const run_parameters& par, const trial_record& record) {
  return colony::carry_fits(par, record.assumed_u_gb, 1, record.carry_matters) &&
         colony::carry_fits(par, record.assumed_u_gb, 2, record.carry_matters);
}

}  // namespace

void run_journal::report_resume(int trials) {
  std::lock_guard<std::mutex> hold(lock_);
  // Trial by trial, the carry it takes, while the trials given back before
  // it say what that is; after a trial that runs again it is not known yet.
  int now = 0, waiting = 0;
  int right = first_u_gb;
  bool known = true;
  for (int t = 1; t <= trials; t++) {
    if (const int in_advance = colony::carry_known_in_advance(par_)) {
      right = in_advance;
      known = true;
    }
    const trial_record* taken = nullptr;
    bool journalled = false;
    for (const trial_record& record : records_) {
      if (record.trial != t) continue;
      journalled = true;
      const bool fits = known ? colony::carry_fits(par_, record.assumed_u_gb, right, record.carry_matters)
                              : fits_any_carry(par_, record);
      if (fits) {
        taken = &record;
        break;
      }
    }
    if (taken != nullptr) {
      now++;
      right = taken->left_u_gb;
    } else {
      // A record that waits for what the trials run before it leave; one
      // that does not fit a known carry runs again.
      waiting += journalled && !known ? 1 : 0;
      known = false;
    }
  }
  waiting_trials_ = waiting > 0;
  if (now + waiting == 0) return;
  say("resumed: " + std::to_string(now) + " of the " + std::to_string(trials) +
      " trials were taken from the journal " + path_ +
      (waiting == 0
           ? std::string()
           : "; " + std::to_string(waiting) +
                 " more are taken if the trials run again before them confirm the carry they started from"));
}

void run_journal::report_taken(int trials) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (!waiting_trials_) return;
  int taken = 0;
  for (std::size_t t = 1; t < replayed_trial_.size(); t++) taken += replayed_trial_[t] ? 1 : 0;
  say("resumed: in all, " + std::to_string(taken) + " of the " + std::to_string(trials) +
      " trials were taken from the journal " + path_);
}

void run_journal::report_stop(int signal_number, int trials) const {
  std::lock_guard<std::mutex> hold(lock_);
  const std::string stopped =
      "stopped by " + signal_name(signal_number) + "; the logs are untouched";
  if (!owned_) {
    say(stopped + "; no trial is kept (this run keeps no journal), the same command starts it again");
    return;
  }
  if (!file_.still_named()) {
    say(stopped + "; no trial is kept: its journal " + path_ +
        " was removed while it ran, and the same command starts it afresh");
    return;
  }
  say(stopped + "; " + std::to_string(kept_) + " of the " + std::to_string(trials) +
      " trials are kept in the journal " + path_ + ": run the same command in this folder to resume");
}

bool stop_requested(const run_journal& journal, int trials) {
  const int signal_number = stop_signal_received();
  if (signal_number == 0) return false;
  journal.report_stop(signal_number, trials);
  return true;
}
