// The cost walks of the move scans: a candidate's exact value is its start
// value re-costed along the stretches its move reverses.
#pragma once

#include <cstdint>
#include <cstring>

#include "genius/tourvex.h"

// Whether two floats are the same, bit for bit (-0 is not +0).
inline bool same_float(float x, float y) {
  std::uint32_t bx, by;
  std::memcpy(&bx, &x, sizeof bx);
  std::memcpy(&by, &y, sizeof by);
  return bx == by;
}

// The value after walking from s1 back to e1, then from s2 back to e2 along
// the tracked ring: each edge of a reversed stretch, with cost a from the
// city before to the city after and b back, turns the value v into
// (v - a) + b, two rounded float steps, also when d is symmetric, as results
// must be reproducible bit for bit. Each element keeps a and b for the edge
// entering it (entering, leaving), so the walk reads no matrix.
//
// Each walk starts by taking the steps that give the value back bit for
// bit, as on a symmetric edge whose costs and value are whole numbers.
// While they do, every next step starts from that same value, so each is
// computed from the value and its edge alone, not from the step before: the
// edges go by at the pace of the links, not of two float operations each.
// At the first step that changes the value, the walk goes on from there as
// the plain recurrence (which redoes that step, with the same result).
// Either way the value is that of the plain recurrence.
//
// links_reversed: the links run against the ring (ring_orientation.cpp), so
// the city before on the ring is the next on the links, and the costs of
// the edge between them are kept by that next element, the other way
// round: its leaving cost is the edge's cost into cur, its entering cost
// the cost back.
[[gnu::always_inline]] inline float walked(float nouvdelta, int s1, int e1, int s2, int e2, coord* g,
                                           bool links_reversed) {
  if (links_reversed) {
    auto walk = [&](int s, int e) {
      const tourneelem* cur = g[s].ptrtourne;
      while (cur->noeud != e &&
             same_float((nouvdelta - cur->prochain->leaving) + cur->prochain->entering, nouvdelta))
        cur = cur->prochain;
      while (cur->noeud != e) {
        const tourneelem* const before = cur->prochain;
        nouvdelta = (nouvdelta - before->leaving) + before->entering;
        cur = before;
      }
    };
    walk(s1, e1);
    walk(s2, e2);
    return nouvdelta;
  }
  auto walk = [&](int s, int e) {
    const tourneelem* cur = g[s].ptrtourne;
    while (cur->noeud != e && same_float((nouvdelta - cur->entering) + cur->leaving, nouvdelta))
      cur = cur->precedent;
    while (cur->noeud != e) {
      nouvdelta = (nouvdelta - cur->entering) + cur->leaving;
      cur = cur->precedent;
    }
  };
  walk(s1, e1);
  walk(s2, e2);
  return nouvdelta;
}
