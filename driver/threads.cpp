#include "driver/threads.h"

#include <sched.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "colony/colony.h"
#include "driver/console.h"
#include "driver/resume.h"
#include "environment/matrix.h"
#include "system/stop_signals.h"

int parse_thread_count(const char* text, int most) {
  if (text == nullptr || *text == '\0') return 0;
  long long value = 0;
  for (const char* c = text; *c != '\0'; c++) {
    if (*c < '0' || *c > '9') return 0;
    if (value <= most) value = value * 10 + (*c - '0');  // beyond `most` the value no longer matters
  }
  if (value < 1) return 0;
  return value > most ? most : static_cast<int>(value);
}

int threads_from_environment(int most) {
  if (const char* text = std::getenv("QUORLAN_THREADS")) {
    const int threads = parse_thread_count(text, most);
    if (threads == 0) {
      std::fprintf(stderr, "quorlan: QUORLAN_THREADS must be a whole number of at least 1 (got \"%s\")\n",
                   text);
      std::exit(2);
    }
    return threads;
  }
  int available = 0;
  cpu_set_t mask;
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) available = CPU_COUNT(&mask);
  if (available < 1) available = static_cast<int>(std::thread::hardware_concurrency());
  if (available < 1) available = 1;
  return available > most ? most : available;
}

namespace {

// A trial's progress. Written under the scheduler's lock, apart from what
// the trial itself writes through its control and console.
struct trial_slot {
  enum class stage { waiting, running, ended, done };
  stage now = stage::waiting;
  int assumed = 0;          // the u_gb the trial started with
  bool confirmed = false;   // the assumed carry is known to be the right one
  int left = 0;             // the u_gb the trial left, once ended
  const trial_record* journalled = nullptr;  // given back instead of run, when not null
  std::unique_ptr<trial_console> console;
  trial_control control;
};

class scheduler {
 public:
  scheduler(run& r, const thread_options& options)
      : r_(r), options_(options), slots_(static_cast<std::size_t>(r.par.max_trials) + 1) {}

  // The workers pull trials until none is left, so any number of them
  // gives the same run: when the system will not start them all (a limit
  // on processes or on address space), the run goes on with those it gave,
  // or on this thread alone, and says so.
  thread_report run_all() {
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(options_.threads));
    for (int t = 0; t < options_.threads; t++) {
      if (t == options_.system_starts) break;
      try {
        workers.emplace_back([this] { work_or_stop(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    const int started = static_cast<int>(workers.size());
    report_.threads_started = started;
    if (started < options_.threads)
      std::fprintf(stderr, "quorlan: the system started %d of the %d threads asked for; the trials run on %d\n",
                   started, options_.threads, started > 0 ? started : 1);
    if (started == 0) work_or_stop();
    for (std::thread& w : workers) w.join();
    return report_;
  }

 private:
  int trials() const { return r_.par.max_trials; }

  // What trial t takes from its predecessor, when that has been confirmed.
  int carry_into(int t) const { return t == 1 ? first_u_gb : slots_[t - 1].left; }

  // The carry a trial that starts early assumes: what the nearest earlier
  // trial that has ended left, else what a trial of the run most often
  // leaves (see colony::carry_fits).
  int guess(int t) const {
    if (options_.assumed_u_gb > 0) return options_.assumed_u_gb;
    for (int k = t - 1; k >= 1; k--)
      if (slots_[k].now == trial_slot::stage::ended || slots_[k].now == trial_slot::stage::done)
        return slots_[k].left;
    if (const int known = colony::carry_known_in_advance(r_.par)) return known;
    // With the local search on, a trial ends with u_gb = 1 only when it has
    // run 250 iterations since its last restart.
    return r_.par.max_iterations > 250 ? 1 : 2;
  }

  // Whether a trial run with `assumed` did what the right carry would have
  // (colony::carry_fits); a trial whose first update has not run yet may
  // still read its carry.
  bool carry_fits(trial_slot& s, int right) const {
    const bool matters = options_.carry_always_matters || s.control.carry.load() != 0;
    return colony::carry_fits(r_.par, s.assumed, right, matters);
  }

  // Advances the turn over every trial that has ended with the right
  // carry, printing its held lines; lets the trial whose turn it is print
  // live, or stops it when its carry was wrong. lock_ held.
  void advance() {
    while (turn_ <= trials()) {
      trial_slot& s = slots_[turn_];
      const int right = carry_into(turn_);
      if (s.now == trial_slot::stage::ended) {
        if (s.confirmed || carry_fits(s, right)) {
          s.console->go_live();
          s.console.reset();
          s.now = trial_slot::stage::done;
          turn_++;
          continue;
        }
        s.now = trial_slot::stage::waiting;  // run again, with the right carry
        report_.repeated++;
        woken_.notify_all();
        return;
      }
      if (s.now == trial_slot::stage::running && !s.confirmed) {
        // Its first update may not have run yet: then the carry is not
        // known to be harmless, and a wrong one stops the trial.
        if (carry_fits(s, right)) {
          s.confirmed = true;
        } else {
          s.control.cancel = true;
          return;
        }
      }
      if (s.now == trial_slot::stage::running) s.console->go_live();
      return;
    }
    woken_.notify_all();
  }

  // The next trial to run: the one whose turn it is when it must run
  // again, else the next one not yet started; 0 when none is left.
  int take() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      if (turn_ > trials() || stop_signal_received() != 0) return 0;
      if (slots_[turn_].now == trial_slot::stage::waiting && turn_ < next_) return start(turn_);
      if (next_ <= trials()) return start(next_++);
      woken_.wait(hold);
    }
  }

  int start(int t) {
    trial_slot& s = slots_[t];
    s.now = trial_slot::stage::running;
    s.control.cancel = false;
    s.control.carry = -1;
    s.confirmed = t == turn_;
    s.assumed = s.confirmed ? carry_into(t) : guess(t);
    s.journalled = nullptr;
    run_journal* const journal = options_.journal;
    if (journal != nullptr) s.journalled = journal->take(t, s.confirmed ? s.assumed : 0);
    if (s.journalled != nullptr) {
      // Given back as if it had run from the carry it was run with; the
      // turn then confirms that carry as it does any other.
      s.confirmed = false;
      s.assumed = s.journalled->assumed_u_gb;
      s.control.carry = s.journalled->carry_matters ? 1 : 0;
    } else if (!s.confirmed) {
      report_.early_starts++;
    }
    s.console = std::make_unique<trial_console>(t == turn_, journal != nullptr && journal->active());
    return t;
  }

  // A worker that runs out of memory ends the run as any allocation does.
  void work_or_stop() {
    try {
      work();
    } catch (const std::bad_alloc&) {
      out_of_memory("a trial's tables");
    }
  }

  void work() {
    run_journal* const journal = options_.journal;
    for (int t = take(); t != 0; t = take()) {
      trial_slot& s = slots_[t];
      const bool finished =
          finish_trial(r_, t, s.assumed, s.journalled, s.console.get(), &s.control, journal);
      const int left = r_.stats.trials[static_cast<std::size_t>(t) - 1].left_u_gb;
      std::lock_guard<std::mutex> hold(lock_);
      if (s.control.cancel || !finished) {
        s.console->discard();
        s.now = trial_slot::stage::waiting;
        report_.repeated++;
      } else {
        s.left = left;
        s.now = trial_slot::stage::ended;
      }
      advance();
      woken_.notify_all();
    }
  }

  run& r_;
  const thread_options options_;
  std::mutex lock_;
  std::condition_variable woken_;
  std::vector<trial_slot> slots_;  // per trial, 1-based
  int turn_ = 1;                   // the first trial not yet done
  int next_ = 1;                   // the first trial never started
  thread_report report_;
};

}  // namespace

thread_report run_trials_in_threads(run& r, const thread_options& options) {
  if (options.threads <= 1) {
    run_trials(r, options.journal);
    return thread_report{};
  }
  thread_options capped = options;
  if (capped.threads > r.par.max_trials) capped.threads = r.par.max_trials;
  scheduler s(r, capped);
  return s.run_all();
}
