#include <cstdio>
#include <cstdlib>

#include "environment/matrix.h"
#include "genius/list_gates.h"
#include "genius/tourvex.h"

namespace {

// The number of near slots; slot near_slots + 1 keeps the next nearest.
constexpr int near_slots = 3;
constexpr int fourth = near_slots + 1;

// Offers city a, of cost wa, to list L, whose cost of a listed city c is
// cost(c). Comparisons are strict: on ties the listed city stays.
//
// L.fourthdist is the cost of the slot-4 city, or the sentinel while slot
// 4 is empty (initnneighbour, and below). An offer then changes slot 4 when
// L.fourthdist > wa, as when the slot holds a city; when it is empty the
// slot must take a whatever its cost, and the sentinel does that for every
// wa below it: only a cost at or above the sentinel (or not a number) has
// to look at the slot itself. So the offers that change nothing, most
// of them over a whole tour, read two adjacent floats.
template <typename Cost>
inline void offer(proxnoeud& L, int a, float wa, Cost cost) {
  if (L.maxdist > wa) {
    const int r = L.leplusloin;
    const int v = L.nn[r];
    L.nn[r] = a;
    // L.maxdist is still the cost of v, the displaced city (0 when no
    // listed cost is above 0).
    if (L.nn[fourth] == -1 || L.fourthdist > L.maxdist) {
      L.nn[fourth] = v;
      L.fourthdist = v != -1 ? cost(v) : search_sentinel;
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
  } else if (L.fourthdist > wa || (!(wa < search_sentinel) && L.nn[fourth] == -1)) {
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

void Tourvex::reserve_gates() {
  const std::size_t s = static_cast<std::size_t>(slots);
  p1_gate_ = static_cast<float*>(checked_calloc(s, sizeof(float)));
  p2_gate_ = static_cast<float*>(checked_calloc(s, sizeof(float)));
  offer_flags_ = static_cast<unsigned char*>(checked_calloc(s + 8, 1));  // read 8 at a time
  gated_cities_ = 0;
}

void Tourvex::release_gates() {
  std::free(p1_gate_);
  std::free(p2_gate_);
  std::free(offer_flags_);
  p1_gate_ = p2_gate_ = nullptr;
  offer_flags_ = nullptr;
  gated_cities_ = 0;
}

void Tourvex::empty_lists(int n) {
  for (int i = 1; i <= n; i++) {
    empty_list(p1[i]);
    p1_gate_[i] = list_gate(p1[i]);
  }
  if (p2 != p1)
    for (int i = 1; i <= n; i++) {
      empty_list(p2[i]);
      p2_gate_[i] = list_gate(p2[i]);
    }
  gated_cities_ = n;
}

void Tourvex::initnneighbour(int n) {
  p2 = p2_own_;
  empty_lists(n);
}

// When every cost is the same both ways, bit for bit, p2[i] is offered the
// same cities in the same order as p1[i], each at the same cost as there,
// and every comparison of an offer reads equal floats: p2[i] would end
// equal to p1[i] at every step. So p1 alone is built and read as p2 too.
void Tourvex::initnneighbour(int n, const FloatMatrix& d) {
  if (!d.symmetric) {
    initnneighbour(n);
    return;
  }
  p2 = p1;
  empty_lists(n);
}

// City a's costs are read along its row: d[a][i] for p2[i], and, when the
// lists are shared, for p1[i] too (it equals d[i][a] then).
void Tourvex::ajoutenoeudprox(int aj, int n, const FloatMatrix& d) {
  const int a = aj + 1;
  if (p2 == p1 && !d.symmetric) {
    std::fprintf(stderr, "quorlan: shared neighbour lists offered an asymmetric matrix\n");
    std::abort();
  }
  if (n > gated_cities_) {
    // Gates not kept by these offers: until the next initnneighbour, all
    // offers are made in full.
    gated_cities_ = 0;
    offer_in_full(a, n, d);
  } else if (p2 == p1) {
    offer_shared_through_gates(a, n, d);
  } else {
    offer_apart_through_gates(a, n, d);
  }
}

void Tourvex::offer_in_full(int a, int n, const FloatMatrix& d) {
  const float* const from_a = d[a];
  for (int i = 1; i <= n; i++) {
    if (i == a) continue;
    const float* from_i = d[i];
    if (p2 == p1) {
      offer(p1[i], a, from_a[i], [from_i](int c) { return from_i[c]; });
      continue;
    }
    offer(p1[i], a, from_i[a], [from_i](int c) { return from_i[c]; });
    offer(p2[i], a, from_a[i], [&d, i](int c) { return d[c][i]; });
  }
}

// The row's offers screened in one pass, then those that may change a list
// made in full.
void Tourvex::offer_shared_through_gates(int a, int n, const FloatMatrix& d) {
  const float* const from_a = d[a];
  unsigned char* const flags = offer_flags_;
  mark_offers(p1_gate_, from_a, flags, n);
  flags[a] = 0;
  for_marked(flags, n, [&](int i) {
    const float* from_i = d[i];
    offer(p1[i], a, from_a[i], [from_i](int c) { return from_i[c]; });
    p1_gate_[i] = list_gate(p1[i]);
  });
}

// Apart, p1[i] is offered a's column: read down the matrix, a cost at a
// time, it is screened as it is read, which keeps the column's reads in
// step with the offers.
void Tourvex::offer_apart_through_gates(int a, int n, const FloatMatrix& d) {
  const float* const from_a = d[a];
  for (int i = 1; i <= n; i++) {
    if (i == a) continue;
    const float* from_i = d[i];
    const float w1 = from_i[a];
    if (may_change(p1_gate_[i], w1)) {
      offer(p1[i], a, w1, [from_i](int c) { return from_i[c]; });
      p1_gate_[i] = list_gate(p1[i]);
    }
    const float w2 = from_a[i];
    if (may_change(p2_gate_[i], w2)) {
      offer(p2[i], a, w2, [&d, i](int c) { return d[c][i]; });
      p2_gate_[i] = list_gate(p2[i]);
    }
  }
}
