// US post-optimisation: every city in turn, along the best tour so far, is
// removed by unstringing and put back by GENI insertion. A step that lowers
// the running cost is kept: its ring becomes the best tour; any other step
// is taken back, so that every step starts from the best tour.
#include <cstdio>

#include "genius/rounding_cycles.h"
#include "genius/tourvex.h"

// The ring is tracked while the steps run (ring.h): a step that
// is not kept is undone from its log, which restores every link and rank it
// changed, so the ring is again the best tour exactly; its insertion is
// scanned but not relinked (undo_unrelinked_step, below). The entry is set back
// to city 1 after every step, as a ring rebuilt from the best tour has it.
void Tourvex::route_copy(int n, coord* g, const FloatMatrix& d, double tour) {
  int cpt = 0;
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
    if (us_step(x, exc, g, d)) cpt = 0;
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

// Where a move's value and type are written, for every move made: the
// scans carry them in the move's record (removal.cpp, insertion.cpp).
void Tourvex::note(const removal_move& m) {
  deltaout = m.delta;
  last_typeretrait = type_number(m.type);
}
void Tourvex::note(const insertion_move& m) {
  deltain = m.delta;
  last_typeajout = type_number(m.type);
}

// oterx(x, 3, g, d), then ajoutx(x, 4, g, d) in two halves: the insertion
// is chosen and valued now, exactly as ajoutx does, and relinked only once
// the step is known to be kept. The decision reads nothing but the two
// deltas, and a step that is not kept is taken back to the same state
// either way (undo_unrelinked_step, below), so the relinking it would undo
// at once is left out.
//
// Removal and insertion on one consistent ring leave one consistent ring:
// the position tests admit only candidates whose stretches lie in the order
// each relinking assumes, so no check of the ring is needed. Single-
// precision sums, strict comparisons: a NaN sum is never taken.
bool Tourvex::us_step(int x, float& exc, coord* g, const FloatMatrix& d) {
  oterx(x, removal_neighbourhood, g, d);
  const insertion_move insertion = best_insertion(x, removal_neighbourhood + 1, g, d);
  note(insertion);
  bool kept = false;
  if (0 > deltain + deltaout) {
    const float coutt = (deltain + deltaout) + exc;
    if (exc > coutt) {
      exc = coutt;
      kept = true;
    }
  }
  if (kept) {
    apply_insertion(insertion, g);
    keep_step();
  } else {
    undo_unrelinked_step(insertion, g);
  }
  return kept;
}

// Steps of route_copy that are not kept, taken back without relinking their
// insertion. Whether a step is kept depends only on its two deltas, and the
// insertion's is known once its scan has returned; most steps are not
// kept, and relinking x into the ring (two reversals, re-ranking, logging)
// only to undo it at once costs as much as the scan. So route_copy applies
// the insertion of a kept step only, and takes back any other step here;
// the plain form applies every insertion and undoes it with its step.
//
// Why both forms leave the same state, on a tracked ring whose removal has
// left at least one city on it (a removal that empties a one-city ring
// leaves the entry to the insertion, which also sets x's rank unlogged:
// that step is relinked and undone as in the plain form):
// - Links, edge costs, places and ranks. undo_step sets every element and
//   rank the step changed back to the value logged at its first change, the
//   log being rewound from its end. The removal's entries come first and
//   are the same in both forms. An element or rank that only the insertion
//   changes, x's element and x's rank among them, was left alone by the
//   removal (which logs every change it makes; releasing x's element only
//   puts its address on the free stack) and by the scan (which changes
//   nothing), so its logged value is the one from before the step. Either
//   way, every link and rank is back to what it was before the step.
// - The element pool. The removal put x's element on top of the free stack;
//   the insertion takes that same element back from the pool (nothing was
//   given back in between), which clears its rank field `rang`. Here it is
//   taken as well: the same element, the same `rang`, the same free and
//   live counts. Its `noeud` is still x.
// - The count and x's flag go back up as the insertion sets them; deltain
//   and last_typeajout are noted by us_step from the scanned record, as
//   apply_insertion notes them.
// - The walk-bound totals: undo_step clears what the step added in both
//   forms. The entry is where oterx left it in both forms (the insertion
//   on a non-empty ring does not move it); route_copy then sets it to
//   city 1.
void Tourvex::undo_unrelinked_step(const insertion_move& m, coord* g) {
  if (t.ptr == nullptr) {
    apply_insertion(m, g);
    undo_step();
    return;
  }
  const int x = m.x;
  undo_step();  // the log holds the removal's changes only
  tourneelem* const px = pool_.take();  // x's own element, from the top of the free stack
  g[x].ptrtourne = px;
  px->noeud = x;
  t.nbredenoeuds++;
  t.noeudinterne[x] = 1;
}
