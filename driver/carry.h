// The carry: what a trial takes from the trial before it, u_gb alone.
// Everything else a trial starts from is reset by init_try, the reseeded
// colony stream and the trial's first environment, the same shared one for
// every trial. So trials can start before the one before them has ended, on
// a guessed carry, and a resumed run can take a journalled trial that ran
// from another carry, where the carry it had did what the right one does.
//
// The rule, stated here alone: every pheromone update rewrites u_gb (the
// deposit schedule runs with the local search on), so a trial reads the
// carried value only in its first update, and there only whether it is 1:
// at iteration 1, 1 % u_gb is 0 for u_gb = 1 and 1 for any larger value. So
// the carry decides one of two depositors; where both deposit the same
// (colony::note_carry), the carry changes nothing.
#pragma once

#include "driver/quorlan.h"

// Whether a trial of the run `par` that started from `assumed` did what one
// starting from `right` does; `carry_matters` tells whether its carry changed
// its first deposit (not known yet counts as changed).
bool carry_fits(const run_parameters& par, int assumed, int right, bool carry_matters);

// The carry a trial that starts before any earlier trial has ended assumes:
// what a trial of the run `par` most often leaves.
int likely_carry(const run_parameters& par);
