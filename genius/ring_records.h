// The records of the local search's ring and neighbour lists, and the
// search sentinel they share.
#pragma once

// One city on a ring.
struct tourneelem {
  int noeud;               // the city, 1-based
  int rang;                // rank from the entry (1), valid after numerote_tourne
  tourneelem* precedent;   // the element before
  tourneelem* prochain;    // the element after
  // While route_copy tracks the ring: the costs of the edge entering this
  // element, d[precedent][noeud] and d[noeud][precedent], for the walks.
  float entering;
  float leaving;
};

// A ring with its membership flags.
struct tourne {
  int* noeudinterne = nullptr;  // per city, 1 when on the ring; slot 0 stays 0
  tourneelem* ptr = nullptr;    // the entry element, null before the first tour
  int nbredenoeuds = 0;         // cities on the ring
};

// Per city, its nearest cities on the tour: three in slots 1..3 (no order),
// the fourth nearest in slot 4; -1 marks an empty slot.
struct proxnoeud {
  int nn[15];
  int leplusloin;   // the slot the next closer city replaces
  float maxdist;    // cost of that slot's city, or the sentinel while a slot is empty
  float fourthdist; // cost of the slot-4 city, the sentinel while slot 4 is empty,
                    // so that an offer is refused without reading the matrix again
};

// The search sentinel, the float nearest to 1.7e38 (bit pattern 0x7EFFC99E).
constexpr float search_sentinel = 1.7e38f;
