#include <initializer_list>

#include "genius/tourvex.h"

namespace {

// The number of near slots; slot near_slots + 1 keeps the next nearest.
constexpr int near_slots = 3;
constexpr int fourth = near_slots + 1;

// Offers city a to list L, whose cost of a listed city c is cost(c).
// Comparisons are strict: on ties the listed city stays.
template <typename Cost>
inline void offer(proxnoeud& L, int a, Cost cost) {
  const float wa = cost(a);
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

}  // namespace

void Tourvex::initnneighbour(int n) {
  for (int i = 1; i <= n; i++) {
    for (proxnoeud* L : {&p1[i], &p2[i]}) {
      for (int s = 1; s <= fourth; s++) L->nn[s] = -1;
      L->leplusloin = 1;
      L->maxdist = search_sentinel;
      L->fourthdist = search_sentinel;
    }
  }
}

void Tourvex::ajoutenoeudprox(int aj, int n, FloatMatrix d) {
  const int a = aj + 1;
  for (int i = 1; i <= n; i++) {
    if (i == a) continue;
    const float* from_i = d[i];
    offer(p1[i], a, [from_i](int c) { return from_i[c]; });
    offer(p2[i], a, [&d, i](int c) { return d[c][i]; });
  }
}
