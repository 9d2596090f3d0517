// Resuming and stopping a run: the run's journal of finished trials
// (stats/journal.h, kept in stats/journal_file.h), which trials it gives
// back, and the lines a stopped or resumed run prints.
//
// A run keeps its journal beside the logs, named as the performance log
// with ".journal" for ".txt" (stats/log_names.h). Every trial that
// finishes, in whichever order the threads finish them, is written to it
// and flushed to the disk before it counts as kept. A run with the same
// arguments in the same folder, for the same instance content and the same
// build (or another that repeats one of its trials bit for bit), takes
// every journalled trial whose carry (the u_gb it started from) is
// confirmed by the trials before it instead of running it again: its rows,
// trace rows and console lines come back bit for bit, so the resumed run
// prints and appends exactly what a run that never stopped does. The
// journal is removed inside the logs' append, once both logs hold the
// run's block and the trace is written (driver/run_end.cpp); a run removes
// only its own journal, never one another run has made under its name.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/quorlan.h"
#include "stats/journal_file.h"

struct run;

// Descriptors the journal takes: its file, held through the run, and its
// folder's, while it is opened.
constexpr int journal_descriptors = 2;

// The journal of one run, held by main from start-up to shut-down. Trials
// on any thread call take, given_back and keep; the rest is main's.
class run_journal {
 public:
  run_journal() = default;
  run_journal(const run_journal&) = delete;
  run_journal& operator=(const run_journal&) = delete;
  ~run_journal();  // ends the writer once it has written what is queued

  // At start-up, after the logs are checked: opens and locks the journal,
  // or starts one. A journal of another instance content or other
  // parameters, or damaged other than in its last record, or one that is a
  // symbolic link, not a regular file, or that cannot be opened, ends the
  // process with one line naming it and how to go on, and status 2. One
  // held by another run leaves this run without one, with one line saying
  // so.
  void open(const run& r, const std::string& instance_sha256);
  // After open, before the trials: a journal that another build of the
  // program kept, for a run that is this one in every other field, is taken
  // only when this build repeats its trial of least work (the fewest calls
  // of the local search) bit for bit, record and console lines; else the
  // process ends with one line naming it and the ways on, and status 2
  // (driver/other_build.cpp).
  void check_other_build(run& r);
  // Then, one line on standard error saying how many trials the journal
  // gives back, when it gives any: those whose carry the trials before them
  // confirm now, and those that wait for trials run again before them.
  void report_resume(int trials);

  // A journalled record of `trial` that a trial starting from `right` would
  // give back (its carry fits, colony::carry_fits), or when `right` is 0 (not
  // known yet) the trial's last record; null when there is none. Each
  // record is handed out once: one that turns out not to fit is run again.
  const trial_record* take(int trial, int right);
  // Notes that a taken record's trial was given back (for report_taken).
  void given_back(int trial);
  // Journals the record of a trial that ran to its end: it is encoded at
  // once and written to the disk by the journal's own thread, so that no
  // trial waits for the disk. A journal that cannot be written says so once
  // and keeps the records already in it (one that holds none is removed);
  // the run goes on as it would have without one.
  void keep(const trial_record& record);
  // After the trials: returns once every record kept is on the disk (or
  // the journal has been given up).
  void wait_for_writes();

  // Whether records can still be written; the writer may give the journal
  // up at any moment, so it is read under the lock.
  bool active() const {
    std::lock_guard<std::mutex> hold(lock_);
    return writable_;
  }
  // Inside the append, once both logs hold the run's block: removes this
  // run's journal, if its name still leads to it (another run's journal is
  // never touched). "" when done or when there is nothing of this run's to
  // remove; else why it cannot be removed, which rolls the append back.
  std::string retire();
  // Whether the journal, still under its name, keeps a record of every one
  // of the run's `trials` trials, so that the same command would end the
  // run without running one.
  bool keeps_every_trial(int trials) const;

  // After the trials, when some journalled trials waited for trials run
  // again before them: one line saying how many trials were given back in
  // all.
  void report_taken(int trials) const;
  // One line on standard error for a run stopped by `signal_number`: how
  // many trials are kept and that the same command resumes (none, once the
  // journal is not under its name any more).
  void report_stop(int signal_number, int trials) const;

 private:
  [[noreturn]] void refuse(const std::string& why) const;
  [[noreturn]] void end_with(const std::string& line, int status) const;
  // The steps of open: the lock, the journal's contents (another run's or
  // damage refused), a new journal's header, or an existing journal's
  // records taken up.
  bool lock_file();
  journal_contents read_contents(const journal_identity& now);
  bool start_new(const journal_identity& now);
  void take_up(journal_contents& contents);
  struct pending_record {
    int trial;
    encoded_record record;
  };
  void go_without(const std::string& why);
  void give_up(const std::string& error);
  void start_writer();
  void write_queued();
  void write_one(const pending_record& written, std::unique_lock<std::mutex>& hold);

  std::string path_;
  run_parameters par_;           // the run's, for the carry rule
  std::string header_checksum_;  // the journal header's, which every record's checksum covers
  std::string other_build_;      // the build that kept it, while this one has not repeated its trial
  bool waiting_trials_ = false;  // some records wait for trials run again before them (report_resume)
  journal_file file_;
  bool owned_ = false;     // this run holds the journal's lock
  bool writable_ = false;  // records can still be written
  std::vector<trial_record> records_;
  std::vector<bool> handed_out_;
  mutable std::mutex lock_;       // over the file, the records' hand-out and the counts
  int kept_ = 0;                  // distinct trials with a record on the disk
  std::vector<bool> kept_trial_;  // per trial (from 1): has a record on the disk
  // Per trial (from 1): its rows now in the run's tables came from a record.
  std::vector<bool> replayed_trial_;
  // The records waiting for the writer, and the writer itself.
  std::deque<pending_record> queue_;
  bool writing_ = false;             // the writer has taken a record it has not finished
  bool closing_ = false;             // the writer ends once the queue is empty
  std::condition_variable woken_;    // a record queued, or closing
  std::condition_variable written_;  // a record written
  std::thread writer_;
};

// Whether a stop signal has arrived; if so, says so with report_stop: the
// run then ends with interrupted_status, its logs untouched.
bool stop_requested(const run_journal& journal, int trials);
