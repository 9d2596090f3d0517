// US post-optimisation: every city in turn, along the best tour so far, is
// removed by unstringing and put back by GENI insertion. A step that lowers
// the running cost becomes the new best tour (the snapshot); every step is
// followed by a restore of the working ring from the snapshot.
#include "genius/tourvex.h"

long route_copy_steps_last = 0;
long route_copy_max_steps_seen = 0;
long route_copy_bound_hits = 0;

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
}

void Tourvex::restore_snapshot(int n, coord* g, int moved) {
  t.noeudinterne[moved] = snapshot_flags_[moved];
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
  numerote_tourne();
}

void Tourvex::release_snapshot(int n) {
  for (int i = 1; i <= n; i++) g2_[i].ptrtourne = nullptr;
  snapshot_.ptr = nullptr;
  snapshot_live_ = 0;
}

void Tourvex::route_copy(int n, coord* g, FloatMatrix d, double tour) {
  int cpt = 0;
  const int neigh = removal_neighbourhood;
  const long bound = route_copy_step_bound(n);
  long steps = 0;

  take_snapshot(n, g, 0);
  float exc = static_cast<float>(tour);
  int x = 1;
  do {
    oterx(x, neigh, g, d);
    ajoutx(x, neigh + 1, g, d);
    numerote_tourne();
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
    if (steps == bound) {
      route_copy_bound_hits++;
      break;
    }
  } while (cpt != n);

  route_copy_steps_last = steps;
  if (steps > route_copy_max_steps_seen) route_copy_max_steps_seen = steps;
  release_snapshot(n);
}
