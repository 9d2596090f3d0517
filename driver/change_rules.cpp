/*
 * Refuses a degree below 0 under swaps and estimates the memory of the swap placements; other
 * kinds of change pass the first and count 0 bytes.
 */
#include "driver/change_rules.h"

std::string swap_degree_refusal(const char* text, double value, change_kind kind) {
  // A share of the cities: none below 0, all at 1.
  if (kind != change_kind::swap || value >= 0.0) return {};
  return std::string("with --change=swap the change degree is the share of the cities that move and must "
                     "lie between 0 and 1 (got \"") + text + "\")";
}

double swap_placement_bytes(const run_parameters& par, int cities) {
  if (par.kind_of_change != change_kind::swap) return 0.0;
  // With 100 periods and no cycle that is 101 environments; a cycle of 4 needs 4.
  const double environments =
      par.cycle >= 2 && par.cycle <= par.periods ? par.cycle : static_cast<double>(par.periods) + 1.0;
  return environments * 4.0 * static_cast<double>(cities);
}
