// The pheromone update in its plain form: the three steps one after the
// other, each a pass over the whole matrix.
#pragma once

#include "colony/colony.h"

namespace reference {

// evaporation, mmas_pheromone_update, then check_pheromone_trail_limits.
void pheromone_update(colony& c);

}  // namespace reference
