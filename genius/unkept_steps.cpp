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
//   the insertion's create_element takes that same element back (nothing
//   was released in between) and clears its rank field `rang`. Here
//   create_element is called as well: the same element, the same `rang`,
//   the same free and live counts. Its `noeud` is still x.
// - The count and x's flag go back up as the insertion sets them; deltain
//   and last_typeajout are set by route_copy from the scanned record, with
//   the values apply_insertion gives them.
// - The walk-bound totals: undo_step clears what the step added in both
//   forms. The entry is where oterx left it in both forms (the insertion
//   on a non-empty ring does not move it); route_copy then sets it to
//   city 1.
#include "genius/tourvex.h"

void Tourvex::undo_unrelinked_step(const insertion_move& m, coord* g, const FloatMatrix& d) {
  if (t.ptr == nullptr) {
    apply_insertion(m, g, d);
    undo_step();
    return;
  }
  const int x = m.x;
  undo_step();  // the log holds the removal's changes only
  tourneelem* const px = create_element();  // x's own element, from the top of the free stack
  g[x].ptrtourne = px;
  px->noeud = x;
  t.nbredenoeuds++;
  t.noeudinterne[x] = 1;
}
