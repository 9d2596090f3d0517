// US post-optimisation: every city in turn, along the best tour so far, is
// removed by unstringing and put back by GENI insertion. A step that lowers
// the running cost becomes the new best tour (the snapshot); every step is
// followed by a restore of the working ring from the snapshot.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "genius/rounding_cycles.h"
#include "genius/tourvex.h"

// The snapshot mirrors the working ring with one fixed element per city.
// A step changes the membership flag of the moved city only (removal clears
// it, insertion sets it), so after the first snapshot only that flag can
// differ between the two rings: later snapshots and restores copy just that
// slot, with the same result as copying every slot. The coordinates never
// change during a call and are copied once.
void Tourvex::take_snapshot(int n, coord* g, int moved) {
  if (snapshot_live_ == 0) {
    for (int i = 0; i < slots; i++) {
      snapshot_flags_[i] = t.noeudinterne[i];
      g2_[i].x = g[i].x;
      g2_[i].y = g[i].y;
    }
    for (int i = 1; i <= n; i++) {
      snapshot_elements_[i].noeud = i;
      snapshot_elements_[i].rang = 0;
      g2_[i].ptrtourne = &snapshot_elements_[i];
    }
    snapshot_live_ = n;
  } else {
    snapshot_flags_[moved] = t.noeudinterne[moved];
  }
  for (int i = 1; i <= n; i++) {
    tourneelem* const w = g[i].ptrtourne;
    tourneelem* const s = g2_[i].ptrtourne;
    s->prochain = g2_[w->prochain->noeud].ptrtourne;
    s->precedent = g2_[w->precedent->noeud].ptrtourne;
  }
  snapshot_.nbredenoeuds = t.nbredenoeuds;
  snapshot_.ptr = g2_[1].ptrtourne;
  restored_cached_ = false;
}

// Between two snapshots every restore rebuilds the same ring: the snapshot
// does not change, a step changes no city's element but the moved one's
// (its new element gets the same city), and only the moved city's flag,
// which the restore copies back. So the first
// restore relinks every city from the snapshot and renumbers, and when that
// ring is one consistent cycle of the n cities, with matching back links and
// flags equal to the snapshot's, later restores rewrite the same links and
// ranks from the order it recorded; their check would pass as the first did.
void Tourvex::restore_snapshot(int n, coord* g, int moved) {
  t.noeudinterne[moved] = snapshot_flags_[moved];
  tourneelem** const o = restored_order_;
  if (restored_cached_) {
    o[restored_rank_[moved]] = g[moved].ptrtourne;
    o[0] = o[n];
    o[n + 1] = o[1];
    for (int r = 1; r <= n; r++) {
      tourneelem* const e = o[r];
      e->prochain = o[r + 1];
      e->precedent = o[r - 1];
      e->rang = r;
    }
    t.nbredenoeuds = snapshot_.nbredenoeuds;
    t.ptr = g[1].ptrtourne;
    walk_set_ = 1;
    walk_ready_ = true;
    return;
  }
  // Every city has its working element here: the insertion recreated the
  // moved city's, so the elements are relinked in place.
  for (int i = 1; i <= n; i++) {
    tourneelem* const s = g2_[i].ptrtourne;
    tourneelem* const w = g[i].ptrtourne;
    w->noeud = i;
    w->prochain = g[s->prochain->noeud].ptrtourne;
    w->precedent = g[s->precedent->noeud].ptrtourne;
  }
  t.nbredenoeuds = snapshot_.nbredenoeuds;
  t.ptr = g[1].ptrtourne;
  bool same = renumber_with_sums(g, fused_d_, sums_[1], o);
  walk_set_ = 1;
  walk_ready_ = true;
  same = same && t.nbredenoeuds == n &&
         std::memcmp(t.noeudinterne, snapshot_flags_,
                     static_cast<std::size_t>(slots) * sizeof(int)) == 0;
  if (same) {
    o[0] = o[n];
    o[n + 1] = o[1];
    for (int r = 1; r <= n && same; r++) {
      const int c = o[r]->noeud;
      same = c >= 1 && c <= n && g[c].ptrtourne == o[r] && o[r]->precedent == o[r - 1];
      if (same) restored_rank_[c] = r;
    }
  }
  restored_cached_ = same;
}

void Tourvex::release_snapshot(int n) {
  for (int i = 1; i <= n; i++) g2_[i].ptrtourne = nullptr;
  snapshot_.ptr = nullptr;
  snapshot_live_ = 0;
}

namespace {
std::atomic<bool> bound_reported{false};
}  // namespace

void Tourvex::route_copy(int n, coord* g, FloatMatrix d, double tour) {
  int cpt = 0;
  const int neigh = removal_neighbourhood;
  const long bound = route_copy_step_bound(n);
  long steps = 0;

  // Renumberings inside the run also make the walk sums of the next move.
  fused_g_ = g;
  fused_d_ = d;
  walk_ready_ = false;
  removal_checked_ = false;
  for (int c = 0; c < slots; c++) edges_[c].from = -1;
  take_snapshot(n, g, 0);
  float exc = static_cast<float>(tour);
  int x = 1;
  rounding_cycle_skip cycles(n, exc);
  do {
    oterx(x, neigh, g, d);
    ajoutx(x, neigh + 1, g, d);
    // The ranks written here are rewritten by the restore below before
    // anything reads them; the check can only fail on a ring the insertion
    // did not prove whole.
    if (!insertion_checked_) numerote_tourne();
    // Single-precision sums, strict comparisons: a NaN sum is never taken.
    if (0 > deltain + deltaout) {
      const float coutt = (deltain + deltaout) + exc;
      if (exc > coutt) {
        exc = coutt;
        cpt = 0;
        take_snapshot(n, g, x);
      }
    }
    const int moved = x;
    x = suiv(x, g2_);
    cpt++;
    restore_snapshot(n, g, moved);
    steps++;
    cycles.after_step(g, x, cpt, deltain + deltaout, exc);
    if (steps == bound) {
      route_copy_bound_hits++;
      if (!bound_reported.exchange(true))  // once per run, whichever trial meets it
        std::fprintf(stderr, "quorlan: the local search stopped at its safety bound of %ld steps, keeping "
                     "the best tour found\n", bound);
      break;
    }
  } while (cpt != n);

  fused_g_ = nullptr;
  walk_ready_ = false;
  restored_cached_ = false;
  removal_checked_ = insertion_checked_ = false;
  route_copy_steps_last = steps;
  rounding_cycle_steps_skipped_last = cycles.steps_skipped();
  if (steps > route_copy_max_steps_seen) route_copy_max_steps_seen = steps;
  release_snapshot(n);
}
