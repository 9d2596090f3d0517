// The environments a run's trials see, for an instance, a change degree and
// the options that shape them (--environment-seed, --periods, --change,
// --cycle), built by the run's own environment code: the same matrices as
// the colony's. They do not depend on the change period, the evaporation
// rate or the colony's options: every trial restarts the environment stream
// from the environment seed, and only the environment draws from it, so
// environment k is the k-th draw (under a cycle of M, that of k mod M).
#pragma once

#include <memory>

#include "driver/quorlan.h"
#include "environment/traffic.h"
#include "environment/traffic_sequence.h"
#include "genius/nodral.h"

struct instance;

class environment_source {
 public:
  // `problem` must outlive the source. `given` holds the options of the
  // run whose environments these are (the design's when none is given).
  environment_source(const instance& problem, double change_degree, const named_options& given = design_options);
  ~environment_source();
  environment_source(const environment_source&) = delete;
  environment_source& operator=(const environment_source&) = delete;

  // Environments 0 (a trial's first) to last() (drawn after a trial's last
  // iteration, never scored): one per period and the one after the last.
  int last() const { return par_.periods; }

  // Environment `index`, 0 to last(); the handle must be released before
  // the source.
  std::shared_ptr<const environment> at(int index) { return sequence_->at(index); }

 private:
  run_parameters par_;
  Nodral table_;
  std::unique_ptr<environment_sequence> sequence_;
};
