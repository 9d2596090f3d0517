// A run's parameters as main sets them up: the four arguments, and every
// other parameter at the design's value.
#pragma once

#include "driver/quorlan.h"

inline run_parameters design_run(const char* instance, double degree, int period, double rate) {
  run_parameters par;
  par.problem_instance = instance;
  par.change_degree = degree;
  par.change_speed = period;
  par.rho = rate;
  par.max_iterations = period * par.periods;
  par.set_algorithm_parameters();
  return par;
}
