// quorlan: the dynamic travelling-salesman experiment.
//   quorlan <instance> <change degree> <change period> <evaporation rate>
#include <cstdlib>

#include "driver/quorlan.h"
#include "driver/run.h"
#include "driver/threads.h"
#include "environment/instance.h"

int main(int argc, char** argv) {
  check_command_line(argc, argv);
  const int threads = threads_from_environment(30);
  run r;
  r.par.problem_instance = argv[1];
  r.par.change_degree = std::atof(argv[2]);
  r.par.change_speed = std::atoi(argv[3]);
  r.par.rho = std::atof(argv[4]);
  r.par.max_iterations = r.par.change_speed * 100;
  r.par.max_trials = 30;

  read_problem(r.par.problem_instance);
  check_input_parameters();
  start_run(r);

  run_trials_in_threads(r, thread_options{threads});

  finish_run(r);
  return 0;
}
