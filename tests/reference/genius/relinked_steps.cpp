/*
 * Removes and reinserts one city per step, moving along the ring, and keeps a step just when the
 * float tour length drops. Each step must end in keep_step or undo_step before the next city is
 * read from the ring.
 */
#include "tests/reference/genius/relinked_steps.h"

#include "genius/rounding_cycles.h"

void route_copy_relinking_every_step(Tourvex& tv, int n, coord* g, const FloatMatrix& d, double tour) {
  int cpt = 0;
  const long bound = tv.options.step_bound(n);
  long steps = 0;
  if (!tv.numerote_tourne()) return;
  tv.t.ptr = g[1].ptrtourne;
  tv.begin_tracking(g, d);
  float exc = static_cast<float>(tour);
  int x = 1;
  rounding_cycle_skip cycles(n, exc);
  do {
    tv.oterx(x, removal_neighbourhood, g, d);
    tv.ajoutx(x, removal_neighbourhood + 1, g, d);
    bool kept = false;
    if (0 > tv.deltain + tv.deltaout) {
      const float coutt = (tv.deltain + tv.deltaout) + exc;
      // A gain can vanish in float: with exc at 20000000, a sum of -0.5 rounds back to 20000000
      // and the step is undone.
      if (exc > coutt) {
        exc = coutt;
        cpt = 0;
        kept = true;
      }
    }
    if (kept)
      tv.keep_step();
    else
      tv.undo_step();
    tv.t.ptr = g[1].ptrtourne;
    x = tv.next_city(x, g);
    cpt++;
    steps++;
    cycles.after_step(g, tv.links_reversed(), x, cpt, tv.deltain + tv.deltaout, exc);
    if (steps == bound) {
      tv.route_copy_bound_hits++;
      break;
    }
  } while (cpt != n);
  tv.end_tracking();
  tv.numerote_tourne();
  tv.route_copy_steps_last = steps;
  tv.rounding_cycle_steps_skipped_last = cycles.steps_skipped();
}
