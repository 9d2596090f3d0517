// The environments a run's trials see, for an instance, a change degree and
// the options that shape them (the environment seed, the kind of change,
// the cycle), built by the run's own environment code: the same matrices
// as the colony's. They do not depend on the change period or the
// evaporation rate: every trial restarts the environment stream, and only
// the environment draws from it, so environment k is the k-th draw (under
// a cycle of M, the draw of k mod M).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/quorlan.h"
#include "environment/traffic.h"
#include "environment/traffic_sequence.h"
#include "genius/nodral.h"

struct instance;

// The options of quorlan that shape the environments, which the source
// takes too: a trial sees environments 0 (its first) to the periods (drawn
// after its last iteration, never scored).
inline const std::vector<std::string> environment_options = {"periods", "environment-seed", "change", "cycle"};

class environment_source {
 public:
  // `problem` must outlive the source.
  environment_source(const instance& problem, double change_degree, const named_options& given);
  ~environment_source();
  environment_source(const environment_source&) = delete;
  environment_source& operator=(const environment_source&) = delete;

  // Environment `index`; the handle must be released before the source.
  std::shared_ptr<const environment> at(int index) { return sequence_->at(index); }

  // The parameters the environments are built from, as a run's.
  const run_parameters& parameters() const { return par_; }

 private:
  run_parameters par_;
  Nodral table_;
  std::unique_ptr<environment_sequence> sequence_;
};
