#include "driver/carry.h"

bool carry_fits(const run_parameters&, int assumed, int right, bool carry_matters) {
  return (assumed == 1) == (right == 1) || !carry_matters;
}

int likely_carry(const run_parameters& par) {
  // A trial ends with u_gb = 1 only when it has run 250 iterations since
  // its last restart.
  return par.max_iterations > 250 ? 1 : 2;
}
