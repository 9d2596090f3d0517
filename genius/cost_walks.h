// The cost walks of the move scans: a candidate's exact value is its start
// value re-costed along the stretches its move reverses.
#pragma once

#include "genius/nodral.h"
#include "genius/tourvex.h"

// The value after walking from s1 back to e1, then from s2 back to e2 along
// the ring: each edge of a reversed stretch is re-costed in two rounded
// float steps, also when d is symmetric, as results must be reproducible
// bit for bit.
inline float walked(float nouvdelta, int s1, int e1, int s2, int e2, coord* g,
                    const FloatMatrix& d, bool costs_kept) {
  if (costs_kept) {
    // The same costs, as each element keeps them for its entering edge.
    auto walk = [&](int s, int e) {
      const tourneelem* cur = g[s].ptrtourne;
      while (cur->noeud != e) {
        nouvdelta = (nouvdelta - cur->entering) + cur->leaving;
        cur = cur->precedent;
      }
    };
    walk(s1, e1);
    walk(s2, e2);
    return nouvdelta;
  }
  // Along the elements: on a consistent ring, the cities prec gives.
  auto walk = [&](int s, int e) {
    const tourneelem* cur = g[s].ptrtourne;
    int som1 = s;
    while (som1 != e) {
      cur = cur->precedent;
      const int som2 = cur->noeud;
      nouvdelta = (nouvdelta - d[som2][som1]) + d[som1][som2];
      som1 = som2;
    }
  };
  walk(s1, e1);
  walk(s2, e2);
  return nouvdelta;
}
