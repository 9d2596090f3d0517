// The end of a run: both logs' blocks, the trace and the journal's removal.
#include <cstdio>
#include <string>

#include "driver/resume.h"
#include "driver/run.h"
#include "stats/stats.h"
#include "stats/trace.h"
#include "system/signal_hold.h"
#include "system/stop_signals.h"

// Inside the logs' append, once both blocks are on the disk: the trace,
// then the journal's removal, so that all the run promises is on the disk
// before the resume point goes, and a kill anywhere leaves the append's
// records (the next run takes the blocks out again and, from the journal,
// ends the run). A trace that cannot be written while the journal keeps
// every trial takes the blocks out too: the same command then ends the run
// from the journal, trace and all, without running a trial. Otherwise the
// blocks stay, and the trace is lost.
int finish_run(run& r, run_journal* journal) {
  trace_outcome trace;
  bool taken_out = false;  // the trace's failure took the blocks out again
  bool stopped = false;
  const auto finish = [&]() -> std::string {
    trace = trace_finish(r.trace, r.stats.trials);
    if (!trace.failure.empty() && journal != nullptr && journal->keeps_every_trial(r.par.max_trials)) {
      taken_out = true;
      stopped = held_stop_signal() != 0;
      return trace.failure + "; " + trace.left + ", and the journal keeps all " +
             std::to_string(r.par.max_trials) + " trials: the same command" +
             (stopped ? "" : ", once the trace can be written,") + " ends the run without running them again";
    }
    return journal != nullptr ? journal->retire() : std::string();
  };
  const int status = close_stats(r.stats, r.par, finish);
  if (taken_out) return stopped ? interrupted_status : 1;
  if (status == 0 && !trace.failure.empty()) {
    std::fprintf(stderr, "quorlan: %s; the logs are appended, %s\n", trace.failure.c_str(),
                 trace.left.c_str());
    return trace_failed_status;
  }
  return status;
}
