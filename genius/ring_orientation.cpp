// The tracked ring's orientation. A stretch reversed in place on a closed
// ring gives the same ring as the rest of the ring reversed in place and
// the whole read the other way: with the ring as S R (S the stretch, R the
// rest), S^r R read backwards is R^r S, which is S R^r's mirror, read from
// another city. So a reversal may go over the shorter of the two, and a
// flag says whether the links now run against the ring. Along a tour that
// the local search has made, the two cities a stretch joins are near each
// other, and so, mostly, on the ring: the stretch a removal reverses grows
// with the tour, its shorter side stays short.
//
// What reads the ring while tracked reads it through the flag, so every
// city, neighbour, position test, walk and cost is that of the ring as the
// moves name it:
// - the scans read it through reversed_tracked_view (ring_view.h): the
//   next city is the one before on the links, and the ranks are negated,
//   which turns their cyclic order (the position tests read nothing else);
// - the walks step along prochain, reading each edge's costs from the
//   element at its other end, where the links keep them (walk_pruning.h);
// - the moves' primitives, which name cities in ring order, do their
//   mirror images on the links below; next_city (tourvex.h) serves
//   route_copy, and the rounding cycles read the flag too.
// undo_step sets the flag back with the rest of the step, and tracking
// ends with the links turned to run with the ring again.
#include <utility>

#include "genius/tourvex.h"

// The mirror images. b right after a on the ring is a right after b on
// the links. The cities between two on the ring are those between them
// the other way on the links, where ranks rising along the ring are ranks
// falling along the links. A reversal inside a move (whose other links are
// not all set yet) is reverse_on_links with prochain and precedent
// exchanged: reverse_against_links.
void Tourvex::link(int a, int b, coord* g) {
  if (reversed_) std::swap(a, b);
  link_on_links(a, b, g);
}

void Tourvex::reverse(int depart, int arrive, coord* g, bool ranks_follow) {
  if (reversed_)
    reverse_against_links(depart, arrive, g, ranks_follow);
  else
    reverse_on_links(depart, arrive, g, ranks_follow);
}

// The stretch from `arrive` to `depart` along the ring runs along the
// precedent links; each element after `arrive` in it gets a new precedent,
// and its costs are read for that edge from the matrix, as link does.
void Tourvex::reverse_against_links(int depart, int arrive, coord* g, bool ranks_follow) {
  tourneelem* const stop = g[depart].ptrtourne;
  tourneelem* cur = g[arrive].ptrtourne;
  tourneelem* next = cur->precedent;
  int count = 0;
  log_link(cur);
  stretch_[count++] = cur->noeud;
  while (cur != stop) {
    tourneelem* const after = next->precedent;
    log_link(next);
    stretch_[count++] = next->noeud;
    next->precedent = cur;
    cur->prochain = next;
    place_[next->noeud].prev = cur->noeud;
    place_[cur->noeud].next = next->noeud;
    next->entering = tracked_d_[cur->noeud][next->noeud];
    next->leaving = tracked_d_[next->noeud][cur->noeud];
    cur = next;
    next = after;
  }
  if (ranks_follow) ranks_back_to_front(count);
}

void Tourvex::rank_between(int before, int after, coord* g) {
  if (reversed_) std::swap(before, after);
  rank_between_on_links(before, after, g);
}

long long Tourvex::rank_extent(int first, int last) const {
  if (reversed_) std::swap(first, last);
  return rank_extent_on_links(first, last);
}

// On the links the stretch runs from a forward to b, between `before` and
// `after`. Both sides are walked at once until one ends, so choosing costs
// twice the shorter side.
void Tourvex::reverse_in_place(int first, int last, coord* g) {
  if (first == last) return;
  const int a = reversed_ ? last : first;
  const int b = reversed_ ? first : last;
  const int before = place_[a].prev;
  const int after = place_[b].next;
  if (after == a) {  // the whole ring: read the other way
    reversed_ = !reversed_;
    return;
  }
  bool stretch_shorter = false;
  for (int p = a, q = after;; p = place_[p].next, q = place_[q].next) {
    if (p == b) {
      stretch_shorter = true;
      break;
    }
    if (q == before) break;
  }
  // from .. to on the links, between its neighbours out and in, reversed.
  auto turn = [&](int from, int to, int out, int in) {
    if (from == to) return;
    link_on_links(out, to, g);
    reverse_on_links(to, from, g, true);
    link_on_links(from, in, g);
  };
  if (stretch_shorter) {
    turn(a, b, before, after);
  } else {
    turn(after, before, b, a);
    reversed_ = !reversed_;
  }
}

// Each removal as reversals in place, after i is joined to i2 (the
// stretches as apply_removal names them, removal.cpp):
//   1: i, A, B, sl ..   A^r, then B^r
//   2: i, A, B, C, sj ..  (A B C)^r = C^r B^r A^r, then (B^r A^r)^r = A B,
//      then A^r: i, C^r, A^r, B, sj ..
//   3: A, B, C   B^r, then C^r
//   4: A, B, C, D   (B C D)^r = D^r C^r B^r, then (D^r C^r)^r = C D, then
//      D^r: A, C, D^r, B^r
// Each reversal keeps the ranks rising along the ring (the stretch takes
// its own ranks back to front), so no other ranks are needed.
void Tourvex::apply_removal_in_place(const removal_move& m, coord* g) {
  link(m.i, m.i2, g);
  switch (m.type) {
    case 1:
      reverse_in_place(m.i2, m.j, g);
      reverse_in_place(m.sj, m.l, g);
      return;
    case 2:
      reverse_in_place(m.i2, m.j, g);
      reverse_in_place(m.k, m.i2, g);
      reverse_in_place(m.i2, m.pl, g);
      return;
    case 3:
      reverse_in_place(m.l, m.pj, g);
      reverse_in_place(m.j, m.i, g);
      return;
    case 4:
      reverse_in_place(m.j, m.i, g);
      reverse_in_place(m.i, m.k, g);
      reverse_in_place(m.sl, m.i, g);
      return;
    default:
      return;
  }
}

// Every element's links, and each city's next and previous, swapped: the
// links run with the ring. Outside tracking nothing reads the elements'
// costs or the ranks before the ring is numbered again.
void Tourvex::links_with_the_ring() {
  if (!reversed_ || t.ptr == nullptr) {
    reversed_ = step_reversed_ = false;
    return;
  }
  tourneelem* e = t.ptr;
  for (int k = 0; k < t.nbredenoeuds; k++) {
    tourneelem* const next = e->prochain;
    std::swap(e->prochain, e->precedent);
    std::swap(place_[e->noeud].next, place_[e->noeud].prev);
    e = next;
  }
  reversed_ = step_reversed_ = false;
}
