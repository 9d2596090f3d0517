// US post-optimisation: every city in turn, along the best tour so far, is
// removed by unstringing and put back by GENI insertion. A step that lowers
// the running cost is kept: its ring becomes the best tour; any other step
// is taken back, so that every step starts from the best tour.
#include <cstdio>

#include "genius/rounding_cycles.h"
#include "genius/tourvex.h"

// The ring is tracked while the steps run (ring_tracking.cpp): a step that
// is not kept is undone from its log, which restores every link and rank it
// changed, so the ring is again the best tour exactly; its insertion is
// scanned but not relinked (unkept_steps.cpp). The entry is set back
// to city 1 after every step, as a ring rebuilt from the best tour has it.
void Tourvex::route_copy(int n, coord* g, const FloatMatrix& d, double tour) {
  int cpt = 0;
  const int neigh = removal_neighbourhood;
  const long bound = options.step_bound(n);
  long steps = 0;

  // The moves relink only rings that are one consistent cycle of the n
  // cities (the caller has numbered it): anything else is reported and left.
  if (!numerote_tourne()) return;
  t.ptr = g[1].ptrtourne;
  begin_tracking(g, d);
  float exc = static_cast<float>(tour);
  int x = 1;
  rounding_cycle_skip cycles(n, exc);
  do {
    oterx(x, neigh, g, d);
    // ajoutx(x, neigh + 1, g, d), in two halves: the insertion is chosen
    // and valued now, exactly as ajoutx does, and relinked only once the
    // step is known to be kept. The decision reads nothing but the two
    // deltas, and a step that is not kept is taken back to the same state
    // either way (unkept_steps.cpp), so the relinking it would undo at once
    // is left out.
    const insertion_move insertion = best_insertion(x, neigh + 1, g, d);
    deltain = insertion_deltain(insertion, g, d);
    last_typeajout = insertion.type;
    // Removal and insertion on one consistent ring leave one consistent
    // ring: the position tests admit only candidates whose stretches lie in
    // the order each relinking assumes, so no check of the ring is needed.
    // Single-precision sums, strict comparisons: a NaN sum is never taken.
    bool kept = false;
    if (0 > deltain + deltaout) {
      const float coutt = (deltain + deltaout) + exc;
      if (exc > coutt) {
        exc = coutt;
        cpt = 0;
        kept = true;
      }
    }
    if (kept) {
      apply_insertion(insertion, g, d);
      keep_step(g);
    } else {
      undo_unrelinked_step(insertion, g, d);
    }
    t.ptr = g[1].ptrtourne;
    x = next_city(x, g);  // the next city along the best tour
    cpt++;
    steps++;
    cycles.after_step(g, links_reversed(), x, cpt, deltain + deltaout, exc);
    if (steps == bound) {
      route_copy_bound_hits++;
      if (!notices_->safety_bound_reported.exchange(true))  // once per run
        std::fprintf(stderr, "quorlan: the local search stopped at its safety bound of %ld steps, keeping "
                     "the best tour found\n", bound);
      break;
    }
  } while (cpt != n);

  end_tracking();
  numerote_tourne();  // ranks 1..n from city 1, as the best tour rebuilt
  route_copy_steps_last = steps;
  rounding_cycle_steps_skipped_last = cycles.steps_skipped();
  if (steps > route_copy_max_steps_seen) route_copy_max_steps_seen = steps;
}
