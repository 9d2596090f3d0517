// quorlan: the dynamic travelling-salesman experiment.
//   quorlan <instance> <change degree> <change period> <evaporation rate>
#include <cstdlib>
#include <new>

#include "driver/quorlan.h"
#include "driver/run.h"
#include "driver/standard_streams.h"
#include "driver/threads.h"
#include "environment/instance.h"
#include "environment/matrix.h"
#include "stats/phases.h"
#include "stats/progress.h"
#include "stats/trace.h"

int main(int argc, char** argv) try {
  open_standard_streams();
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

  progress_start(r.progress, r.par.max_trials, r.par.max_iterations);
  run_trials_in_threads(r, thread_options{threads});
  progress_finish(r.progress);
  at_phase("trials_done");  // every trial has ended; nothing is written yet

  int status = finish_run(r);
  if (!trace_finish(r.trace) && status == 0) status = 1;
  return finish_standard_output(status);
} catch (const std::bad_alloc&) {
  out_of_memory("the run's tables");
}
