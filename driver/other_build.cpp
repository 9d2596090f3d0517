// A journal that another build of the program kept: taken only when this
// build gives the same numbers for this experiment, which it shows by
// running the journal's trial of least work again and giving its record
// back bit for bit.
#include <cstdio>
#include <cstdlib>

#include "driver/console.h"
#include "driver/resume.h"
#include "driver/run.h"
#include "system/stop_signals.h"

namespace {

// The local search's calls in a trial: once at the first iteration of each
// period (the best since the change is empty then), and once at every
// iteration whose best since the change is shorter than the one before
// (only a refined iteration-best ant makes it so). The rest of a trial's
// work is the same in every trial.
long local_search_calls(const trial_record& record, int change_period) {
  long calls = 0;
  const std::vector<int>& best = record.best_since_change;
  for (std::size_t k = 0; k < best.size(); k++)
    calls += (k % static_cast<std::size_t>(change_period) == 0 || best[k] < best[k - 1]) ? 1 : 0;
  return calls;
}

// The record of least work: the fewest calls of the local search, the
// first such in the journal.
std::size_t least_work(const std::vector<trial_record>& records, int change_period) {
  std::size_t chosen = 0;
  for (std::size_t i = 1; i < records.size(); i++)
    if (local_search_calls(records[i], change_period) < local_search_calls(records[chosen], change_period))
      chosen = i;
  return chosen;
}

}  // namespace

void run_journal::check_other_build(run& r) {
  if (other_build_.empty()) return;
  const trial_record kept = records_[least_work(records_, r.par.change_speed)];
  const std::string trial = std::to_string(kept.trial);
  std::fprintf(
      stderr,
      "quorlan: the journal %s was kept by another build of the program (%s); this build runs its trial "
      "%s again, to see that it gives the same numbers\n",
      path_.c_str(), other_build_.c_str(), trial.c_str());
  // Its lines are held and dropped: the trial is given back in its turn.
  trial_console held(false, true);
  const bool ended = run_trial(r, kept.trial, kept.assumed_u_gb, &held);
  held.discard();
  if (!ended) {
    report_stop(stop_signal_received(), r.par.max_trials);
    std::exit(interrupted_status);
  }
  // The CPU time is this machine's at this moment, not the experiment's:
  // every other value of the record must come back.
  trial_record again = r.stats.trials[static_cast<std::size_t>(kept.trial) - 1];
  again.cpu_nanoseconds = kept.cpu_nanoseconds;
  if (encode_record(again, header_checksum_).payload != encode_record(kept, header_checksum_).payload)
    end_with(
        "the journal " + path_ + " was kept by another build of the program (" + other_build_ +
            "), and this build does not repeat its trial " + trial +
            " bit for bit; finish the run with that build, or, to discard it and start afresh (its finished "
            "trials are lost), remove it: rm " +
            path_,
        2);
  other_build_.clear();
}
