// route_copy in the form that relinks the insertion of every step and, for
// a step that is not kept, undoes it with the rest of the step; Tourvex's
// route_copy leaves the insertion of such a step unrelinked and takes the
// step back without it (undo_unrelinked_step,
// genius/post_optimisation.cpp). Built from Tourvex's own
// tracked steps, so that both must leave the same state, down to the
// elements of the pool.
#pragma once

#include "genius/nodral.h"
#include "genius/tourvex.h"

void route_copy_relinking_every_step(Tourvex& tv, int n, coord* g, const FloatMatrix& d, double tour);
