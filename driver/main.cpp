// quorlan: the dynamic travelling-salesman experiment.
//   quorlan <instance> <change degree> <change period> <evaporation rate>
#include <cstdlib>

#include "colony/colony.h"
#include "driver/quorlan.h"
#include "driver/standard_streams.h"
#include "environment/instance.h"
#include "stats/progress.h"
#include "stats/stats.h"
#include "stats/trace.h"

int main(int argc, char** argv) {
  open_standard_streams();
  check_command_line(argc, argv);
  problem_instance = argv[1];
  change_degree = std::atof(argv[2]);
  change_speed = std::atoi(argv[3]);
  rho = std::atof(argv[4]);
  max_iterations = change_speed * 100;
  max_trials = 30;

  read_problem(problem_instance);
  check_input_parameters();
  trace_start({{argv[1], argv[2], argv[3], argv[4]}, change_degree, change_speed, rho, max_trials, max_iterations});
  fill_city_table();
  open_stats();
  set_algorithm_parameters();
  allocate_ants();
  allocate_structures();

  progress_start(max_trials, max_iterations);
  for (int trial = 1; trial <= max_trials; trial++) run_trial(trial);
  progress_finish();

  int status = close_stats();
  if (!trace_finish() && status == 0) status = 1;
  free_memory();
  return finish_standard_output(status);
}
