// quorlan: the dynamic travelling-salesman experiment.
//   quorlan <instance> <change degree> <change period> <evaporation rate>
#include <cstdlib>
#include <new>

#include "driver/quorlan.h"
#include "driver/resume.h"
#include "driver/run.h"
#include "driver/standard_streams.h"
#include "driver/threads.h"
#include "environment/instance.h"
#include "environment/matrix.h"
#include "stats/phases.h"
#include "stats/progress.h"
#include "stats/stop_signals.h"
#include "stats/trace.h"

int main(int argc, char** argv) try {
  open_standard_streams();
  watch_stop_signals();  // a stop signal from here on ends the run where it can stop safely
  check_command_line(argc, argv);
  const int threads = threads_from_environment(30);
  run r;
  r.par.problem_instance = argv[1];
  r.par.change_degree = std::atof(argv[2]);
  r.par.change_speed = std::atoi(argv[3]);
  r.par.rho = std::atof(argv[4]);
  r.par.max_iterations = r.par.change_speed * 100;
  r.par.max_trials = 30;

  r.problem = read_problem(r.par.problem_instance);
  check_input_parameters(r.problem);
  check_log_folder(argv[1], argv + 2, r.par.change_degree, r.par.change_speed, r.par.rho);
  trace_start(r.trace, {{argv[1], argv[2], argv[3], argv[4]}, r.par.change_degree, r.par.change_speed,
                        r.par.rho, r.par.max_trials, r.par.max_iterations, threads});
  start_run(r);
  run_journal journal;
  journal.open(r);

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

  int status = finish_run(r, journal.commit_path());
  if (!trace_finish(r.trace) && status == 0) status = 1;
  return finish_standard_output(status);
} catch (const std::bad_alloc&) {
  out_of_memory("the run's tables");
}
