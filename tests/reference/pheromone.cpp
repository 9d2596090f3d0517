/*
 * Checks the trail limits last, after both other passes have run.
 */
#include "tests/reference/pheromone.h"

namespace reference {

void pheromone_update(colony& c) {
  c.evaporation();
  c.mmas_pheromone_update();
  c.check_pheromone_trail_limits();
}

}  // namespace reference
