#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "genius/tourvex.h"

namespace {

// The number of near slots; slot near_slots + 1 keeps the next nearest.
constexpr int near_slots = 3;
constexpr int fourth = near_slots + 1;

// Offers city a, of cost wa, to list L, whose cost of a listed city c is
// cost(c). Comparisons are strict: on ties the listed city stays.
template <typename Cost>
inline void offer(proxnoeud& L, int a, float wa, Cost cost) {
  if (L.maxdist > wa) {
    const int r = L.leplusloin;
    const int v = L.nn[r];
    L.nn[r] = a;
    // L.maxdist is still the cost of v, the displaced city.
    if (L.nn[fourth] == -1 || L.fourthdist > L.maxdist) {
      L.nn[fourth] = v;
      if (v != -1) L.fourthdist = cost(v);
    }
    float best = 0.0f;
    int slot = 1;
    for (int j = 1; j <= near_slots; j++) {
      if (L.nn[j] == -1) {
        slot = j;
        best = search_sentinel;
        break;
      }
      const float w = cost(L.nn[j]);
      if (w > best) {
        slot = j;
        best = w;
      }
    }
    L.leplusloin = slot;
    L.maxdist = best;
  } else if (L.nn[fourth] == -1 || L.fourthdist > wa) {
    L.nn[fourth] = a;
    L.fourthdist = wa;
  }
}

void empty_list(proxnoeud& L) {
  for (int s = 1; s <= fourth; s++) L.nn[s] = -1;
  L.leplusloin = 1;
  L.maxdist = search_sentinel;
  L.fourthdist = search_sentinel;
}

}  // namespace

void Tourvex::initnneighbour(int n) {
  p2 = p2_own_;
  for (int i = 1; i <= n; i++) {
    empty_list(p1[i]);
    empty_list(p2[i]);
  }
}

// When every cost is the same both ways, bit for bit, p2[i] is offered the
// same cities in the same order as p1[i], each at the same cost as there,
// and every comparison of an offer reads equal floats: p2[i] would end
// equal to p1[i] at every step. So p1 alone is built and read as p2 too.
void Tourvex::initnneighbour(int n, const FloatMatrix& d) {
  if (!(share_symmetric_lists && d.symmetric)) {
    initnneighbour(n);
    return;
  }
  p2 = p1;
  for (int i = 1; i <= n; i++) empty_list(p1[i]);
}

void Tourvex::ajoutenoeudprox(int aj, int n, FloatMatrix d) {
  const int a = aj + 1;
  // City a's costs are read along its row: d[a][i] for p2[i], and, when
  // the lists are shared, for p1[i] too (it equals d[i][a] then).
  const float* const from_a = d[a];
  if (p2 == p1) {
    if (!d.symmetric) {
      std::fprintf(stderr, "quorlan: shared neighbour lists offered an asymmetric matrix\n");
      std::abort();
    }
    for (int i = 1; i <= n; i++) {
      if (i == a) continue;
      const float* from_i = d[i];
      offer(p1[i], a, from_a[i], [from_i](int c) { return from_i[c]; });
    }
    return;
  }
  for (int i = 1; i <= n; i++) {
    if (i == a) continue;
    const float* from_i = d[i];
    offer(p1[i], a, from_i[a], [from_i](int c) { return from_i[c]; });
    offer(p2[i], a, from_a[i], [&d, i](int c) { return d[c][i]; });
  }
}
