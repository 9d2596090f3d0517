// The environments a run's trials see, for an instance and a change
// degree, built by the run's own environment code: the same matrices as
// the colony's. They do not depend on the change period or the
// evaporation rate: every trial restarts the environment stream, and only
// the environment draws from it, so environment k is the k-th draw.
#pragma once

#include <memory>

#include "driver/quorlan.h"
#include "environment/traffic.h"
#include "environment/traffic_sequence.h"
#include "genius/nodral.h"

struct instance;

// Environments 0 (a trial's first) to 100 (drawn after a trial's last
// iteration, never scored).
constexpr int last_environment = 100;

class environment_source {
 public:
  // `problem` must outlive the source.
  environment_source(const instance& problem, double change_degree);
  ~environment_source();
  environment_source(const environment_source&) = delete;
  environment_source& operator=(const environment_source&) = delete;

  // Environment `index`; the handle must be released before the source.
  std::shared_ptr<const environment> at(int index) { return sequence_->at(index); }

 private:
  run_parameters par_;
  Nodral table_;
  std::unique_ptr<environment_sequence> sequence_;
};
