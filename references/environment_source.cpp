#include "references/environment_source.h"

#include "environment/instance.h"

environment_source::environment_source(const instance& problem, double change_degree, const named_options& given) {
  // As the run's start-up sets them up: the city table, the arguments and
  // the counts (with a change period of 1, which the environments do not
  // depend on: environment k follows the k-th change whatever the period),
  // the algorithm's parameters, the candidate-list length, then the sequence.
  const int n = problem.problem_size;
  for (int i = 0; i < n; i++) table_.xyvalues(n, i, problem.init_objects[i].x, problem.init_objects[i].y);
  par_.change_degree = change_degree;
  par_.change_speed = 1;
  par_.set_counts_and_flags(given);
  par_.set_algorithm_parameters(given);
  const int nn_depth = par_.depth < n ? par_.depth : n;
  sequence_ = std::make_unique<environment_sequence>(par_, problem, nn_depth, table_);
}

environment_source::~environment_source() {
  sequence_.reset();
  table_.release();
}
