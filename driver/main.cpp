// quorlan: the dynamic travelling-salesman experiment.
//   quorlan [options] <instance> <change degree> <change period> <evaporation rate>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "driver/command_line.h"
#include "driver/quorlan.h"
#include "driver/resume.h"
#include "driver/run.h"
#include "driver/run_size.h"
#include "driver/standard_streams.h"
#include "driver/threads.h"
#include "environment/instance.h"
#include "environment/matrix.h"
#include "stats/log_append.h"
#include "system/phases.h"
#include "stats/progress.h"
#include "stats/run_identity.h"
#include "system/sha256.h"
#include "system/stop_signals.h"
#include "stats/trace.h"

namespace {

// The threads whose trials' tables fit the memory the run may use: all
// those asked for, or fewer with one line saying so (the results are the
// same on any count). Not even one: the run is refused.
int threads_in_memory(const run_parameters& par, int cities, int threads) {
  const memory_room room = memory_room_available();
  double needed = 0, room_bytes = 0;
  const int fit = threads_that_fit(run_bytes_needed(par, cities), thread_bytes_needed(par, cities), threads,
                                   room, needed, room_bytes);
  if (fit == 0) {
    // The options that size the tables are named with the rest.
    std::string options;
    for (const run_setting& s : run_identity(par))
      if (s.changed()) options += " --" + s.label() + "=" + s.value;
    std::fprintf(stderr,
                 "quorlan: a change period of %d on %d cities%s%s needs about %s of tables, more than the %s "
                 "this run may use\n",
                 par.change_speed, cities, options.empty() ? "" : " with", options.c_str(),
                 bytes_text(needed, true).c_str(), bytes_text(room_bytes, false).c_str());
    std::exit(2);
  }
  if (fit < threads)
    std::fprintf(stderr, "quorlan: the memory this run may use holds the tables of %d threads, not %d; the trials "
                 "run on %d\n", fit, threads, fit);
  return fit;
}

// Holds the descriptors the end needs (the log append's, and the trace's),
// and in `journal_room` those the journal takes when it is opened, or
// refuses the run when the limit on open files does not leave them.
void reserve_descriptors_for_the_run(descriptor_reserve& reserve, descriptor_reserve& journal_room,
                                     bool trace) {
  const int end = append_descriptors(2) + (trace ? trace_descriptors : 0);
  long limit = -1;
  if (reserve_descriptors(reserve, end, limit) &&
      reserve_descriptors(journal_room, journal_descriptors, limit))
    return;
  release_descriptors(reserve);
  std::fprintf(stderr,
               "quorlan: the %s open files (ulimit -n) leaves too few for the journal and the end of the "
               "run, which need %d more\n",
               limit >= 0 ? ("limit of " + std::to_string(limit)).c_str() : "limit on",
               end + journal_descriptors);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) try {
  open_standard_streams();
  watch_stop_signals();  // a stop signal from here on ends the run where it can stop safely
  const option_reading command = check_command_line(argc, argv);
  const int first = command.first_positional;  // argv[first .. first + 3]: the four arguments
  run r;
  r.par = run_parameters_of(command, argv);

  std::string instance_bytes;  // the instance file as read, once, for the trace's checksum
  r.problem = read_problem(r.par.problem_instance, &instance_bytes);
  check_input_parameters(r.problem);
  check_log_folder(r.par, argv, first);
  const int threads =
      threads_in_memory(r.par, r.problem.problem_size, threads_from_environment(r.par.max_trials));
  trace_start(r.trace, {{argv + 1, argv + first}, argv + first, r.par, threads}, instance_bytes);
  // The journal knows the instance by the same checksum as the trace.
  const std::string instance_sha256 = sha256_hex(instance_bytes);
  instance_bytes = std::string();
  descriptor_reserve reserve, journal_room;
  reserve_descriptors_for_the_run(reserve, journal_room, r.trace.active);
  start_run(r);
  run_journal journal;
  release_descriptors(journal_room);
  journal.open(r, instance_sha256);
  journal.check_other_build(r);
  journal.report_resume(r.par.max_trials);

  progress_start(r.progress, r.par.max_trials, r.par.max_iterations);
  thread_options options{threads};
  options.journal = &journal;
  run_trials_in_threads(r, options);
  journal.wait_for_writes();
  progress_finish(r.progress);
  if (stop_requested(journal, r.par.max_trials)) return finish_standard_output(interrupted_status);
  journal.report_taken(r.par.max_trials);
  at_phase("trials_done");  // every trial has ended; nothing is written yet
  if (stop_requested(journal, r.par.max_trials)) return finish_standard_output(interrupted_status);

  // The end: the outcome of the logs, the trace and the journal's removal
  // decides the status, then standard output's.
  release_descriptors(reserve);
  return finish_standard_output(finish_run(r, &journal));
} catch (const std::bad_alloc&) {
  out_of_memory("the run's tables");
}
