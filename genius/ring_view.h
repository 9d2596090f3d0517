// How the scans read the tracked ring: next, before (previous) and rank of
// a city, and the position tests on ranks, the only things they ask of it.
// They read the per-city table the moves keep beside the elements
// (Tourvex::city_place): the same cities without the chase through the links.
#pragma once

#include "genius/cyclic_order.h"
#include "genius/tourvex.h"

// The position tests of cyclic_order.h, as every view asks them.
struct rank_tests {
  static bool open(long long a, long long b, long long r) { return open_between(a, b, r); }
  static bool after(long long a, long long b, long long r) { return after_up_to(a, b, r); }
  static bool before_end(long long a, long long b, long long r) { return from_before(a, b, r); }
};

struct tracked_view : rank_tests {
  const Tourvex::city_place* place;
  int next(int c) const { return place[c].next; }
  int before(int c) const { return place[c].prev; }
  long long rank(int c) const { return place[c].rank; }
};

// A tracked ring whose links run against it (ring_orientation.cpp): the
// next city is the one before on the links, and the negated ranks rise
// along the ring.
struct reversed_tracked_view : rank_tests {
  const Tourvex::city_place* place;
  int next(int c) const { return place[c].prev; }
  int before(int c) const { return place[c].next; }
  long long rank(int c) const { return -place[c].rank; }
};
