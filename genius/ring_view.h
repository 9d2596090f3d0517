// How the scans read the ring: next, before (previous) and rank of a city,
// the only things they ask of it. A numbered ring is read through its
// elements; a tracked one through the per-city table the moves keep beside
// the elements, the same cities without the chase through the links.
#pragma once

#include "genius/nodral.h"
#include "genius/tourvex.h"

struct linked_view {
  coord* g;
  const Tourvex::city_place* place;
  int next(int c) const { return suiv(c, g); }
  int before(int c) const { return prec(c, g); }
  long long rank(int c) const { return place[c].rank; }
};

struct tracked_view {
  const Tourvex::city_place* place;
  int next(int c) const { return place[c].next; }
  int before(int c) const { return place[c].prev; }
  long long rank(int c) const { return place[c].rank; }
};

// A tracked ring whose links run against it (ring_orientation.cpp): the
// next city is the one before on the links, and the negated ranks rise
// along the ring.
struct reversed_tracked_view {
  const Tourvex::city_place* place;
  int next(int c) const { return place[c].prev; }
  int before(int c) const { return place[c].next; }
  long long rank(int c) const { return -place[c].rank; }
};
